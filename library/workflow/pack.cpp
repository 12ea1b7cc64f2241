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
#include "workflow/messages.h"
#include "workflow/names.h"
#include "workflow/progress.h"
#include "workflow/scan.h"
#include "workflow/workflows.h"

namespace pbo {
namespace {

constexpr size_t kCopyChunk = size_t{1} << 20;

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
  Packer(Platform& platform, PackMode mode, const PackOptions& options)
      : p_(platform), mode_(mode), options_(options) {}

  bool Run(const char* source_arg, const char* destination_arg) {
    std::string source = source_arg == nullptr ? std::string() : source_arg;
    std::string destination = destination_arg == nullptr ? std::string() : destination_arg;
    // A path cut to the length the library holds would name another folder
    // (a sibling whose name begins the same way), so it is refused instead;
    // with exact names paths are taken whole, whatever their length.
    if (!options_.exact_names) {
      if (FolderPathTooLong(source)) return TooLong(MessageHead::kCannotOpenFolder, source);
      if (FolderPathTooLong(destination)) {
        return TooLong(MessageHead::kCannotOpenFolder, destination);
      }
    }
    if (!p_.IsFolder(source)) return MissingFolder(source);
    if (!destination.empty() && !p_.IsFolder(destination)) {
      return MissingFolder(destination);
    }
    p_.SetProgressRange(0, 1000);
    p_.SetProgressPos(0);
    if (EndsWithBackslash(source)) source.pop_back();
    source_ = source;
    out_ = options_.output.empty() ? PackOutputPath(source, destination)
                                   : options_.output;
    if (!options_.exact_names && out_.size() > kMaxPathLength) {
      return TooLong(MessageHead::kCannotCreateFile, out_);
    }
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
      return Fail(ErrorText(MessageHead::kCannotPackFile, current_.empty() ? out_ : current_,
                            cause::kNoMemory));
    }
  }

 private:
  bool MissingFolder(const std::string& path) {
    p_.ErrorBox(ErrorText(MessageHead::kFolderMissing, path, cause::kAborted));
    return false;
  }

  bool TooLong(MessageHead head, const std::string& path) {
    p_.ErrorBox(ErrorText(head, path, cause::kPathTooLong));
    return false;
  }

