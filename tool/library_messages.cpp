/*
 * Splits the library's message texts at CRLF into head, subject, cause and notes, or recognises
 * the checksum text, and rebuilds them as one line. ParseLibraryMessage fills a LibraryMessage
 * that DescribeLibraryMessage then renders. A known head is replaced by the tool's phrase from
 * kPhrases, and the cause is replaced by the caller's system text when that is given.
 */
#include "library_messages.h"

#include <cstdlib>

#include "workflow/messages.h"

namespace pbo_tool {
namespace {

using pbo::MessageHead;

// What the tool says for each of the library's heads.
struct Phrase {
  MessageHead head;
  const char* text;
};

constexpr Phrase kPhrases[] = {
    {MessageHead::kFolderMissing, "no such folder"},
    {MessageHead::kFileMissing, "no such file"},
    {MessageHead::kCannotCreateFile, "cannot create file"},
    {MessageHead::kCannotCreateBackup, "cannot make the backup"},
    {MessageHead::kCannotOpenFile, "cannot open file"},
    {MessageHead::kCannotReadFile, "cannot read file"},
    {MessageHead::kCannotWriteFile, "cannot write file"},
    {MessageHead::kCannotPackFile, "cannot pack file"},
    {MessageHead::kCannotOpenFolder, "cannot open folder"},
    {MessageHead::kCannotReadFolder, "cannot read folder"},
    {MessageHead::kCannotCreateFolder, "cannot create folder"},
    {MessageHead::kCannotDeleteFolder, "cannot delete folder"},
    {MessageHead::kCannotDeleteFile, "cannot delete file"},
    {MessageHead::kUnsafeName, "unsafe entry name"},
    {MessageHead::kCorrupted, "damaged entry"},
};
// A head added in the library without a row here changes the count and breaks the build.
static_assert(sizeof kPhrases / sizeof kPhrases[0] == pbo::kMessageHeadCount,
              "a phrase for every head of the library");

// @return the tool's phrase for the library's head `head`, or nullptr for a
//         head the library does not write.
const char* PhraseFor(const std::string& head) {
  // The text is first matched against the library's table to get its enum head. An unknown text,
  // or a head with no row, gives null, and the caller then shows the library's head itself.
  const pbo::MessageHeadText* row = pbo::FindMessageHead(head);
  if (row == nullptr) return nullptr;
  for (const Phrase& phrase : kPhrases) {
    if (phrase.head == row->head) return phrase.text;
  }
  return nullptr;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    // With no CRLF, end is npos and substr takes the rest, so there is always at least one line.
    // "a\r\n" gives "a" and a final empty line.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

// The number after the tab of "Original crc:\t-123", as the unsigned sum.
uint32_t SumAfterTab(const std::string& line) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return 0;
  // strtoll reads the signed decimal and the cast wraps it: -123 becomes 4294967173. A line with
  // no tab gives 0.
  return static_cast<uint32_t>(std::strtoll(line.c_str() + tab + 1, nullptr, 10));
}

}  // namespace

std::string AsPhrase(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    // A second capital marks an acronym, so "CRC is not matched." keeps its "C", while "File size
    // has changed." becomes "file size has changed".
    const bool acronym = text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z';
    if (!acronym) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string ChecksumMismatchText(uint32_t stored, uint32_t computed) {
  return "checksum mismatch (stored " + std::to_string(stored) + ", computed " +
         std::to_string(computed) + ")";
}

LibraryMessage ParseLibraryMessage(const std::string& text) {
  LibraryMessage message;
  const std::vector<std::string> lines = SplitLines(text);
  constexpr size_t kChecksumHeadSize = sizeof pbo::kChecksumMismatchHead - 1;
  // lines[0] always exists, as SplitLines returns at least one line. The comparison covers only
  // the head's length, so the rest of the first line is the entry name.
  if (lines[0].compare(0, kChecksumHeadSize, pbo::kChecksumMismatchHead) == 0) {
    message.checksum_mismatch = true;
    message.subject = lines[0].substr(kChecksumHeadSize);
    message.subject_is_entry = true;
    // Without both sum lines, the sums stay 0.
    if (lines.size() >= 3) {
      message.stored_checksum = SumAfterTab(lines[1]);
      message.computed_checksum = SumAfterTab(lines[2]);
    }
    return message;
  }
  const std::string& first = lines[0];
  // Fewer than three lines, or a first line that does not end in ": ", is no known shape. The
  // whole text becomes the cause with an empty head, and DescribeLibraryMessage then shows the
  // archive followed by that cause.
  if (lines.size() < 3 || first.size() < 2 ||
      first.compare(first.size() - 2, 2, ": ") != 0) {
    message.cause = text;
    return message;
  }
  message.head = first.substr(0, first.size() - 2);
  message.subject = lines[1];
  message.cause = lines[2];
  if (const pbo::MessageHeadText* row = pbo::FindMessageHead(message.head)) {
    // An unknown head leaves subject_is_entry false, so the subject is shown as a path.
    message.subject_is_entry = row->names_entry;
  }
  for (size_t i = 3; i < lines.size(); ++i) {
    std::string note = lines[i];
    // "Previous archive is kept as: " with the path on the next line.
    if (note.size() >= 2 && note.compare(note.size() - 2, 2, ": ") == 0 &&
        i + 1 < lines.size()) {
      // The ++i takes the path line, so it is not read again as a note of its own.
      note += lines[++i];
    }
    message.notes.push_back(note);
  }
  return message;
}

std::string DescribeLibraryMessage(const LibraryMessage& message,
                                   const std::string& archive,
                                   const std::string& system_text,
                                   std::string (*display)(const std::string&)) {
  if (message.checksum_mismatch) {
    return archive + ": " + message.subject + ": " +
           ChecksumMismatchText(message.stored_checksum, message.computed_checksum);
  }
  if (message.head.empty()) return archive + ": " + message.cause;
  const char* phrase = PhraseFor(message.head);
  std::string line = message.subject_is_entry
                         ? archive + ": " + message.subject
                         : display(message.subject);
  line += ": ";
  // A head the tool has no phrase for is printed as the library wrote it.
  line += phrase != nullptr ? phrase : message.head;
  std::string reason = system_text;
  // The system's words take precedence over the library's cause. An aborted cause with no system
  // text gives no reason, so the line ends after the phrase.
  if (reason.empty() && message.cause != pbo::cause::kAborted) {
    reason = AsPhrase(message.cause);
  }
  if (!reason.empty()) line += ": " + reason;
  for (const std::string& note : message.notes) {
    // A note ends with a path: "Previous archive is kept as: C:\w\O.pbo.bak".
    const size_t colon = note.find(": ");
    line += "; ";
    // Only the part after the first ": " goes through display, so the note's label is lowered
    // while the path is left to display.
    line += colon == std::string::npos
                ? AsPhrase(note)
                : AsPhrase(note.substr(0, colon)) + ": " + display(note.substr(colon + 2));
  }
  return line;
}

}  // namespace pbo_tool
