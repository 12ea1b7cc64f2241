// pbo list: the header table, as text or as JSON. Only the head of the
// archive is read; offsets follow from the data sizes.
#include <cinttypes>
#include <cstdio>

#include "archive_read.h"
#include "commands.h"
#include "dates.h"
#include "json.h"
#include "paths.h"

namespace pbo_tool {
namespace {

const char* MethodName(const pbo::EntryRecord& e) {
  return e.is_compressed() ? "compressed" : "stored";
}

// Offsets start at the data start and grow by each entry's HeaderExtent. With data_start 100 and a
// first extent of 40, the second entry gets offset 140.
std::string JsonList(const ArchiveHead& head) {
  // An empty table prints as "[]" on one line instead of an empty bracket pair over two lines.
  if (head.entries.empty()) return "[]\n";
  std::string text = "[\n";
  uint64_t offset = head.data_start;
  for (size_t i = 0; i < head.entries.size(); ++i) {
    const pbo::EntryRecord& e = head.entries[i];
    text += "  {\"name\": ";
    AppendJsonString(&text, e.name);
    text += std::string(", \"method\": \"") + MethodName(e) + "\"";
    text += ", \"original_size\": " + std::to_string(e.original_size);
    text += ", \"data_size\": " + std::to_string(e.data_size);
    text += ", \"timestamp\": " + std::to_string(e.timestamp);
    text += ", \"offset\": " + std::to_string(offset);
    // Every object but the last ends with a comma, since JSON allows no trailing comma.
    text += i + 1 < head.entries.size() ? "},\n" : "}\n";
    offset += HeaderExtent(e);
  }
  return text + "]\n";
}

std::string TextList(const ArchiveHead& head) {
  std::string text;
  for (const pbo::EntryRecord& e : head.entries) {
    char fields[96];
    // Method is left-aligned in 10 columns, and both sizes are right-aligned in 11 before the
    // stamp. The name is appended outside the 96-byte buffer, so a long name is never cut.
    std::snprintf(fields, sizeof fields, "%-10s %11" PRId32 " %11" PRId32 "  %s  ",
                  MethodName(e), e.original_size, e.data_size,
                  FormatStamp(e.timestamp).c_str());
    text += fields + e.name + "\n";
  }
  return text;
}

}  // namespace

int RunList(Context& c) {
  std::string path;
  // operands[0] is read without a check, which relies on the parser having enforced the command's
  // operand count.
  if (!OperandPath(c, c.args.operands[0], &path)) return 1;
  c.reports.set_archive(DisplayPath(path));
  std::unique_ptr<pbo::InputFile> file = OpenArchive(c, path);
  if (!file) return 1;
  pbo::ByteReader reader(*file);
  ArchiveHead head;
  if (!ReadArchiveHead(reader, &head)) {
    // reader.failed() tells a read failure apart from a table that ends early.
    c.reports.Error(DisplayPath(path) +
                    (reader.failed() ? ": cannot read file"
                                     : ": header table ends before its last entry"));
    return 1;
  }
  const std::string text = c.args.json ? JsonList(head) : TextList(head);
  if (std::fwrite(text.data(), 1, text.size(), c.out) != text.size()) {
    return OutputFailed(c);
  }
  return 0;
}

}  // namespace pbo_tool
