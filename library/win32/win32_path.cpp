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

}  // namespace pbo
