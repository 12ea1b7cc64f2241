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

// The attributes of an open file or folder (a link opened as itself is
// marked FILE_ATTRIBUTE_REPARSE_POINT). Only the attributes are asked for:
// the whole handle information also gathers the item's name and volume,
// which under Wine costs about ten times as much, once per file and folder
// level an unpack checks. @return false when the system cannot tell.
bool HandleAttributes(HANDLE handle, DWORD* attributes);

// Opens a file or folder as itself: a link is opened as the link, not what
// it leads to, where the system can do that (Windows can; Wine follows
// links whatever is asked, and there only FinalPath tells). Every kind of
// sharing is granted, so others' handles are not disturbed.
// @return INVALID_HANDLE_VALUE on failure.
HANDLE OpenAsItself(const std::wstring& path, DWORD access);

// The directory entry of `path` itself, as its folder's listing gives it:
// attributes of the entry (a link marked as one), its stored name.
// @return false when the listing shows no such entry.
bool FindEntry(const std::wstring& path, WIN32_FIND_DATAW* entry);

// Where the file system places the item that `path` names, without
// following it should it be a link: the final path of its folder, a
// backslash and the name that folder's listing gives the item (its long,
// stored name, whatever case or short name `path` used); `entry` gets that
// listing entry. @return empty when there is no such item.
std::wstring PlacedPath(const std::string& path, WIN32_FIND_DATAW* entry);

// The final path of the folder `path` when it is a folder and no link
// itself (not marked as one, and found by the file system where it is
// listed). @return empty otherwise.
std::wstring RealFolder(const std::string& path);

// Has the system delete an open item (opened with DELETE access) once its
// last handle closes; a failure is ignored.
void DeleteWhenClosed(HANDLE handle);

// @return true when `path` lies strictly below the folder `root`, both as
//         FinalPath gives them: root, a backslash, then more, compared
//         exactly (a case-sensitive volume may hold "O" and "o" side by side).
bool LiesBelow(const std::wstring& path, const std::wstring& root);

}  // namespace pbo
