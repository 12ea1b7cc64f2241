// The services the pack, compress and unpack workflows need from the system:
// files, folders, listing, times, progress reporting and the error box.
// The DLL implements it on Win32; the native tests implement it in memory or
// on POSIX, and inject faults through it.
//
// Paths are ANSI strings with backslashes between components, as the
// library's callers pass them. Every call reports failure by its result;
// none throws.
//
// No member is named like a Win32 API function (DeleteFile, ReadFile,
// WriteFile, ...): <windows.h> defines those names as macros, which would
// silently rename the member in any unit that includes it first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_reader.h"

namespace pbo {

class InputFile;

// What OutputFile::CopyFrom did.
enum class CopyOutcome {
  kUnsupported,  // the platform has no direct copy; nothing was done
  kCopied,       // all the bytes asked for were appended
  kSourceEnded,  // the source ended or failed first (InputFile::failed)
  kWriteFailed,  // a write failed; Close reports false
};

// A file open for writing. Close() reports whether everything written
// reached the file; the destructor closes without reporting.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // @return true when all n bytes were written.
  virtual bool Write(const uint8_t* data, size_t n) = 0;
  // Writes n bytes at `offset` and moves back to the end of the file.
  // @return true when all n bytes were written.
  virtual bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) = 0;
  // Appends n bytes of `source` from its read position on, moving that
  // position past them, where the system can copy between files without
  // the bytes passing through the caller's memory. The default has no such
  // copy: callers then copy through a buffer of their own.
  // @return the outcome; `copied` gets the bytes appended (0 for
  //         kUnsupported).
  virtual CopyOutcome CopyFrom(InputFile& /*source*/, uint64_t /*n*/,
                               uint64_t* copied) {
    *copied = 0;
    return CopyOutcome::kUnsupported;
  }
  // Sets the file's last-write time from an archive time stamp as
  // Platform::SetFileStamp does, through this open file, saving the
  // reopening by path; called after the last write. The default cannot.
  // @return false when the time was not set (callers then set it by path
  //         once the file is closed).
  virtual bool SetStamp(int32_t /*stamp*/, int32_t /*bias*/) { return false; }
  // Waits until everything written so far is on the disk itself, not only
  // in the system's cache, so that a power loss after it cannot take it.
  // @return false when the system reports a failure.
  virtual bool Flush() = 0;
  virtual bool Close() = 0;
};

// A file open for reading; also a ByteSource for streaming readers.
class InputFile : public ByteSource {
 public:
  // Size of the file when it was opened.
  virtual uint64_t size() const = 0;
};

// What holds an existing file in place, as things stand.
enum class FileHold {
  kFree,        // nothing: another file can take its name in one step
  kRenameOnly,  // read-only, or open elsewhere with deletion shared: it can
                // be renamed, but nothing can take its name while it has it
  kLocked,      // open elsewhere without deletion shared: it cannot be moved
};

struct FolderItem {
  std::string name;             // the item's own name, no path
  bool is_folder = false;
  bool is_link = false;         // a folder link / reparse point
  bool is_other = false;        // neither file nor folder (a pipe, a device,
                                // a link to nothing); listed as a file
  // False when the system's name has characters that the ANSI code page
  // cannot hold: `name` then shows each of them as '?' and names no item.
  bool name_exact = true;
  uint64_t size = 0;            // file size as listed
  uint64_t last_write = 0;      // FILETIME: 100 ns ticks since 1601-01-01 UTC
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- queries
  virtual bool IsFolder(const std::string& path) = 0;
  // True for an existing file that is not a folder.
  virtual bool IsFile(const std::string& path) = 0;
  // Lists a folder's items (hidden and system ones included, "." and ".."
  // excluded) in the system's listing order. @return false if the listing
  // cannot be opened.
  virtual bool ListFolder(const std::string& path,
                          std::vector<FolderItem>* items) = 0;
  // A number that identifies a folder or file: the same for every path that
  // reaches it through links, different for items the system tells apart.
  // @return false when it cannot be found.
  virtual bool Identity(const std::string& path, uint64_t* id) = 0;

