#include "win32/win32_folders.h"

#include <windows.h>

#include "win32/win32_path.h"

namespace pbo {
namespace {

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' &&
         (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Length of the root of `path`, the part that cannot be created: a drive
// ("C:" or "C:" and a backslash), a share (two backslashes, server, share
// and a backslash) or a single leading backslash.
size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    return (path.size() >= 3 && path[2] == '\\') ? 3 : 2;
  }
  if (path.compare(0, 2, "\\\\") == 0) {
    size_t slash = path.find('\\', 2);            // after the server
    if (slash == std::string::npos) return path.size();
    slash = path.find('\\', slash + 1);           // after the share
    return slash == std::string::npos ? path.size() : slash + 1;
  }
  return (!path.empty() && path[0] == '\\') ? 1 : 0;
}

uint64_t Fnv1a(const std::wstring& text) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (wchar_t c : text) {
    hash = (hash ^ static_cast<uint16_t>(c)) * 0x100000001B3ull;
  }
  return hash;
}

// Sets the attributes of an open item; the times stay (0: unchanged).
void SetAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = attributes;
  SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// Deletes a tree item by item, each opened by the final path the file
// system gave its folder (never by a name the caller chose) and checked to
// be the item itself before anything is done to it. `shown` is an item's
// path as the caller named it, for the report of a kept link.
class TreeDeleter {
 public:
  explicit TreeDeleter(std::string* kept_link) : kept_link_(kept_link) {}

  void DeleteContents(const std::wstring& real, const std::string& shown) {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((real + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      if (!IsDotEntry(entry.cFileName)) entries.push_back(entry);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const WIN32_FIND_DATAW& e : entries) {
      std::string name;
      AnsiName(e.cFileName, &name);
      Delete(real + L"\\" + e.cFileName, shown + "\\" + name, e.dwFileAttributes);
    }
  }

  // Deletes one item found at `path` (a final path) with the attributes
  // its directory entry gives.
  void Delete(const std::wstring& path, const std::string& shown, DWORD listed) {
    const bool listed_as_link = (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    DWORD attributes = 0;
    if ((listed & FILE_ATTRIBUTE_DIRECTORY) != 0 && !listed_as_link) {
      // The folder is emptied first, with no handle of this call open on it
      // (listing it needs the sharing a deleting handle would deny).
      HANDLE handle = OpenChecked(path, shown, false, FILE_READ_ATTRIBUTES, &attributes);
      if (handle == INVALID_HANDLE_VALUE) return;
      CloseHandle(handle);
      DeleteContents(path, shown);
    }
    HANDLE handle = OpenChecked(path, shown, listed_as_link,
                                DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &attributes);
    if (handle == INVALID_HANDLE_VALUE) return;
    if (!listed_as_link) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A read-only folder cannot be removed; clear that first.
        if (attributes & FILE_ATTRIBUTE_READONLY) SetAttributes(handle, FILE_ATTRIBUTE_DIRECTORY);
      } else if (attributes != FILE_ATTRIBUTE_ARCHIVE) {
        SetAttributes(handle, FILE_ATTRIBUTE_ARCHIVE);
      }
    }
    DeleteWhenClosed(handle);
    CloseHandle(handle);
    WIN32_FIND_DATAW left;
    if (listed_as_link && FindEntry(path, &left)) Keep(shown);
  }

 private:
  // Opens the item at `path` as itself and checks that the handle is that
  // item: the file system places it where it was listed, and it is a link
  // exactly when its entry said so. Otherwise the system followed a link
  // (Wine does, and does not mark links to files at all), and deleting
  // through the handle would delete the link's target: the item is kept.
  // An item that cannot be opened (held elsewhere) stays, and is kept as a
  // link when listed as one. @return the handle, or INVALID_HANDLE_VALUE.
  HANDLE OpenChecked(const std::wstring& path, const std::string& shown, bool listed_as_link,
                     DWORD access, DWORD* attributes) {
    HANDLE handle = OpenAsItself(path, access);
    if (handle == INVALID_HANDLE_VALUE) {
      if (listed_as_link) Keep(shown);
      return handle;
    }
    DWORD found = 0;
    const bool known = HandleAttributes(handle, &found);
    const bool is_link = known && (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!known || FinalPath(handle) != path || listed_as_link != is_link) {
      CloseHandle(handle);
      Keep(shown);
      return INVALID_HANDLE_VALUE;
    }
    *attributes = found;
    return handle;
  }

  void Keep(const std::string& shown) {
    if (kept_link_->empty()) *kept_link_ = shown;
  }

  std::string* kept_link_;
};

}  // namespace

bool ListFolderItems(const std::string& path, std::vector<FolderItem>* items) {
  items->clear();
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(ReachingPath(path + "\\*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    if (IsDotEntry(found.cFileName)) continue;
    FolderItem item;
    item.name_exact = AnsiName(found.cFileName, &item.name);
    item.is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.is_link =
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    item.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    item.last_write = (uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                      found.ftLastWriteTime.dwLowDateTime;
    items->push_back(std::move(item));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

bool FileIdentity(const std::string& path, uint64_t* id) {
  // Backup semantics lets CreateFile open a folder; no access is asked for.
  HANDLE handle = CreateFileW(
      ReachingPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(handle, &info) != FALSE;
  const std::wstring final_path =
      ok && info.dwVolumeSerialNumber == 0 ? FinalPath(handle) : std::wstring();
  CloseHandle(handle);
  if (!ok) return false;
  const uint64_t index =
      (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  // Mix the volume in so equal indexes on two volumes stay apart.
  const uint64_t volume = info.dwVolumeSerialNumber != 0
                              ? uint64_t{info.dwVolumeSerialNumber}
                              : Fnv1a(final_path);
  *id = index ^ (volume * 0x9E3779B97F4A7C15ull);
  return true;
}

bool CreateFolderPath(const std::string& path) {
  std::string folder = path;
  while (folder.size() > RootLength(folder) && folder.back() == '\\') {
    folder.pop_back();
  }
  if (folder.empty()) return false;
  if (FolderExists(folder)) return true;
  // Create each level from the root down; levels that exist already fail
  // harmlessly.
  for (size_t at = folder.find('\\', RootLength(folder));
       at != std::string::npos; at = folder.find('\\', at + 1)) {
    CreateDirectoryW(WidePath(folder.substr(0, at)).c_str(), nullptr);
  }
  CreateDirectoryW(WidePath(folder).c_str(), nullptr);
  return FolderExists(folder);
}

bool DeleteFolderTree(const std::string& path, std::string* kept_link) {
  kept_link->clear();
  WIN32_FIND_DATAW own;
  const std::wstring placed = PlacedPath(path, &own);
  if (placed.empty()) return !FindEntry(ReachingPath(path), &own);
  TreeDeleter deleter(kept_link);
  deleter.Delete(placed, path, own.dwFileAttributes);
  return !FindEntry(ReachingPath(path), &own);
}

}  // namespace pbo
