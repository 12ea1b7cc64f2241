// UnpackArchive: reads the archive as a stream (header table first, then each
// entry's data in turn) and writes each entry's file as its data is read or
// decoded, so memory stays bounded by the buffers whatever the entry sizes. Every entry name is checked before anything on
// disk changes, and every failure after the archive is open is reported.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/lzss_decode.h"
#include "workflow/names.h"
#include "workflow/progress.h"
#include "workflow/workflows.h"

namespace pbo {
namespace {

std::string Message(const std::string& head, const std::string& path,
                    const std::string& cause) {
  return head + ": \r\n" + path + "\r\n" + cause;
}

// True for a folder name that is empty or only dots and spaces: such a name
// would make the output folder the destination or one of its parents.
bool IsBlankFolderName(const std::string& name) {
  return name.find_first_not_of(". ") == std::string::npos;
}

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
  explicit Unpacker(Platform& platform) : p_(platform) {}

  bool Run(const char* archive_arg, const char* destination_arg) {
    archive_ = archive_arg == nullptr ? std::string() : archive_arg;
    std::string destination = PathArgument(destination_arg);
    if (!p_.IsFile(archive_)) {
      p_.ErrorBox(Message("File does not exists", archive_, "Process abortred."));
      return false;
    }
    p_.SetProgressRange(0, 1000);
    p_.SetProgressPos(0);
    bias_ = p_.TimeZoneBias();
    p_.SetProgressText("load file");
    std::unique_ptr<InputFile> file = p_.OpenRead(archive_);
    if (!file) {
      return Stop(Message("Cann't open file", archive_,
                          "File can be opened by other process."));
    }
    try {
      ByteReader reader(*file);
      reader_ = &reader;
      return Work(destination);
    } catch (const std::exception&) {
      return Stop(Message("Cann't read file", archive_, "Not enough memory."));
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
    std::string text = Message("Cann't read file", archive_, "Read error.");
    if (!incomplete.empty()) text += "\r\nFile is not complete: " + incomplete;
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
      return Stop(Message("Cann't read file", archive_,
                          "Header table ends before its last entry."));
    }
    for (const EntryRecord& e : entries) total_ += ProgressShare(e);
    entries.pop_back();  // the terminating entry
    // No entries but bytes after the table: not an empty archive but a
    // damaged one, such as a product header cut short, whose zero bytes
    // read as the terminating entry. (Archives with entries may carry
    // bytes after their data; those are not looked at.)
    if (entries.empty() && reader_->Ensure(1) != 0) {
      return Stop(Message("File is corrupted", archive_,
                          "Header table is empty but data follows it."));
    }
    if (reader_->failed()) return ReadError();
    for (const EntryRecord& e : entries) {
      if (const char* reason = UnsafeNameReason(e.name)) {
        return Stop(Message("Unsafe file name in archive", e.name, reason));
      }
    }

    out_ = UnpackOutputFolder(archive_, destination);
    const std::string folder_name = LastComponent(out_);
    if (IsBlankFolderName(folder_name)) {
      return Stop(Message("Cann't create directory", out_,
                          "Archive name gives no folder name."));
    }
    // A name that the system shortens or takes for a device ("O." is "O",
    // "CON" the console) would make the output folder another item.
    if (UnsafeComponentReason(folder_name) != nullptr) {
      return Stop(Message("Cann't create directory", out_,
                          "Archive name is not a plain folder name."));
    }
    if (out_.size() > kMaxPathLength) {
      return Stop(Message("Cann't create directory", out_, "Path is too long."));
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
      return Stop(Message("Cann't create directory", out_, "Process abortred."));
    }
    for (const EntryRecord& e : entries) {
      if (!UnpackEntry(e)) return false;
      ProgressPoint(p_, done_, total_);
    }
    return all_written_;
  }

  // A link left in the old output folder: it leads outside, so nothing is
  // written while it is there.
  bool LinkKept(const std::string& link) {
    if (p_.IsFolder(link)) {
      return Stop(Message("Cann't delete directory", link, "Folder link cannot be removed."));
    }
    return Stop(Message("Cann't delete file", link, "File link cannot be removed."));
  }

  // Writes one entry's file, or reports why not. An entry whose folder cannot
  // be made is passed over (its data is read past) and the rest go on.
  // @return false when unpacking has to stop.
  bool UnpackEntry(const EntryRecord& e) {
    std::string folder = out_;
    size_t cut = e.name.rfind('\\');
    if (cut != std::string::npos) folder += "\\" + e.name.substr(0, cut);
    if (cut != std::string::npos && !p_.CreateFoldersBelow(out_, e.name.substr(0, cut))) {
      all_written_ = false;
      p_.ErrorBox(Message("Cann't create directory", folder,
                          "File is not unpacked: " + e.name));
      return SkipData(e);
    }
    bool ok = e.is_compressed() ? WriteCompressed(e) : WriteStored(e);
    if (ok) p_.SetFileStamp(Path(e), e.timestamp, bias_);
    return ok;
  }

