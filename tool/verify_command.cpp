// pbo verify: reads the whole archive once and lists every problem it
// finds, each with the entry it concerns.
//
// With more than one thread, compressed entries are decoded on a pool: each
// entry's data is taken by its data size and decoded from memory. Where an
// entry's decoding does not end exactly at the end of that data (a wrong
// data size, damaged data), what follows cannot be trusted: the work done
// past it is dropped and the check goes on from that entry's start on one
// thread, as the library reads, so the problems are the same either way.
#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>

#include "archive_read.h"
#include "commands.h"
#include "library_messages.h"
#include "paths.h"
#include "thread_pool.h"
#include "workflow/names.h"

namespace pbo_tool {
namespace {

// "1 entry", "2 entries".
std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An entry's data read ahead, in memory that is not cleared first (it is
// overwritten at once) and serves one entry after another.
struct RawData {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  size_t capacity = 0;
};

// Reads up to `want` bytes into `raw`: room for them at once up to 64 MiB,
// piece by piece beyond, so that a forged data size costs no more.
void ReadRaw(pbo::ByteReader& in, uint64_t want, RawData* raw) {
  constexpr size_t kAtOnce = size_t{64} << 20;
  raw->size = 0;
  while (raw->size < want) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(want - raw->size, kAtOnce));
    if (raw->capacity < raw->size + piece) {
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[raw->size + piece]);
      if (raw->size != 0) std::memcpy(bigger.get(), raw->bytes.get(), raw->size);
      raw->bytes = std::move(bigger);
      raw->capacity = raw->size + piece;
    }
    const size_t got = in.Read(raw->bytes.get() + raw->size, piece);
    raw->size += got;
    if (got < piece) break;
  }
}

// A compressed entry decoded from its data taken by its data size.
struct Decoded {
  EntryData data;
  bool exact = false;  // decoded cleanly, ending where the data size says
  RawData raw;         // the data, handed back for the next entry
};

Decoded DecodeFromMemory(RawData raw, const pbo::EntryRecord& e) {
  pbo::ByteReader reader(raw.bytes.get(), raw.size);
  Decoded d;
  d.data = ReadEntryData(reader, e, nullptr);
  d.exact = d.data.complete && d.data.consumed == raw.size && e.data_size >= 0 &&
            raw.size == static_cast<uint64_t>(e.data_size);
  d.raw = std::move(raw);
  return d;
}

class Verifier {
 public:
  explicit Verifier(Context& c) : c_(c) {}

  int Run() {
    std::string path;
    if (!OperandPath(c_, c_.args.operands[0], &path)) return 1;
    path_ = path;
    archive_ = DisplayPath(path);
    std::unique_ptr<pbo::InputFile> file = OpenArchive(c_, path);
    if (!file) return 1;
    size_ = static_cast<int64_t>(file->size());
    pbo::ByteReader reader(*file, size_t{1} << 20);
    if (!ReadArchiveHead(reader, &head_)) {
      Problem(reader.failed() ? "cannot read file" : "header table ends before its last entry");
      return Failed();
    }
    for (const pbo::EntryRecord& e : head_.entries) {
      if (const char* reason = pbo::UnsafeNameReason(e.name)) {
        Problem(e.name + ": unsafe entry name: " + AsPhrase(reason));
      }
    }
    const bool whole = c_.threads > 1 ? CheckOnPool(reader) : CheckFrom(reader, 0);
    if (whole) CheckTheEnd(reader);
    if (problems_ > 0) return Failed();
    c_.reports.ClearProgress();
    const std::string summary = archive_ + ": ok, " + Count(head_.entries.size(), "entry", "entries") +
                                " (" + std::to_string(compressed_) + " compressed), " +
                                std::to_string(content_) + " bytes of content\n";
    if (std::fwrite(summary.data(), 1, summary.size(), c_.out) != summary.size()) {
      return OutputFailed(c_);
    }
    return 0;
  }

 private:
  void Problem(const std::string& text) {
    ++problems_;
    c_.reports.Error(archive_ + ": " + text);
  }

  int Failed() {
    c_.reports.Error(archive_ + ": " + Count(static_cast<uint64_t>(problems_), "problem", "problems"));
    return 1;
  }

  // The problems of entry i as its data was read (`data`); the reader is
  // past it. @return false when the entries after it cannot be found.
  bool Judge(const pbo::EntryRecord& e, const EntryData& data, bool read_error) {
    if (read_error) {
      Problem("cannot read file");
      return false;
    }
    if (!data.complete) {
      Problem(e.name + ": damaged entry: " +
              (e.is_compressed() ? AsPhrase(pbo::DescribeDecodeStatus(data.decode.status))
                                 : "archive ends before the end of its data"));
      return false;
    }
    if (e.is_compressed()) {
      ++compressed_;
      if (e.original_size < 0) Problem(e.name + ": original size is negative");
      if (e.original_size > 0 && !data.decode.checksum_matches()) {
        Problem(e.name + ": " + ChecksumMismatchText(data.decode.stored_checksum,
                                                     data.decode.computed_checksum));
      }
      if (e.data_size < 0 || static_cast<uint64_t>(e.data_size) != data.consumed) {
        Problem(e.name + ": data size says " + std::to_string(e.data_size) +
                " bytes, the data takes " + std::to_string(data.consumed));
      }
      if (e.original_size > 0) content_ += static_cast<uint64_t>(e.original_size);
    } else {
      if (e.data_size < 0) Problem(e.name + ": data size is negative");
      content_ += data.consumed;
    }
    return true;
  }

  // Reports what could not be checked after entry i stopped the walk.
  void Unchecked(size_t i) {
    if (i + 1 < head_.entries.size()) {
      Problem(Count(head_.entries.size() - i - 1, "entry", "entries") + " after it not checked");
    }
  }

