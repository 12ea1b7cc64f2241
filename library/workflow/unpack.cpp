// UnpackArchive: reads the archive as a stream (header table first, then each
// entry's data in turn) and writes each entry's file as its data is read or
// decoded, so memory stays bounded by the buffers whatever the entry sizes
// (with a caller's runner, by the entries in its hands). Every entry name is
// checked before anything on disk changes, and every failure after the
// archive is open is reported.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/lzss_decode.h"
#include "workflow/messages.h"
#include "workflow/names.h"
#include "workflow/progress.h"
#include "workflow/workflows.h"

namespace pbo {
namespace {

// True for a folder name that is empty or only dots and spaces: such a name
// would make the output folder the destination or one of its parents.
bool IsBlankFolderName(const std::string& name) {
  return name.find_first_not_of(". ") == std::string::npos;
}

// Bytes already read ahead, then the rest of a reader: the archive again
// from an entry whose data was read ahead by a data size that proved wrong.
class ReplaySource : public ByteSource {
 public:
  ReplaySource(std::deque<std::vector<uint8_t>> held, ByteReader& rest)
      : held_(std::move(held)), rest_(rest) {}
  size_t Pull(uint8_t* dst, size_t capacity) override {
    while (!held_.empty() && at_ == held_.front().size()) {
      held_.pop_front();
      at_ = 0;
    }
    if (held_.empty()) return rest_.Read(dst, capacity);
    const size_t n = std::min(capacity, held_.front().size() - at_);
    std::memcpy(dst, held_.front().data() + at_, n);
    at_ += n;
    return n;
  }
  bool failed() const override { return rest_.failed(); }

 private:
  std::deque<std::vector<uint8_t>> held_;
  size_t at_ = 0;
  ByteReader& rest_;
};

// How writing an entry's file went.
enum class FileOutcome { kNone, kWritten, kCreateFailed, kWriteFailed };

// One compressed entry handed to the caller's runner.
struct Ahead {
  size_t index = 0;
  std::string folder;         // its folder, when that could not be made
  bool made = false;          // its folder is there: its file may be written
  std::vector<uint8_t> data;  // its data, taken by its data size
  DecodeResult decode;
  std::vector<uint8_t> content;
  bool exact = false;         // decoded cleanly, ending just at the data's end
  FileOutcome file = FileOutcome::kNone;
};

// Writes decoded pieces to a file; after the first failed write (or with no
// file at all) it drops them, and the decoder runs on to the entry's end.
class FileSink : public DecodeSink {
 public:
  explicit FileSink(OutputFile* file) : file_(file) {}
  void Take(const uint8_t* data, size_t n) override {
    if (file_ != nullptr && !failed_ && !file_->Write(data, n)) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  OutputFile* file_;
  bool failed_ = false;
};

class Unpacker : private DecodeProgress {
 public:
  Unpacker(Platform& platform, const UnpackOptions& options)
      : p_(platform), options_(options) {}

  bool Run(const char* archive_arg, const char* destination_arg) {
    archive_ = archive_arg == nullptr ? std::string() : archive_arg;
    std::string destination = PathArgument(destination_arg);
    if (!p_.IsFile(archive_)) {
      p_.ErrorBox(ErrorText(MessageHead::kFileMissing, archive_, cause::kAborted));
      return false;
    }
    p_.SetProgressRange(0, 1000);
    p_.SetProgressPos(0);
    bias_ = p_.TimeZoneBias();
    p_.SetProgressText("load file");
    std::unique_ptr<InputFile> file = p_.OpenRead(archive_);
    if (!file) {
      return Stop(ErrorText(MessageHead::kCannotOpenFile, archive_, cause::kHeldOpen));
    }
    try {
      ByteReader reader(*file);
      reader_ = &reader;
      archive_file_ = file.get();
      return Work(destination);
    } catch (const std::exception&) {
      return Stop(ErrorText(MessageHead::kCannotReadFile, archive_, cause::kNoMemory));
    }
  }

 private:
  // Shows the error box. @return false, the call's result.
  bool Stop(const std::string& text) {
    p_.ErrorBox(text);
    return false;
  }

  // A read error in the archive; `incomplete` is the file it cut short, if
  // one was being written, so that the user knows which file to distrust.
  bool ReadError(const std::string& incomplete = std::string()) {
    std::string text = ErrorText(MessageHead::kCannotReadFile, archive_, cause::kReadError);
    if (!incomplete.empty()) text += std::string("\r\n") + note::kFileIncomplete + incomplete;
    return Stop(text);
  }

