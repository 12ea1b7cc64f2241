#include "win32/win32_inside.h"

#include <windows.h>

#include "win32/win32_file.h"
#include "win32/win32_path.h"

namespace pbo {
namespace {

// True when `level` is a folder of its own (no link) that the file system
// places below real_root.
bool FolderBelow(const std::string& level, const std::wstring& real_root) {
  HANDLE handle = OpenAsItself(WidePath(level), FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD attributes = 0;
  const bool below = HandleAttributes(handle, &attributes) &&
                     (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                     LiesBelow(FinalPath(handle), real_root);
  CloseHandle(handle);
  return below;
}

// Walks the folder levels of `relative` (all of it, or all but its last
// part), making each missing one when `make` is set.
bool WalkFolders(const std::wstring& real_root, const std::string& root,
                 const std::string& relative, bool make) {
  if (real_root.empty()) return false;
  std::string level = root;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('\\', start);
    if (end == std::string::npos) end = relative.size();
    level += "\\" + relative.substr(start, end - start);
    if (make) CreateDirectoryW(WidePath(level).c_str(), nullptr);
    if (!FolderBelow(level, real_root)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool CreateFoldersInside(const std::wstring& real_root, const std::string& root,
                         const std::string& relative) {
  return WalkFolders(real_root, root, relative, true);
}

std::unique_ptr<OutputFile> CreateFileInside(const std::wstring& real_root,
                                             const std::string& root,
                                             const std::string& relative,
                                             FolderCheck folders) {
  const size_t cut = relative.rfind('\\');
  if (folders == FolderCheck::kWalk &&
      !WalkFolders(real_root, root,
                   cut == std::string::npos ? std::string() : relative.substr(0, cut), false)) {
    return nullptr;
  }
  if (real_root.empty()) return nullptr;
  const std::wstring path = WidePath(root + "\\" + relative);
  // Reading attributes is asked for too: GENERIC_WRITE does not include
  // it, and Windows checks it before giving the attributes.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool made = handle != INVALID_HANDLE_VALUE;
  if (!made) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    handle = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
  }
  DWORD attributes = 0;
  const bool plain = HandleAttributes(handle, &attributes) &&
                     (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                     LiesBelow(FinalPath(handle), real_root);
  if (!plain || (!made && !SetEndOfFile(handle))) {
    if (made) DeleteWhenClosed(handle);
    CloseHandle(handle);
    return nullptr;
  }
  return OutputFileOf(handle);
}

}  // namespace pbo