  // Checks the entries from the i-th on, on this thread, the reader at the
  // i-th entry's data. @return true when every entry was read.
  bool CheckFrom(pbo::ByteReader& reader, size_t first) {
    for (size_t i = first; i < head_.entries.size(); ++i) {
      c_.reports.Progress(static_cast<int64_t>(reader.position()), size_);
      const pbo::EntryRecord& e = head_.entries[i];
      const EntryData data = ReadEntryData(reader, e, nullptr);
      if (!Judge(e, data, reader.failed())) {
        Unchecked(i);
        return false;
      }
    }
    return true;
  }

  struct Job {
    size_t index = 0;
    uint64_t start = 0;     // where the entry's data starts in the archive
    uint64_t raw_size = 0;  // bytes taken for it
    bool decoded = false;   // a compressed entry decoded on the pool
    std::future<Decoded> decoding;
    EntryData read;         // otherwise: what reading it gave
    bool read_error = false;
  };

  // Compressed entries decoded on the pool, their data read ahead (one
  // entry more than there are threads, more while they are small); the
  // results judged in header order.
  bool CheckOnPool(pbo::ByteReader& reader) {
    ThreadPool pool(c_.threads);
    for (const pbo::EntryRecord& e : head_.entries) {
      if (e.is_compressed()) largest_ = std::max<size_t>(largest_, HeaderExtent(e));
    }
    largest_ = std::min<size_t>(largest_, size_t{64} << 20);
    const uint64_t small = uint64_t{4} << 20;
    const uint64_t large = uint64_t{1} << 30;
    std::deque<Job> jobs;
    uint64_t ahead = 0;
    size_t next = 0;
    const size_t n = head_.entries.size();
    while (next < n || !jobs.empty()) {
      while (next < n && (jobs.empty() || ahead < small ||
                          (jobs.size() <= c_.threads && ahead < large))) {
        jobs.push_back(Issue(pool, reader, next++));
        ahead += jobs.back().raw_size;
      }
      Job job = std::move(jobs.front());
      jobs.pop_front();
      ahead -= job.raw_size;
      const pbo::EntryRecord& e = head_.entries[job.index];
      if (job.decoded) {
        Decoded d = job.decoding.get();
        spare_.push_back(std::move(d.raw));
        if (!d.exact) {
          // The data past this entry's start is not where the sizes say.
          for (Job& dropped : jobs) {
            if (dropped.decoded) dropped.decoding.wait();
          }
          return CheckAgainFrom(job.index, job.start);
        }
        Judge(e, d.data, false);
      } else if (!Judge(e, job.read, job.read_error)) {
        for (Job& dropped : jobs) {
          if (dropped.decoded) dropped.decoding.wait();
        }
        Unchecked(job.index);
        return false;
      }
      c_.reports.Progress(static_cast<int64_t>(job.start + job.raw_size), size_);
    }
    return true;
  }

  // Takes entry i's data from the reader: a compressed entry with content
  // by its data size, decoded on the pool; any other read at once.
  Job Issue(ThreadPool& pool, pbo::ByteReader& reader, size_t i) {
    const pbo::EntryRecord& e = head_.entries[i];
    Job job;
    job.index = i;
    job.start = reader.position();
    if (e.is_compressed() && e.original_size > 0) {
      // A buffer of an entry judged already, so its memory is mapped once.
      RawData raw;
      if (!spare_.empty()) {
        raw = std::move(spare_.back());
        spare_.pop_back();
      } else {
        // Room for the largest entry at once, so the buffer is made once.
        raw.capacity = largest_;
        raw.bytes.reset(new uint8_t[largest_]);
      }
      ReadRaw(reader, HeaderExtent(e), &raw);
      job.raw_size = raw.size;
      job.decoded = true;
      job.decoding = pool.Run([raw = std::move(raw), e]() mutable {
        return DecodeFromMemory(std::move(raw), e);
      });
    } else {
      job.read = ReadEntryData(reader, e, nullptr);
      job.read_error = reader.failed();
      job.raw_size = job.read.consumed;
    }
    return job;
  }

  // The check from entry i on, on this thread, from the archive opened
  // again at that entry's start (the read-ahead past it is not usable).
  bool CheckAgainFrom(size_t i, uint64_t start) {
    std::unique_ptr<pbo::InputFile> file = OpenArchive(c_, path_);
    if (!file) {
      ++problems_;
      return false;
    }
    pbo::ByteReader reader(*file, size_t{1} << 20);
    if (reader.Skip(start) != start || reader.failed()) {
      Problem("cannot read file");
      return false;
    }
    if (!CheckFrom(reader, i)) return false;
    CheckTheEnd(reader);
    return false;  // the end is checked; the caller's reader is not at it
  }

  void CheckTheEnd(pbo::ByteReader& reader) {
    const uint64_t after = reader.Skip(UINT64_MAX);
    c_.reports.Progress(static_cast<int64_t>(reader.position()), size_);
    if (reader.failed()) {
      Problem("cannot read file");
    } else if (after > 0) {
      Problem(Count(after, "byte", "bytes") + " after the last entry's data");
    }
  }

  Context& c_;
  std::string path_;
  std::string archive_;
  int64_t size_ = 0;
  ArchiveHead head_;
  std::vector<RawData> spare_;  // buffers for entries' data
  size_t largest_ = 0;          // the largest data size to read ahead
  int problems_ = 0;
  size_t compressed_ = 0;
  uint64_t content_ = 0;
};

}  // namespace

int RunVerify(Context& c) { return Verifier(c).Run(); }

}  // namespace pbo_tool