  bool Work(const std::string& destination) {
    size_t head = reader_->Ensure(kProductHeaderSize);
    if (HasProductHeader(reader_->data(), head)) reader_->Skip(kProductHeaderSize);
    if (reader_->failed()) return ReadError();

    p_.SetProgressText("read entries");
    std::vector<EntryRecord> entries;
    ReadStatus status = ReadHeaderTable(*reader_, &entries);
    if (reader_->failed()) return ReadError();
    if (status != ReadStatus::kOk) {
      return Stop(ErrorText(MessageHead::kCannotReadFile, archive_, cause::kTableCut));
    }
    for (const EntryRecord& e : entries) total_ += ProgressShare(e);
    entries.pop_back();  // the terminating entry
    // No entries but bytes after the table: not an empty archive but a
    // damaged one, such as a product header cut short, whose zero bytes
    // read as the terminating entry. (Archives with entries may carry
    // bytes after their data; those are not looked at.)
    if (entries.empty() && reader_->Ensure(1) != 0) {
      return Stop(ErrorText(MessageHead::kCorrupted, archive_, cause::kDataAfterEmptyTable));
    }
    if (reader_->failed()) return ReadError();
    for (const EntryRecord& e : entries) {
      if (const char* reason = UnsafeNameReason(e.name)) {
        return Stop(ErrorText(MessageHead::kUnsafeName, e.name, reason));
      }
    }

    out_ = options_.output.empty() ? UnpackOutputFolder(archive_, destination)
                                   : options_.output;
    const std::string folder_name = LastComponent(out_);
    if (IsBlankFolderName(folder_name)) {
      return Stop(ErrorText(MessageHead::kCannotCreateFolder, out_, cause::kNoFolderName));
    }
    // A name that the system shortens or takes for a device ("O." is "O",
    // "CON" the console) would make the output folder another item.
    if (UnsafeComponentReason(folder_name) != nullptr) {
      return Stop(ErrorText(MessageHead::kCannotCreateFolder, out_, cause::kNotPlainFolderName));
    }
    if (options_.output.empty() && out_.size() > kMaxPathLength) {
      return Stop(ErrorText(MessageHead::kCannotCreateFolder, out_, cause::kPathTooLong));
    }
    if (p_.IsFolder(out_)) {
      // What cannot be removed stays and is written over, except a link:
      // its target lies outside, and it cannot be told from a folder of
      // the output by any name an entry may use for it.
      std::string link;
      p_.DeleteTree(out_, &link);
      if (!link.empty()) return LinkKept(link);
    }

    p_.SetProgressText("0 %");
    if (!entries.empty() && !p_.CreateFolders(out_)) {
      return Stop(ErrorText(MessageHead::kCannotCreateFolder, out_, cause::kAborted));
    }
    return options_.runner != nullptr ? UnpackAhead(entries) : UnpackFrom(entries, 0);
  }

  // The entries from the `first` one on, one at a time on this thread.
  bool UnpackFrom(const std::vector<EntryRecord>& entries, size_t first) {
    for (size_t i = first; i < entries.size(); ++i) {
      if (!UnpackEntry(entries[i])) return false;
      ProgressPoint(p_, done_, total_);
    }
    return all_written_;
  }

  static bool HasContent(const EntryRecord& e) {
    return e.is_compressed() && e.original_size > 0;
  }

  // Every entry, compressed ones with content on the caller's runner: their
  // data read ahead by data size while the runner has room, the outcomes
  // reported in header order. Any other entry waits until every one before
  // it is done, and is unpacked here.
  bool UnpackAhead(const std::vector<EntryRecord>& entries) {
    EntryRunner& runner = *options_.runner;
    std::deque<std::shared_ptr<Ahead>> started;
    uint64_t bytes = 0;
    size_t next = 0;
    while (next < entries.size() || !started.empty()) {
      while (next < entries.size() && HasContent(entries[next]) &&
             (started.empty() || runner.Room(started.size(), bytes))) {
        started.push_back(StartAhead(runner, entries, next++));
        bytes += started.back()->data.size();
      }
      if (started.empty()) {
        if (!UnpackEntry(entries[next++])) return false;
        ProgressPoint(p_, done_, total_);
        continue;
      }
      runner.Wait();
      std::shared_ptr<Ahead> a = std::move(started.front());
      started.pop_front();
      bytes -= a->data.size();
      if (!a->exact) return ReadAgainFrom(entries, a, &started);
      if (!Report(entries[a->index], *a)) return false;
      ProgressPoint(p_, done_, total_);
      Keep(std::move(a->data));
      Keep(std::move(a->content));
    }
    return all_written_;
  }

