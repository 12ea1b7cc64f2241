// Links on the disk for the Win32 test suites: folder and file links made
// with the system's call, or under Wine, whose call makes none, on the
// host's file system (which Wine shows as reparse points). Paths are ANSI
// paths with backslashes.
#pragma once
#include <string>

namespace pbo_test {

// Makes `link` a folder link to `target`. @return false when no link could
// be made.
bool MakeFolderLink(const std::string& link, const std::string& target);
// Makes `link` a link to the file `target`, which it first writes; with
// `dangling` the target is then deleted, so that the link leads nowhere (Wine
// lists no such link and reports nothing at its name).
// @return false when no link could be made.
bool MakeFileLink(const std::string& link, const std::string& target,
                  bool dangling = false);
// Removes a link made by MakeFolderLink or MakeFileLink, never what it
// leads to (nor the files around a dangling link).
void RemoveLink(const std::string& link);

}  // namespace pbo_test
