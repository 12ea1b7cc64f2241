#include "win32/win32_platform.h"

#include <commctrl.h>

#include "win32/win32_file.h"
#include "win32/win32_folders.h"
#include "win32/win32_inside.h"
#include "win32/win32_path.h"
#include "win32/win32_time.h"

namespace pbo {

bool Win32Platform::IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ReachingPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Platform::IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ReachingPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::ListFolder(const std::string& path,
                               std::vector<FolderItem>* items) {
  return ListFolderItems(path, items);
}

bool Win32Platform::Identity(const std::string& path, uint64_t* id) {
  return FileIdentity(path, id);
}

std::unique_ptr<InputFile> Win32Platform::OpenRead(const std::string& path) {
  return OpenReadFile(path);
}

std::unique_ptr<OutputFile> Win32Platform::CreateWrite(
    const std::string& path) {
  return CreateWriteFile(path);
}

bool Win32Platform::RemoveFile(const std::string& path) {
  return ::DeleteFileW(ReachingPath(path).c_str()) != FALSE;
}

bool Win32Platform::RenameFile(const std::string& from,
                               const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target is refused, and
  // without MOVEFILE_COPY_ALLOWED a move is never a copy; the new name is on
  // the disk when the call returns.
  return ::MoveFileExW(ReachingPath(from).c_str(), ReachingPath(to).c_str(),
                       MOVEFILE_WRITE_THROUGH) != FALSE;
}

// A rename onto an existing name swaps the directory entry in one step, on
// NTFS and under Wine (rename(2)) alike. Both refuse it while the target is
// open anywhere, and Windows also when it is read-only (Wine replaces it);
// HoldOn tells both cases beforehand.
bool Win32Platform::RenameOver(const std::string& from,
                               const std::string& to) {
  return ::MoveFileExW(ReachingPath(from).c_str(), ReachingPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Win32Platform::LinkFile(const std::string& existing,
                             const std::string& link) {
  return ::CreateHardLinkW(ReachingPath(link).c_str(), ReachingPath(existing).c_str(),
                           nullptr) != FALSE;
}

// Renaming or replacing a file needs delete access to it. Opened for that
// without sharing anything, it shows that no other handle has it open;
// opened sharing everything, that the other handles at least share
// deletion. A read-only file can be renamed, but Windows refuses to replace
// it, and a second name of it could not be removed again.
FileHold Win32Platform::HoldOn(const std::string& path) {
  const std::wstring wide = ReachingPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileHold::kFree;
  const DWORD shares[] = {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
  for (DWORD share : shares) {
    HANDLE handle = CreateFileW(wide.c_str(), DELETE, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    CloseHandle(handle);
    if (share == 0 && (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
      return FileHold::kFree;
    }
    return FileHold::kRenameOnly;
  }
  return FileHold::kLocked;
}

bool Win32Platform::CreateFolders(const std::string& path) {
  return CreateFolderPath(path);
}

bool Win32Platform::DeleteTree(const std::string& path, std::string* kept_link) {
  return DeleteFolderTree(path, kept_link);
}

const std::wstring& Win32Platform::RealRoot(const std::string& root) {
  if (root != root_ || real_root_.empty()) {
    root_ = root;
    real_root_ = RealFolder(root);
  }
  return real_root_;
}

bool Win32Platform::CreateFoldersBelow(const std::string& root,
                                       const std::string& relative) {
  return CreateFoldersInside(RealRoot(root), root, relative);
}

std::unique_ptr<OutputFile> Win32Platform::CreateWriteBelow(
    const std::string& root, const std::string& relative) {
  return CreateFileInside(RealRoot(root), root, relative, FolderCheck::kWalk);
}

// The folders were proved by CreateFoldersBelow the moment before; walking
// them again (three system calls a level) would prove no more, since the
// file's own handle is what proves where the file went.
std::unique_ptr<OutputFile> Win32Platform::CreateWriteInMadeFolders(
    const std::string& root, const std::string& relative) {
  return CreateFileInside(RealRoot(root), root, relative, FolderCheck::kJustMade);
}

int32_t Win32Platform::FileTimeToStamp(uint64_t last_write) {
  return StampFromFileTime(last_write);
}

int32_t Win32Platform::TimeZoneBias() { return CurrentTimeZoneBias(); }

bool Win32Platform::SetFileStamp(const std::string& path, int32_t stamp,
                                 int32_t bias) {
  return ApplyStampToFile(path, stamp, bias);
}

// Progress reports are sent, never posted: the bar and the label have
// changed when the call returns.
void Win32Platform::SetProgressRange(int low, int high) {
  SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void Win32Platform::SetProgressPos(int pos) {
  SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void Win32Platform::SetProgressText(const std::string& text) {
  SendMessageA(label_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Drains the calling thread's queue so the caller's windows stay alive. A
// quit message ends the draining; it has been taken from the queue and is
// deliberately not delivered or posted again.
void Win32Platform::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void Win32Platform::ErrorBox(const std::string& text) {
  MessageBoxA(owner_, text.c_str(), "Error has occured", MB_OK);
}

}  // namespace pbo