  // --- files
  // Opens for reading, others may read but not write. Null on failure.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // Creates or truncates a file for writing. Null on failure.
  virtual std::unique_ptr<OutputFile> CreateWrite(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Renames a file; fails when `to` exists.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // Renames the file `from` to `to`, replacing a file there in one step: at
  // every moment `to` names either its old file or `from`'s, and the new
  // name is on the disk when the call returns. Fails, changing nothing, when
  // `to` is a folder or a file that is not kFree.
  virtual bool RenameOver(const std::string& from, const std::string& to) = 0;
  // Gives the file `existing` the second name `link` (a hard link): one
  // file, two names, until one of them is removed or replaced. Fails,
  // creating nothing, where the file system has no hard links or `link`
  // exists.
  virtual bool LinkFile(const std::string& existing, const std::string& link) = 0;
  // What holds the file at `path` in place; a missing path counts as kFree.
  virtual FileHold HoldOn(const std::string& path) = 0;

  // --- folders
  // Creates a folder and every missing parent; true if it exists afterwards.
  virtual bool CreateFolders(const std::string& path) = 0;
  // Deletes a folder tree: read-only, hidden and system items included. A
  // link (to a folder or to a file), the folder itself included, is removed
  // as a link, never its target or anything in it; a link that cannot be
  // removed that way is left, with what it leads to, and `*kept_link` gets
  // the path of the first such one (it is left empty when there is none).
  // Failures to delete other items are ignored.
  // @return true if the folder is gone.
  virtual bool DeleteTree(const std::string& path, std::string* kept_link) = 0;

  // --- writing inside a folder, as the file system places things
  // Both take an existing folder `root` that is no link itself and a path
  // `relative` to it (backslashes between parts). Whatever names lead there
  // (links, short names, other cases), nothing is created or changed that
  // the file system places outside root: each part is checked by what it
  // is, not by its name, before anything is made in it.
  //
  // Creates the folders of `relative` that are missing, one level at a
  // time. @return true when every level is a folder below root.
  virtual bool CreateFoldersBelow(const std::string& root,
                                  const std::string& relative) = 0;
  // Creates or truncates the file root\relative for writing: a new file only
  // where nothing has the name (so a link that leads nowhere is not followed
  // either), an existing one only when it is a plain file below root, and
  // truncated only after that check. Null on failure.
  virtual std::unique_ptr<OutputFile> CreateWriteBelow(
      const std::string& root, const std::string& relative) = 0;
  // CreateWriteBelow for a file whose folders the calling thread has just
  // made with CreateFoldersBelow(root, folder part of relative), with no
  // other call in between. The file is checked as CreateWriteBelow checks
  // it; a platform whose check of the folders is costly may take them as
  // passed by that call instead of checking them again a moment later.
  virtual std::unique_ptr<OutputFile> CreateWriteInMadeFolders(
      const std::string& root, const std::string& relative) {
    return CreateWriteBelow(root, relative);
  }

  // --- times
  // The archive time stamp of a file's last-write time (FILETIME, UTC).
  virtual int32_t FileTimeToStamp(uint64_t last_write) = 0;
  // Time-zone bias in minutes (UTC = local + bias), read once per unpack.
  virtual int32_t TimeZoneBias() = 0;
  // Sets a file's last-write time from an archive time stamp by the DOS
  // date/time rule; a local year outside 1980..2107 leaves the file alone.
  // @return false on any failure (callers ignore it).
  virtual bool SetFileStamp(const std::string& path, int32_t stamp,
                            int32_t bias) = 0;

  // --- reporting to the caller's window
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressPos(int pos) = 0;
  virtual void SetProgressText(const std::string& text) = 0;
  virtual void PumpMessages() = 0;
  // The library's error box: caption "Error has occured", OK only.
  virtual void ErrorBox(const std::string& text) = 0;
  // The byte counts behind each progress point, called just before the bar
  // moves, for a caller that shows bytes rather than a bar (the console
  // tool). The DLL has no use for them.
  virtual void ProgressBytes(int64_t /*done*/, int64_t /*total*/) {}
};

}  // namespace pbo