  // Keeps a buffer of an entry that is done for a later one, so that the
  // memory is mapped once rather than for every entry; not a large one.
  void Keep(std::vector<uint8_t> buffer) {
    if (buffer.capacity() <= (size_t{64} << 20) && spare_.size() < 16) {
      spare_.push_back(std::move(buffer));
    }
  }

  std::vector<uint8_t> Spare() {
    if (spare_.empty()) return {};
    std::vector<uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  // Makes the i-th entry's folder, reads its data by its data size (fewer
  // bytes where the archive ends first) and starts it on the runner.
  std::shared_ptr<Ahead> StartAhead(EntryRunner& runner,
                                    const std::vector<EntryRecord>& entries, size_t i) {
    const EntryRecord& e = entries[i];
    auto a = std::make_shared<Ahead>();
    a->index = i;
    a->data = Spare();
    a->data.clear();
    a->content = Spare();
    a->made = MakeFolder(e, &a->folder);
    // Grown piece by piece, so that a forged data size costs no memory.
    const uint64_t want = e.data_size > 0 ? static_cast<uint64_t>(e.data_size) : 0;
    while (a->data.size() < want) {
      const size_t have = a->data.size();
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(want - have, 1u << 20));
      a->data.resize(have + piece);
      a->data.resize(have + reader_->Read(a->data.data() + have, piece));
      if (a->data.size() < have + piece) break;
    }
    const int32_t original_size = e.original_size;
    const int32_t stamp = e.timestamp;
    const std::string name = e.name;
    runner.Start(
        [a, original_size, want] {
          ByteReader in(a->data.data(), a->data.size());
          a->decode = DecodeEntry(in, original_size, &a->content);
          a->exact = a->decode.status == DecodeStatus::kOk &&
                     in.position() == a->data.size() && a->data.size() == want;
          return a->exact;
        },
        [this, a, name, stamp] {
          if (a->made) a->file = WriteContent(name, stamp, a->content);
          a->content.clear();  // its memory serves a later entry
        });
    return a;
  }

  // Tells what became of an entry done on the runner, as UnpackEntry tells
  // it. @return false when unpacking has to stop.
  bool Report(const EntryRecord& e, const Ahead& a) {
    done_ += e.original_size;
    if (!a.made) {
      all_written_ = false;
      p_.ErrorBox(ErrorText(MessageHead::kCannotCreateFolder, a.folder,
                            cause::kFileNotUnpacked + e.name));
      return true;
    }
    if (!a.decode.checksum_matches()) ChecksumBox(e, a.decode);
    if (a.file == FileOutcome::kCreateFailed) return CreateFailed(e);
    if (a.file == FileOutcome::kWriteFailed) return WriteFailed(Path(e));
    return true;
  }

  // An entry read ahead did not end where its data size says (a wrong data
  // size, or damaged data): the data sizes cannot be trusted past its start.
  // The bytes read ahead from there are read again, and the unpacking goes
  // on from that entry one at a time.
  bool ReadAgainFrom(const std::vector<EntryRecord>& entries, std::shared_ptr<Ahead> a,
                     std::deque<std::shared_ptr<Ahead>>* started) {
    std::deque<std::vector<uint8_t>> held;
    held.push_back(std::move(a->data));
    while (!started->empty()) {
      options_.runner->Wait();
      held.push_back(std::move(started->front()->data));
      started->pop_front();
    }
    replay_ = std::make_unique<ReplaySource>(std::move(held), *reader_);
    replay_reader_ = std::make_unique<ByteReader>(*replay_);
    reader_ = replay_reader_.get();
    archive_file_ = nullptr;  // the file's position is past what is read now
    return UnpackFrom(entries, a->index);
  }

