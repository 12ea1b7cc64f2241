// pbo verify: reads the whole archive once and lists every problem it
// finds, each with the entry it concerns.
#include <cstdio>

#include "archive_read.h"
#include "commands.h"
#include "library_messages.h"
#include "paths.h"
#include "workflow/names.h"

namespace pbo_tool {
namespace {

// "1 entry", "2 entries".
std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int RunVerify(Context& c) {
  std::string path;
  if (!OperandPath(c, c.args.operands[0], &path)) return 1;
  const std::string archive = DisplayPath(path);
  std::unique_ptr<pbo::InputFile> file = OpenArchive(c, path);
  if (!file) return 1;
  pbo::ByteReader reader(*file, size_t{1} << 20);
  const int64_t size = static_cast<int64_t>(file->size());
  int problems = 0;
  auto problem = [&](const std::string& text) {
    ++problems;
    c.reports.Error(archive + ": " + text);
  };

  ArchiveHead head;
  if (!ReadArchiveHead(reader, &head)) {
    problem(reader.failed() ? "cannot read file"
                            : "header table ends before its last entry");
  } else {
    for (const pbo::EntryRecord& e : head.entries) {
      if (const char* reason = pbo::UnsafeNameReason(e.name)) {
        problem(e.name + ": unsafe entry name: " + AsPhrase(reason));
      }
    }
    size_t compressed = 0;
    uint64_t content = 0;
    size_t checked = 0;
    for (; checked < head.entries.size(); ++checked) {
      const pbo::EntryRecord& e = head.entries[checked];
      const std::string& name = e.name;
      c.reports.Progress(static_cast<int64_t>(reader.position()), size);
      const EntryData data = ReadEntryData(reader, e, nullptr);
      if (reader.failed()) {
        problem("cannot read file");
        break;
      }
      if (!data.complete) {
        problem(name + ": damaged entry: " +
                (e.is_compressed() ? AsPhrase(pbo::DescribeDecodeStatus(data.decode.status))
                                   : "archive ends before the end of its data"));
        break;
      }
      if (e.is_compressed()) {
        ++compressed;
        if (e.original_size < 0) problem(name + ": original size is negative");
        if (e.original_size > 0 && !data.decode.checksum_matches()) {
          problem(name + ": " + ChecksumMismatchText(data.decode.stored_checksum,
                                                     data.decode.computed_checksum));
        }
        if (static_cast<uint64_t>(e.data_size) != data.consumed || e.data_size < 0) {
          problem(name + ": data size says " + std::to_string(e.data_size) +
                  " bytes, the data takes " + std::to_string(data.consumed));
        }
        content += e.original_size > 0 ? static_cast<uint64_t>(e.original_size) : 0;
      } else {
        if (e.data_size < 0) problem(name + ": data size is negative");
        content += data.consumed;
      }
    }
    if (checked == head.entries.size()) {
      const uint64_t after = reader.Skip(UINT64_MAX);
      c.reports.Progress(static_cast<int64_t>(reader.position()), size);
      if (reader.failed()) {
        problem("cannot read file");
      } else if (after > 0) {
        problem(Count(after, "byte", "bytes") + " after the last entry's data");
      }
    } else if (checked + 1 < head.entries.size()) {
      problem(Count(head.entries.size() - checked - 1, "entry", "entries") +
              " after it not checked");
    }
    if (problems == 0) {
      c.reports.ClearProgress();
      const std::string summary =
          archive + ": ok, " + std::to_string(head.entries.size()) + " entries (" +
          std::to_string(compressed) + " compressed), " + std::to_string(content) +
          " bytes of content\n";
      if (std::fwrite(summary.data(), 1, summary.size(), c.out) != summary.size()) {
        return OutputFailed(c);
      }
      return 0;
    }
  }
  c.reports.Error(archive + ": " + Count(static_cast<uint64_t>(problems), "problem", "problems"));
  return 1;
}

}  // namespace pbo_tool
