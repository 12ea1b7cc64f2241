// PackFolder: the packing preamble, the scan, the header table and the data
// area of both packers, and the replacement of the previous archive.
//
// The new archive is written under a temporary name beside the archive
// ("<archive>.tmp": same folder, so same volume), flushed to the disk,
// closed, and only then put under the archive's name. The name therefore
// holds the whole previous archive or the whole new one at every moment,
// whether the call fails, the process is killed or the power goes:
//  - Normally the previous archive first gets ".bak" as a second name (a
//    hard link); the finished archive then replaces it under the first name
//    in one rename step. The name is never empty.
//  - Where that cannot be done (a volume without hard links; a read-only
//    archive, which Windows does not let a rename replace and whose second
//    name could not be removed again; an archive that another program holds
//    open while sharing deletion, which can be renamed but not replaced),
//    two renames at the end move the previous archive to ".bak" and the new
//    one to the name. The name is empty between the two.
//  - An archive held open without deletion shared can be neither renamed
//    nor replaced, and an older ".bak" that cannot be deleted cannot make
//    room for the backup: the call stops before any work, as it did when the
//    backup was the first step.
// ReplaceFileA would do the second way in one call, but it also gives the
// new archive the old one's attributes and refuses read-only archives; the
// two renames leave exactly the files that a plain backup and create did.
// Any failure removes the temporary file and a ".bak" name this call made
// and renames a previous archive it moved back, so a failed call leaves the
// archive under its name. A temporary file left by an interrupted call is
// overwritten by the next.
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/le.h"
#include "core/lzss_encode.h"
#include "workflow/names.h"
#include "workflow/progress.h"
#include "workflow/scan.h"
#include "workflow/workflows.h"

namespace pbo {
namespace {

constexpr size_t kCopyChunk = size_t{1} << 20;

std::string Message(const std::string& head, const std::string& path,
                    const std::string& cause) {
  return head + ": \r\n" + path + "\r\n" + cause;
}

// Reads up to n bytes, pulling until n have come or the file ends.
// @return the count read.
size_t PullFull(InputFile& file, uint8_t* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    size_t m = file.Pull(dst + got, n - got);
    if (m == 0) break;
    got += m;
  }
  return got;
}

class Packer : private EncodeProgress {
 public:
  Packer(Platform& platform, PackMode mode) : p_(platform), mode_(mode) {}

  bool Run(const char* source_arg, const char* destination_arg) {
    std::string source = source_arg == nullptr ? std::string() : source_arg;
    std::string destination = destination_arg == nullptr ? std::string() : destination_arg;
    // A path cut to the length the library holds would name another folder
    // (a sibling whose name begins the same way), so it is refused instead.
    if (FolderPathTooLong(source)) return TooLong("Cann't open directory", source);
    if (FolderPathTooLong(destination)) {
      return TooLong("Cann't open directory", destination);
    }
    if (!p_.IsFolder(source)) return MissingFolder(source);
    if (!destination.empty() && !p_.IsFolder(destination)) {
      return MissingFolder(destination);
    }
    p_.SetProgressRange(0, 1000);
    p_.SetProgressPos(0);
    if (EndsWithBackslash(source)) source.pop_back();
    source_ = source;
    out_ = PackOutputPath(source, destination);
    if (out_.size() > kMaxPathLength) return TooLong("Cann't create file", out_);
    bak_ = out_ + ".bak";
    tmp_ = out_ + ".tmp";
    if (p_.IsFolder(out_)) return Refuse(CreateMessage());
    if (!PrepareBackup()) return Refuse(BackupMessage());
    file_ = p_.CreateWrite(tmp_);
    if (!file_) {
      DropBackupLink();
      return Refuse(CreateMessage());
    }
    try {
      return Work();
    } catch (const std::exception&) {
      return Fail(Message("Cann't pack file", current_.empty() ? out_ : current_,
                          "Not enough memory."));
    }
  }

 private:
  bool MissingFolder(const std::string& path) {
    p_.ErrorBox(Message("Directory does not exists", path, "Process abortred."));
    return false;
  }