  std::string Path(const EntryRecord& e) const { return out_ + "\\" + e.name; }

  // Creates an entry's file inside the output folder, as the file system
  // places it, or reports why not.
  std::unique_ptr<OutputFile> Create(const EntryRecord& e) {
    std::unique_ptr<OutputFile> file = p_.CreateWriteBelow(out_, e.name);
    if (!file) CreateFailed(Path(e));
    return file;
  }

  // Reports a file that could not be created. @return false.
  bool CreateFailed(const std::string& path) {
    p_.ErrorBox(Message("Cann't create file", path, "File can be opened by other process."));
    return false;
  }

  bool WriteFailed(const std::string& path) {
    return Stop(Message("Cann't write file", path, "Write error."));
  }

  // A stored entry's data ended early: a read error or a cut archive.
  // `path` is the file written from it, empty when none was.
  bool DataEnded(const EntryRecord& e, const std::string& path) {
    if (reader_->failed()) return ReadError(path);
    return Stop(Message("File is corrupted", e.name,
                        "Archive ends before the end of its data."));
  }

  // Copies a stored entry's data-size bytes straight from the reader's
  // buffer into the file, so no entry is held in memory whole.
  bool WriteStored(const EntryRecord& e) {
    const std::string path = Path(e);
    std::unique_ptr<OutputFile> file = Create(e);
    if (!file) return false;
    uint64_t left = e.data_size > 0 ? static_cast<uint64_t>(e.data_size) : 0;
    while (left > 0) {
      size_t n = reader_->Ensure(1);
      if (n == 0) break;
      size_t take = static_cast<size_t>(left < n ? left : n);
      if (!file->Write(reader_->data(), take)) return WriteFailed(path);
      reader_->Advance(take);
      left -= take;
      done_ += static_cast<int64_t>(take);
    }
    bool closed = file->Close();
    if (left > 0) return DataEnded(e, path);
    return closed || WriteFailed(path);
  }

  // Decodes a compressed entry straight into its file, a piece at a time, so
  // that no entry is held whole. The boxes come as if the entry had been
  // decoded first and written after: the checksum box, then the failure to
  // create or write the file (an output that cannot be written still has
  // its entry decoded, to the end of the entry, for the checksum verdict).
  bool WriteCompressed(const EntryRecord& e) {
    const std::string path = Path(e);
    std::unique_ptr<OutputFile> file = p_.CreateWriteBelow(out_, e.name);
    FileSink sink(file.get());
    DecodeResult r;
    if (e.original_size > 0) {
      r = DecodeEntryTo(*reader_, e.original_size, sink, this, done_);
      done_ += r.produced;
      if (r.status == DecodeStatus::kOk && !r.checksum_matches()) {
        p_.ErrorBox("CRC is not matched. File is corrupted: " + e.name +
                    "\r\nOriginal crc:\t" +
                    std::to_string(static_cast<int32_t>(r.stored_checksum)) +
                    "\r\nCurrent crc:\t" +
                    std::to_string(static_cast<int32_t>(r.computed_checksum)));
      }
    }
    if (!file) return CreateFailed(path);
    // What was decoded is written even from damaged data; the call then
    // reports the damage and stops, since the next entry cannot be found.
    if (sink.failed()) return WriteFailed(path);
    if (!file->Close()) return WriteFailed(path);
    if (r.status != DecodeStatus::kOk) {
      if (reader_->failed()) return ReadError(path);
      return Stop(Message("File is corrupted", e.name, DescribeDecodeStatus(r.status)));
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
    return Stop(Message("File is corrupted", e.name, DescribeDecodeStatus(r.status)));
  }

  void OnProgressPoint(int64_t bytes_done) override {
    ProgressPoint(p_, bytes_done, total_);
  }

  Platform& p_;
  std::string archive_;
  std::string out_;
  ByteReader* reader_ = nullptr;
  int32_t bias_ = 0;
  int64_t total_ = 0;
  int64_t done_ = 0;
  bool all_written_ = true;
};

}  // namespace

bool UnpackArchive(Platform& platform, const char* archive,
                   const char* destination) {
  return Unpacker(platform).Run(archive, destination);
}

}  // namespace pbo
