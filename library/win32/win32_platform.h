// Platform on Win32: the files, folders and times of the system, and the
// reports to the caller's progress bar, label and owner window. The console
// tool derives from it and reports to the terminal instead.
#pragma once
#include <windows.h>

#include <string>

#include "workflow/platform.h"

namespace pbo {

class Win32Platform : public Platform {
 public:
  // `owner` owns the error boxes; `bar` and `label` receive the progress.
  // Any of them may be null: the messages then go nowhere.
  Win32Platform(HWND owner, HWND bar, HWND label)
      : owner_(owner), bar_(bar), label_(label) {}

  bool IsFolder(const std::string& path) override;
  bool IsFile(const std::string& path) override;
  bool ListFolder(const std::string& path,
                  std::vector<FolderItem>* items) override;
  bool Identity(const std::string& path, uint64_t* id) override;

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateWrite(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool RenameOver(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& existing, const std::string& link) override;
  FileHold HoldOn(const std::string& path) override;

  bool CreateFolders(const std::string& path) override;
  bool DeleteTree(const std::string& path, std::string* kept_link) override;
  bool CreateFoldersBelow(const std::string& root,
                          const std::string& relative) override;
  std::unique_ptr<OutputFile> CreateWriteBelow(
      const std::string& root, const std::string& relative) override;
  std::unique_ptr<OutputFile> CreateWriteInMadeFolders(
      const std::string& root, const std::string& relative) override;

  int32_t FileTimeToStamp(uint64_t last_write) override;
  int32_t TimeZoneBias() override;
  bool SetFileStamp(const std::string& path, int32_t stamp,
                    int32_t bias) override;

  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void SetProgressText(const std::string& text) override;
  void PumpMessages() override;
  void ErrorBox(const std::string& text) override;

 private:
  // The final path of a root folder of CreateFoldersBelow and
  // CreateWriteBelow, found once per root: the folder the call works in
  // stays the one it was at the first write.
  const std::wstring& RealRoot(const std::string& root);

  std::string root_;
  std::wstring real_root_;
  HWND owner_;
  HWND bar_;
  HWND label_;
};

}  // namespace pbo