  bool TooLong(const std::string& head, const std::string& path) {
    p_.ErrorBox(Message(head, path, "Path is too long."));
    return false;
  }

  std::string CreateMessage() const {
    return Message("Cann't create file", out_, "File can be opened by other process.");
  }
  std::string BackupMessage() const {
    return Message("Cann't create backup file", bak_,
                   "File can be opened by other process.");
  }

  // Shows the box of a failure before any file was written. @return false.
  bool Refuse(const std::string& text) {
    p_.ErrorBox(text);
    return false;
  }

  // Readies the backup of an existing archive: an older ".bak" is deleted
  // and, where the archive can later be replaced in one step, ".bak" is made
  // a second name of it (see the file comment). @return false when the
  // older backup cannot be deleted or the archive can be neither moved nor
  // replaced; nothing has changed then but a deleted older backup.
  bool PrepareBackup() {
    had_archive_ = p_.IsFile(out_);
    if (!had_archive_) return true;
    if ((p_.IsFile(bak_) && !p_.RemoveFile(bak_)) || p_.IsFolder(bak_)) {
      return false;
    }
    const FileHold hold = p_.HoldOn(out_);
    if (hold == FileHold::kLocked) return false;
    linked_ = hold == FileHold::kFree && p_.LinkFile(out_, bak_);
    return true;
  }

  // Removes the ".bak" name this call gave the previous archive, which
  // keeps its own name.
  void DropBackupLink() {
    if (linked_ && p_.RemoveFile(bak_)) linked_ = false;
  }

  // Puts the flushed and closed new archive under the archive's name.
  // @return false after Fail.
  bool Replace() {
    if (!had_archive_) {
      return p_.RenameOver(tmp_, out_) || Fail(CreateMessage());
    }
    if (linked_) {
      if (p_.RenameOver(tmp_, out_)) return true;
      // The archive was opened elsewhere since it was looked at: it may
      // still be renamed, once its second name is gone.
      DropBackupLink();
    }
    if (!p_.RenameFile(out_, bak_)) return Fail(BackupMessage());
    moved_ = true;
    return p_.RenameFile(tmp_, out_) || Fail(CreateMessage());
  }

  // Closes and removes the temporary file, takes back this call's backup
  // (its second name removed, or the moved archive renamed back), then shows
  // the error box. A temporary file that cannot be removed, and a previous
  // archive that cannot go back under its name, are named in it. @return
  // false.
  bool Fail(std::string text) {
    source_file_.reset();
    file_.reset();
    const bool restored = !moved_ || p_.RenameFile(bak_, out_);
    if (!p_.RemoveFile(tmp_) && p_.IsFile(tmp_)) {
      text += "\r\nIncomplete archive is left as: \r\n" + tmp_;
    }
    if (!restored) text += "\r\nPrevious archive is kept as: \r\n" + bak_;
    DropBackupLink();
    p_.ErrorBox(text);
    return false;
  }

  bool WriteFailed() { return Fail(Message("Cann't write file", out_, "Write error.")); }

  bool Work() {
    p_.SetProgressText("read entries");
    ScanOptions options;
    options.source = source_;
    options.compressed = mode_ == PackMode::kCompressed;
    options.excluded_paths = {out_, bak_, tmp_};
    scan_ = ScanFolder(p_, options);
    if (!scan_.too_large.empty()) {
      return Fail(Message("Cann't pack file", scan_.too_large,
                          "File is 2 GB or larger."));
    }
    if (!scan_.inexact.empty()) {
      return Fail(Message("Cann't pack file", scan_.inexact,
                          "File name has characters outside the system's code page."));
    }
    std::vector<EntryRecord> table = scan_.records;
    table.emplace_back();  // the terminating entry: empty name, fields 0
    std::vector<uint8_t> header = LayoutHeaderTable(table);
    if (!file_->Write(header.data(), header.size())) return WriteFailed();
    header = std::vector<uint8_t>();

    for (size_t i = 0; i < scan_.records.size(); ++i) {
      bool ok = mode_ == PackMode::kCompressed ? PackCompressed(i, table[i])
                                               : PackStored(i);
      if (!ok) return false;
    }
    const bool written = file_->Flush() && file_->Close();
    file_.reset();
    if (!written) return WriteFailed();
    return Replace();
  }

