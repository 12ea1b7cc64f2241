// Paths between the user and the library. The library works with
// backslashes between components; on POSIX systems the user writes slashes,
// and a backslash inside a name has no place in the library's form.
#pragma once
#include <string>

namespace pbo_tool {

// The library's form of a path the user gave: slashes become backslashes
// and separators at the end go (a path of separators alone keeps one).
// @return false for a path that has no library form: empty, or on POSIX
//         holding a backslash.
bool LibraryPath(const std::string& user_path, std::string* library_path);

// A path of the library's form as the user writes it on this system.
std::string DisplayPath(const std::string& library_path);

// A folder path that ends in "." or ".." named by its own name: joined to
// `current` (the working folder, library form) when relative, and with "."
// and ".." parts resolved, so "." in the folder C:\mods\O gives C:\mods\O.
// Any other path comes back as it is.
std::string NamedFolder(const std::string& path, const std::string& current);

}  // namespace pbo_tool
