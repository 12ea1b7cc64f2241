// One call of pbokit.dll in a process of its own, for the tests that kill,
// lock and starve a pack on a real disk (driven by disk_test.py):
//
//   pack_call pack|compress <source> <destination>
//     loads pbokit.dll by its bare name (the copy beside this program comes
//     first), prints "start" as the call begins, then one line
//     "box <caption>|<text>" for each message box the library showed
//     (answered with OK) and "result <n>"; the exit code is the result.
//   pack_call hold <file>
//     opens <file> sharing nothing, as another program may, prints "held"
//     and keeps it open until its standard input closes.
//
// Line breaks inside box texts are written as \r and \n.
#include <windows.h>

#include <cstdio>
#include <string>

#include "pbokit.h"
#include "support/box_watcher.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  }
  return out;
}

int Pack(bool compress, const char* source, const char* destination) {
  HMODULE library = LoadLibraryA("pbokit.dll");
  const char* name = compress ? "_CompressPbo" : "_PackPbo";
  auto call = reinterpret_cast<PFN_PackPbo>(reinterpret_cast<void*>(
      library != nullptr ? GetProcAddress(library, name) : nullptr));
  if (call == nullptr) {
    std::printf("no %s in pbokit.dll\n", name);
    return 2;
  }
  pbotest::BoxWatcher watcher;
  std::printf("start\n");
  std::fflush(stdout);
  const BOOL result = call(nullptr, source, destination, nullptr, nullptr);
  for (const pbotest::Box& box : watcher.boxes()) {
    std::printf("box %s|%s\n", Escaped(box.caption).c_str(), Escaped(box.text).c_str());
  }
  std::printf("result %d\n", static_cast<int>(result));
  return static_cast<int>(result);
}

int Hold(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s: %lu\n", path, GetLastError());
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (argc == 4 && (verb == "pack" || verb == "compress")) {
    return Pack(verb == "compress", argv[2], argv[3]);
  }
  if (argc == 3 && verb == "hold") return Hold(argv[2]);
  std::fprintf(stderr, "usage: pack_call pack|compress <source> <destination>\n"
                       "       pack_call hold <file>\n");
  return 2;
}