  // Opens the i-th file and checks that it still has the size of the scan.
  // @return false after Fail.
  bool OpenSource(size_t i) {
    current_ = source_ + "\\" + scan_.paths[i];
    source_file_ = p_.OpenRead(current_);
    if (!source_file_) {
      return Fail(Message("Cann't open file", current_,
                          "File can be opened by other process."));
    }
    if (source_file_->size() != scan_.sizes[i]) return SizeChanged();
    return true;
  }

  bool SizeChanged() {
    return Fail(Message("Cann't read file", current_, "File size has changed."));
  }

  // A short read: a read error, or a file cut since it was opened.
  bool ReadFailed() {
    if (source_file_->failed()) {
      return Fail(Message("Cann't read file", current_, "Read error."));
    }
    return SizeChanged();
  }

  bool PackStored(size_t i) {
    uint64_t size = scan_.sizes[i];
    if (size == 0) return true;
    if (!OpenSource(i)) return false;
    // The copy buffer grows to the largest piece needed, at most 1 MiB.
    const size_t piece = static_cast<size_t>(size < kCopyChunk ? size : kCopyChunk);
    if (chunk_.size() < piece) chunk_.resize(piece);
    for (uint64_t left = size; left > 0;) {
      size_t want = static_cast<size_t>(left < kCopyChunk ? left : kCopyChunk);
      if (PullFull(*source_file_, chunk_.data(), want) != want) return ReadFailed();
      if (!file_->Write(chunk_.data(), want)) return WriteFailed();
      left -= want;
    }
    source_file_.reset();
    done_ += static_cast<int64_t>(size);
    ProgressPoint(p_, done_, scan_.total);
    return true;
  }

  bool PackCompressed(size_t i, const EntryRecord& record) {
    uint64_t size = scan_.sizes[i];
    if (size == 0) return true;
    if (!OpenSource(i)) return false;
    std::vector<uint8_t> content(static_cast<size_t>(size));
    if (PullFull(*source_file_, content.data(), content.size()) != size) {
      return ReadFailed();
    }
    source_file_.reset();
    file_base_ = done_;
    std::vector<uint8_t> data = CompressBlock(content.data(), content.size(), this);
    content = std::vector<uint8_t>();
    if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return Fail(Message("Cann't pack file", current_,
                          "Compressed data is 2 GB or larger."));
    }
    if (!file_->Write(data.data(), data.size())) return WriteFailed();
    uint8_t field[4];
    StoreLE32(field, static_cast<uint32_t>(data.size()));
    if (!file_->WriteAt(static_cast<uint64_t>(record.data_size_pos), field, 4)) {
      return WriteFailed();
    }
    done_ = file_base_ + static_cast<int64_t>(size);
    ProgressPoint(p_, done_, scan_.total);
    return true;
  }

  // The encoder's group ends: a progress point whenever the bytes done over
  // the whole call reach a multiple of 1000.
  void OnGroupEnd(size_t encoded) override {
    done_ = file_base_ + static_cast<int64_t>(encoded);
    if (done_ % 1000 == 0) ProgressPoint(p_, done_, scan_.total);
  }

  Platform& p_;
  PackMode mode_;
  std::string source_;
  std::string out_;
  std::string bak_;
  std::string tmp_;            // where the new archive is written
  bool had_archive_ = false;   // a previous archive was under the name
  bool linked_ = false;        // ".bak" is a second name this call made
  bool moved_ = false;         // the previous archive was renamed to ".bak"
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<InputFile> source_file_;
  std::string current_;  // the source file being packed, for messages
  ScanResult scan_;
  std::vector<uint8_t> chunk_;  // copy buffer of stored files
  int64_t done_ = 0;
  int64_t file_base_ = 0;
};

}  // namespace

bool PackFolder(Platform& platform, const char* source,
                const char* destination, PackMode mode) {
  return Packer(platform, mode).Run(source, destination);
}

}  // namespace pbo