  std::string CreateMessage() const {
    return ErrorText(MessageHead::kCannotCreateFile, out_, cause::kHeldOpen);
  }
  std::string BackupMessage() const {
    return ErrorText(MessageHead::kCannotCreateBackup, bak_, cause::kHeldOpen);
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
      text += std::string("\r\n") + note::kIncompleteArchiveLeft + "\r\n" + tmp_;
    }
    if (!restored) text += std::string("\r\n") + note::kPreviousArchiveKept + "\r\n" + bak_;
    DropBackupLink();
    p_.ErrorBox(text);
    return false;
  }

  bool WriteFailed() {
    return Fail(ErrorText(MessageHead::kCannotWriteFile, out_, cause::kWriteError));
  }

  bool Work() {
    p_.SetProgressText("read entries");
    ScanOptions options;
    options.source = source_;
    options.compressed = mode_ == PackMode::kCompressed;
    options.excluded_paths = {out_, bak_, tmp_};
    options.exact_names = options_.exact_names;
    options.sorted = options_.sorted;
    options.strict_tree = options_.strict_tree;
    scan_ = ScanFolder(p_, options);
    if (!scan_.too_large.empty()) {
      return Fail(ErrorText(MessageHead::kCannotPackFile, scan_.too_large, cause::kFileTooLarge));
    }
    if (!scan_.bad_name.empty()) {
      return Fail(ErrorText(MessageHead::kCannotPackFile, scan_.bad_name, scan_.bad_name_reason));
    }
    if (!scan_.unlisted.empty()) {
      return Fail(ErrorText(MessageHead::kCannotReadFolder, scan_.unlisted,
                            cause::kFolderUnlisted));
    }
    if (!scan_.inexact.empty()) {
      return Fail(ErrorText(MessageHead::kCannotPackFile, scan_.inexact,
                            cause::kNameOutsideCodePage));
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
      return Fail(ErrorText(MessageHead::kCannotOpenFile, current_, cause::kHeldOpen));
    }
    if (source_file_->size() != scan_.sizes[i]) return SizeChanged();
    return true;
  }

  bool SizeChanged() {
    return Fail(ErrorText(MessageHead::kCannotReadFile, current_, cause::kSizeChanged));
  }

  // A short read: a read error, or a file cut since it was opened.
  bool ReadFailed() {
    if (source_file_->failed()) {
      return Fail(ErrorText(MessageHead::kCannotReadFile, current_, cause::kReadError));
    }
    return SizeChanged();
  }

  bool PackStored(size_t i) {
    uint64_t size = scan_.sizes[i];
    if (size == 0) return true;
    if (!OpenSource(i)) return false;
    uint64_t copied = 0;
    switch (file_->CopyFrom(*source_file_, size, &copied)) {
      case CopyOutcome::kCopied: return StoredDone(size);
      case CopyOutcome::kSourceEnded: return ReadFailed();
      case CopyOutcome::kWriteFailed: return WriteFailed();
      case CopyOutcome::kUnsupported: break;
    }
    // The copy buffer grows to the largest piece needed, at most 1 MiB.
    const size_t piece = static_cast<size_t>(size < kCopyChunk ? size : kCopyChunk);
    if (chunk_.size() < piece) chunk_.resize(piece);
    for (uint64_t left = size; left > 0;) {
      size_t want = static_cast<size_t>(left < kCopyChunk ? left : kCopyChunk);
      if (PullFull(*source_file_, chunk_.data(), want) != want) return ReadFailed();
      if (!file_->Write(chunk_.data(), want)) return WriteFailed();
      left -= want;
    }
    return StoredDone(size);
  }

  // A stored file of `size` bytes is in the archive. @return true.
  bool StoredDone(uint64_t size) {
    source_file_.reset();
    done_ += static_cast<int64_t>(size);
    ProgressPoint(p_, done_, scan_.total);
    return true;
  }

  // Reads the i-th file whole. @return false after Fail.
  bool ReadContent(size_t i, std::vector<uint8_t>* content) {
    if (!OpenSource(i)) return false;
    content->resize(static_cast<size_t>(scan_.sizes[i]));
    if (PullFull(*source_file_, content->data(), content->size()) != content->size()) {
      return ReadFailed();
    }
    source_file_.reset();
    return true;
  }

  // Starts the caller's encoder on the files not yet read, from the i-th
  // (always) on while they fit its window. @return false after Fail.
  bool FeedEncoder(size_t i) {
    EntryEncoder& encoder = *options_.encoder;
    while (next_read_ < scan_.sizes.size() &&
           (next_read_ <= i || started_ + scan_.sizes[next_read_] <= encoder.window())) {
      const size_t k = next_read_++;
      if (scan_.sizes[k] == 0) continue;
      std::vector<uint8_t> content;
      if (!ReadContent(k, &content)) return false;
      started_ += scan_.sizes[k];
      encoder.Start(std::move(content));
    }
    return true;
  }

  bool PackCompressed(size_t i, const EntryRecord& record) {
    uint64_t size = scan_.sizes[i];
    if (size == 0) return true;
    file_base_ = done_;
    std::vector<uint8_t> data;
    if (options_.encoder != nullptr) {
      if (!FeedEncoder(i)) return false;
      data = options_.encoder->Finish();
      started_ -= size;
    } else {
      std::vector<uint8_t> content;
      if (!ReadContent(i, &content)) return false;
      data = CompressBlock(content.data(), content.size(), this);
    }
    if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return Fail(ErrorText(MessageHead::kCannotPackFile, source_ + "\\" + scan_.paths[i],
                            cause::kCompressedTooLarge));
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
  const PackOptions& options_;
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
  size_t next_read_ = 0;   // with an encoder: the next file to read
  uint64_t started_ = 0;   // with an encoder: bytes started, not finished
};

}  // namespace

bool PackFolder(Platform& platform, const char* source,
                const char* destination, PackMode mode,
                const PackOptions& options) {
  return Packer(platform, mode, options).Run(source, destination);
}

}  // namespace pbo
