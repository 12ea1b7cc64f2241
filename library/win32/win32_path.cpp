#include "win32/win32_path.h"

#include <vector>

namespace pbo {
namespace {

// Paths at or past this length go in the \\?\ form: CreateDirectory's limit
// (MAX_PATH less room for an 8.3 name), the lowest of the plain calls.
constexpr size_t kPlainLimit = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* head) {
  return text.compare(0, wcslen(head), head) == 0;
}

// The folder that holds the item `path` names, as a path that opens it:
// roots (of a drive, of the current drive, of a share) keep their closing
// backslash, other folders drop it; a bare name's folder is the current one.
std::string ParentOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  std::string parent = path.substr(0, cut + 1);
  const bool drive_root = parent.size() == 3 && parent[1] == ':';
  const bool share_root = parent.compare(0, 2, "\\\\") == 0 &&
                          parent.find('\\', parent.find('\\', 2) + 1) == parent.size() - 1;
  if (parent.size() > 1 && !drive_root && !share_root) parent.pop_back();
  return parent;
}

// The ANSI text in wide characters, converted as the system converts it.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

}  // namespace

std::wstring WidePath(const std::string& path) {
  std::wstring wide = Widen(path);
  return wide.size() < MAX_PATH ? wide : std::wstring();
}

std::wstring ReachingPath(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.size() < kPlainLimit || StartsWith(wide, L"\\\\?\\")) return wide;
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
  if (got == 0 || got >= n) return wide;
  full.resize(got);
  // Device paths (\\.\) keep their form; a share becomes \\?\UNC\.
  if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool AnsiName(const std::wstring& name, std::string* out) {
  out->clear();
  if (name.empty()) return true;
  // UTF-8 and UTF-7 take neither the flag nor the question; for them, and
  // for every other code page too, the round trip tells.
  const UINT code_page = GetACP();
  const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
  const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  BOOL* ask = utf ? nullptr : &lost;
  const int size = static_cast<int>(name.size());
  const int n = WideCharToMultiByte(CP_ACP, flags, name.data(), size, nullptr, 0, nullptr, ask);
  out->assign(static_cast<size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, flags, name.data(), size, &(*out)[0], n, nullptr, ask);
  return !lost && n > 0 && Widen(*out) == name;
}

std::wstring FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(),
                                              static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
  return std::wstring();
}

bool HandleAttributes(HANDLE handle, DWORD* attributes) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return false;
  }
  *attributes = info.FileAttributes;
  return true;
}

HANDLE OpenAsItself(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

bool FindEntry(const std::wstring& path, WIN32_FIND_DATAW* entry) {
  HANDLE find = FindFirstFileW(path.c_str(), entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

std::wstring PlacedPath(const std::string& path, WIN32_FIND_DATAW* entry) {
  const std::wstring wide = ReachingPath(path);
  if (!FindEntry(wide, entry)) return std::wstring();
  HANDLE handle = CreateFileW(ReachingPath(ParentOf(path)).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring placed = FinalPath(handle);
  CloseHandle(handle);
  if (placed.empty()) return placed;
  if (placed.back() != L'\\') placed += L'\\';
  return placed + entry->cFileName;
}

std::wstring RealFolder(const std::string& path) {
  WIN32_FIND_DATAW entry;
  const std::wstring placed = PlacedPath(path, &entry);
  if (placed.empty() || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::wstring();
  }
  HANDLE handle = OpenAsItself(placed, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return std::wstring();
  DWORD attributes = 0;
  const bool real = HandleAttributes(handle, &attributes) &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    FinalPath(handle) == placed;
  CloseHandle(handle);
  return real ? placed : std::wstring();
}

void DeleteWhenClosed(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

bool LiesBelow(const std::wstring& path, const std::wstring& root) {
  if (root.empty() || path.size() <= root.size()) return false;
  // A drive's root already ends with its backslash.
  const size_t cut = root.back() == L'\\' ? root.size() : root.size() + 1;
  return path.size() > cut && path.compare(0, root.size(), root) == 0 &&
         path[cut - 1] == L'\\';
}

}  // namespace pbo