  // A link left in the old output folder: it leads outside, so nothing is
  // written while it is there.
  bool LinkKept(const std::string& link) {
    if (p_.IsFolder(link)) {
      return Stop(ErrorText(MessageHead::kCannotDeleteFolder, link, cause::kFolderLinkStays));
    }
    return Stop(ErrorText(MessageHead::kCannotDeleteFile, link, cause::kFileLinkStays));
  }

  // Writes one entry's file, or reports why not. An entry whose folder cannot
  // be made is passed over (its data is read past) and the rest go on.
  // @return false when unpacking has to stop.
  bool UnpackEntry(const EntryRecord& e) {
    std::string folder;
    if (!MakeFolder(e, &folder)) {
      all_written_ = false;
      p_.ErrorBox(ErrorText(MessageHead::kCannotCreateFolder, folder,
                            cause::kFileNotUnpacked + e.name));
      return SkipData(e);
    }
    return e.is_compressed() ? WriteCompressed(e) : WriteStored(e);
  }

  // Makes the folders of an entry's name below the output folder, as the
  // file system places them. @return false when they cannot be made;
  // `folder` gets the folder of the entry's file.
  bool MakeFolder(const EntryRecord& e, std::string* folder) {
    *folder = out_;
    size_t cut = e.name.rfind('\\');
    if (cut == std::string::npos) return true;
    *folder += "\\" + e.name.substr(0, cut);
    return p_.CreateFoldersBelow(out_, e.name.substr(0, cut));
  }

  std::string Path(const EntryRecord& e) const { return out_ + "\\" + e.name; }

  // Creates an entry's file inside the output folder, as the file system
  // places it, or reports why not. Called right after MakeFolder made its
  // folders.
  std::unique_ptr<OutputFile> Create(const EntryRecord& e) {
    std::unique_ptr<OutputFile> file = p_.CreateWriteInMadeFolders(out_, e.name);
    if (!file) CreateFailed(e);
    return file;
  }

  bool CreateFailed(const EntryRecord& e) {
    return Stop(ErrorText(MessageHead::kCannotCreateFile, Path(e), cause::kHeldOpen));
  }

  // Writes a whole decoded content as the new file of the entry `name` and
  // gives it the time `stamp`; reports nothing, so that it may run on a
  // thread of the caller's runner.
  FileOutcome WriteContent(const std::string& name, int32_t stamp,
                           const std::vector<uint8_t>& content) {
    std::unique_ptr<OutputFile> file = p_.CreateWriteBelow(out_, name);
    if (!file) return FileOutcome::kCreateFailed;
    if (!content.empty() && !file->Write(content.data(), content.size())) {
      return FileOutcome::kWriteFailed;
    }
    return Close(*file, out_ + "\\" + name, stamp, true) ? FileOutcome::kWritten
                                                        : FileOutcome::kWriteFailed;
  }

  // Closes a file written at `path`; one written `whole` gets the time
  // `stamp`, through its open handle before it is closed where the platform
  // can, otherwise by its path once it is closed (a failure is ignored).
  // @return false when the file could not be closed (nor then stamped).
  bool Close(OutputFile& file, const std::string& path, int32_t stamp, bool whole) {
    const bool stamped = whole && file.SetStamp(stamp, bias_);
    if (!file.Close()) return false;
    if (whole && !stamped) p_.SetFileStamp(path, stamp, bias_);
    return true;
  }

  void ChecksumBox(const EntryRecord& e, const DecodeResult& r) {
    p_.ErrorBox(ChecksumMismatchBox(e.name, r.stored_checksum, r.computed_checksum));
  }

  bool WriteFailed(const std::string& path) {
    return Stop(ErrorText(MessageHead::kCannotWriteFile, path, cause::kWriteError));
  }

  // A stored entry's data ended early: a read error or a cut archive.
  // `path` is the file written from it, empty when none was.
  bool DataEnded(const EntryRecord& e, const std::string& path) {
    if (reader_->failed()) return ReadError(path);
    return Stop(ErrorText(MessageHead::kCorrupted, e.name, cause::kDataCut));
  }

