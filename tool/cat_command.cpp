// pbo cat: one entry's content to standard output. The entries before it
// are read past as the library reads them (compressed ones decoded, since
// only decoding finds their end).
#include <cstdio>

#include "archive_read.h"
#include "commands.h"
#include "library_messages.h"
#include "paths.h"
#include "workflow/names.h"

namespace pbo_tool {
namespace {

// The entry ENTRY names: the last of that exact name (the one an unpack
// leaves on disk), else the last that matches without regard to ASCII case,
// as Windows finds files. @return its index, or entries.size() for none.
size_t FindEntry(const std::vector<pbo::EntryRecord>& entries,
                 const std::string& name) {
  size_t found = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) found = i;
  }
  if (found != entries.size()) return found;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (pbo::SameName(entries[i].name, name)) found = i;
  }
  return found;
}

}  // namespace

int RunCat(Context& c) {
  std::string path;
  if (!OperandPath(c, c.args.operands[0], &path)) return 1;
  const std::string archive = DisplayPath(path);
  std::string name = c.args.operands[1];
  for (char& ch : name) {
    if (ch == '/') ch = '\\';
  }
  std::unique_ptr<pbo::InputFile> file = OpenArchive(c, path);
  if (!file) return 1;
  pbo::ByteReader reader(*file, size_t{1} << 20);
  ArchiveHead head;
  if (!ReadArchiveHead(reader, &head)) {
    c.reports.Error(archive + (reader.failed() ? ": cannot read file"
                                               : ": header table ends before its last entry"));
    return 1;
  }
  const size_t target = FindEntry(head.entries, name);
  if (target == head.entries.size()) {
    c.reports.Error(archive + ": no entry '" + c.args.operands[1] + "'");
    return 1;
  }
  auto damaged = [&](const pbo::EntryRecord& e, const EntryData& data) {
    if (reader.failed()) {
      c.reports.Error(archive + ": cannot read file");
    } else if (e.is_compressed()) {
      c.reports.Error(archive + ": " + e.name + ": damaged entry: " +
                      AsPhrase(pbo::DescribeDecodeStatus(data.decode.status)));
    } else {
      c.reports.Error(archive + ": " + e.name +
                      ": damaged entry: archive ends before the end of its data");
    }
    return 1;
  };
  for (size_t i = 0; i < target; ++i) {
    const EntryData data = ReadEntryData(reader, head.entries[i], nullptr);
    if (!data.complete) return damaged(head.entries[i], data);
  }
  const pbo::EntryRecord& e = head.entries[target];
  if (!e.is_compressed()) {
    // Straight from the reader's buffer: a large entry is never held whole.
    uint64_t left = HeaderExtent(e);
    while (left > 0) {
      const size_t n = reader.Ensure(1);
      if (n == 0) break;
      const size_t take = static_cast<size_t>(left < n ? left : n);
      if (std::fwrite(reader.data(), 1, take, c.out) != take) return OutputFailed(c);
      reader.Advance(take);
      left -= take;
    }
    if (left > 0) return damaged(e, EntryData());
    return 0;
  }
  std::vector<uint8_t> content;
  const EntryData data = ReadEntryData(reader, e, &content);
  if (!data.complete) return damaged(e, data);
  if (!content.empty() &&
      std::fwrite(content.data(), 1, content.size(), c.out) != content.size()) {
    return OutputFailed(c);
  }
  if (e.original_size > 0 && !data.decode.checksum_matches()) {
    std::fflush(c.out);
    c.reports.Error(archive + ": " + e.name + ": " +
                    ChecksumMismatchText(data.decode.stored_checksum,
                                         data.decode.computed_checksum));
    return 1;
  }
  return 0;
}

}  // namespace pbo_tool
