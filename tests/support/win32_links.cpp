#include "support/win32_links.h"

#include "support/archive_builder.h"
#include "support/win32_files.h"

namespace pbo_test {

namespace {

bool IsFolderAt(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring Wide(const std::string& text, UINT code_page) {
  const int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

// The host's name of a path under Wine, in wide characters; empty elsewhere.
std::wstring HostPath(const std::string& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  const char* name = unix_name(Wide(path, CP_ACP).c_str());
  return name ? Wide(name, CP_UTF8) : std::wstring();
}

// Runs one of the host's programs under Wine and waits for it. The command
// line goes in wide characters, so that Wine hands the host the names as
// they are on its disk.
bool RunHost(const wchar_t* program, std::wstring command) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(program, &command[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &si, &pi)) {
    return false;
  }
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// A symbolic link on the host's disk, for Wine, whose own call makes none.
// It holds the way from its own folder to the target ("../L1"): the host
// then follows one link for it, where an absolute target would cost one
// more for the prefix's own link to drive_c, and Linux follows at most 40
// in one path.
bool MakeHostLink(const std::string& link, const std::string& target) {
  const std::wstring host_link = HostPath(link), host_target = HostPath(target);
  return !host_link.empty() &&
         RunHost(L"Z:\\bin\\ln", L"/bin/ln -s -r \"" + host_target + L"\" \"" + host_link + L"\"");
}

}  // namespace

bool MakeFolderLink(const std::string& link, const std::string& target) {
  if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      IsFolderAt(link)) {
    return true;
  }
  if (!MakeHostLink(link, target)) return false;
  // The host's program may still be running when its handle signals.
  for (int i = 0; i < 500 && !Exists(link); ++i) Sleep(10);
  const DWORD a = GetFileAttributesA(link.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
         (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFileLink(const std::string& link, const std::string& target, bool dangling) {
  WriteWhole(target, ToBytes("made to be linked"));
  // Wine's call reports success and makes nothing.
  const bool made = CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) && Exists(link);
  if (!made && !MakeHostLink(link, target)) return false;
  for (int i = 0; i < 500 && !Exists(link); ++i) Sleep(10);
  if (!Exists(link)) return false;
  // The target goes by its own name, which no link is on the way to.
  return !dangling || DeleteFileA(target.c_str()) != 0;
}

void RemoveLink(const std::string& link) {
  // Wine follows links when it removes files and folders, so there the host
  // removes the link; on Windows the link goes as a file or a folder.
  const std::wstring host_link = HostPath(link);
  if (host_link.empty()) {
    if (!RemoveDirectoryA(link.c_str())) DeleteFileA(link.c_str());
    return;
  }
  RunHost(L"Z:\\bin\\rm", L"/bin/rm -f \"" + host_link + L"\"");
  for (int i = 0; i < 500 && Exists(link); ++i) Sleep(10);
}

}  // namespace pbo_test