  // Copies a stored entry's data-size bytes straight from the reader's
  // buffer into the file, so no entry is held in memory whole; past the
  // buffered bytes, from file to file where the platform can. A file
  // written whole gets its time (Close).
  bool WriteStored(const EntryRecord& e) {
    const std::string path = Path(e);
    std::unique_ptr<OutputFile> file = Create(e);
    if (!file) return false;
    uint64_t left = e.data_size > 0 ? static_cast<uint64_t>(e.data_size) : 0;
    bool direct = true;
    while (left > 0) {
      if (direct && archive_file_ != nullptr && reader_->buffered() == 0) {
        uint64_t copied = 0;
        const CopyOutcome outcome = file->CopyFrom(*archive_file_, left, &copied);
        reader_->SourceConsumed(copied);
        left -= copied;
        done_ += static_cast<int64_t>(copied);
        if (outcome == CopyOutcome::kWriteFailed) return WriteFailed(path);
        if (outcome != CopyOutcome::kUnsupported) break;
        direct = false;
      }
      size_t n = reader_->Ensure(1);
      if (n == 0) break;
      size_t take = static_cast<size_t>(left < n ? left : n);
      if (!file->Write(reader_->data(), take)) return WriteFailed(path);
      reader_->Advance(take);
      left -= take;
      done_ += static_cast<int64_t>(take);
    }
    const bool closed = Close(*file, path, e.timestamp, left == 0);
    if (left > 0) return DataEnded(e, path);
    return closed || WriteFailed(path);
  }

  // Decodes a compressed entry straight into its file, a piece at a time, so
  // that no entry is held whole. The boxes come as if the entry had been
  // decoded first and written after: the checksum box, then the failure to
  // create or write the file (an output that cannot be written still has
  // its entry decoded, to the end of the entry, for the checksum verdict).
  // A file decoded and written whole gets its time (Close).
  bool WriteCompressed(const EntryRecord& e) {
    const std::string path = Path(e);
    std::unique_ptr<OutputFile> file = p_.CreateWriteInMadeFolders(out_, e.name);
    FileSink sink(file.get());
    DecodeResult r;
    if (e.original_size > 0) {
      r = DecodeEntryTo(*reader_, e.original_size, sink, this, done_);
      done_ += r.produced;
      if (r.status == DecodeStatus::kOk && !r.checksum_matches()) ChecksumBox(e, r);
    }
    if (!file) return CreateFailed(e);
    // What was decoded is written even from damaged data; the call then
    // reports the damage and stops, since the next entry cannot be found.
    if (sink.failed()) return WriteFailed(path);
    if (!Close(*file, path, e.timestamp, r.status == DecodeStatus::kOk)) return WriteFailed(path);
    if (r.status != DecodeStatus::kOk) {
      if (reader_->failed()) return ReadError(path);
      return Stop(ErrorText(MessageHead::kCorrupted, e.name, DescribeDecodeStatus(r.status)));
    }
    return true;
  }

  // Reads past an entry's data without writing it.
  // @return false when the data is damaged and unpacking has to stop.
  bool SkipData(const EntryRecord& e) {
    if (!e.is_compressed()) {
      uint64_t want = e.data_size > 0 ? static_cast<uint64_t>(e.data_size) : 0;
      uint64_t got = reader_->Skip(want);
      done_ += static_cast<int64_t>(got);
      return got == want || DataEnded(e, std::string());
    }
    if (e.original_size <= 0) return true;
    FileSink discard(nullptr);
    DecodeResult r = DecodeEntryTo(*reader_, e.original_size, discard, this, done_);
    done_ += r.produced;
    if (r.status == DecodeStatus::kOk) return true;
    if (reader_->failed()) return ReadError();
    return Stop(ErrorText(MessageHead::kCorrupted, e.name, DescribeDecodeStatus(r.status)));
  }

  void OnProgressPoint(int64_t bytes_done) override {
    ProgressPoint(p_, bytes_done, total_);
  }

  Platform& p_;
  const UnpackOptions& options_;
  std::string archive_;
  std::string out_;
  ByteReader* reader_ = nullptr;
  InputFile* archive_file_ = nullptr;  // the reader's source, while it is
  std::unique_ptr<ReplaySource> replay_;       // after a wrong data size:
  std::unique_ptr<ByteReader> replay_reader_;  // the archive read again
  std::vector<std::vector<uint8_t>> spare_;    // buffers of entries done
  int32_t bias_ = 0;
  int64_t total_ = 0;
  int64_t done_ = 0;
  bool all_written_ = true;
};

}  // namespace

bool UnpackArchive(Platform& platform, const char* archive,
                   const char* destination, const UnpackOptions& options) {
  return Unpacker(platform, options).Run(archive, destination);
}

}  // namespace pbo
