// Paths between the library's ANSI strings and the system's wide calls,
// and what the file system says an open item is.
#pragma once
#include <windows.h>

#include <string>

namespace pbo {

// The wide form of an ANSI path as the system's ANSI calls take it: a path
// of MAX_PATH characters or more, which they refuse, gives the empty path,
// which every call refuses too.
std::wstring WidePath(const std::string& path);

// The wide form of an ANSI path that reaches it whatever its length: a path
// too long for the plain form is made absolute ("." and ".." resolved,
// slashes turned, trailing dots and spaces of parts dropped, as the plain
// form would have it) and given the \\?\ prefix (\\?\UNC\ for a share).
std::wstring ReachingPath(const std::string& path);

// Converts a wide name to the ANSI code page exactly.
// @return false when a character has no exact ANSI form (no best-fit
//         look-alike is taken); *out then shows each such character as '?'.
bool AnsiName(const std::wstring& name, std::string* out);

// The path the file system gives an open file or folder, every link on the
// way resolved (\\?\C:\... form). @return empty when it cannot be had.
std::wstring FinalPath(HANDLE handle);

}  // namespace pbo
