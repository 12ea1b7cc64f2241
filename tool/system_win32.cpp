// The tool on Windows: the library's own Win32 platform with the terminal's
// reporting; no windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tool_platform.h"
#include "win32/win32_platform.h"

namespace pbo_tool {
namespace {

// The library's platform without windows to report to.
class ConsoleWin32Platform : public pbo::Win32Platform {
 public:
  ConsoleWin32Platform() : Win32Platform(nullptr, nullptr, nullptr) {}
};

}  // namespace

std::unique_ptr<pbo::Platform> MakeToolPlatform(Reports& reports) {
  return std::make_unique<ReportingPlatform<ConsoleWin32Platform>>(reports);
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string CurrentFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n == 0 || n > MAX_PATH) return std::string();
  return std::string(buffer, n);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

}  // namespace pbo_tool
