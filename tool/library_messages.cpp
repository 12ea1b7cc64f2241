#include "library_messages.h"

#include <cstdlib>

namespace pbo_tool {
namespace {

constexpr char kChecksumHead[] = "CRC is not matched. File is corrupted: ";

struct Phrase {
  const char* head;
  const char* text;
  bool names_entry;
};

// What the tool says for each of the library's heads.
constexpr Phrase kPhrases[] = {
    {"Directory does not exists", "no such folder", false},
    {"File does not exists", "no such file", false},
    {"Cann't create file", "cannot create file", false},
    {"Cann't create backup file", "cannot make the backup", false},
    {"Cann't open file", "cannot open file", false},
    {"Cann't read file", "cannot read file", false},
    {"Cann't write file", "cannot write file", false},
    {"Cann't pack file", "cannot pack file", false},
    {"Cann't read directory", "cannot read folder", false},
    {"Cann't create directory", "cannot create folder", false},
    {"Cann't delete directory", "cannot delete folder", false},
    {"Unsafe file name in archive", "unsafe entry name", true},
    {"File is corrupted", "damaged entry", true},
};

const Phrase* FindPhrase(const std::string& head) {
  for (const Phrase& phrase : kPhrases) {
    if (head == phrase.head) return &phrase;
  }
  return nullptr;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

// The number after the tab of "Original crc:\t-123", as the unsigned sum.
uint32_t SumAfterTab(const std::string& line) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return 0;
  return static_cast<uint32_t>(std::strtoll(line.c_str() + tab + 1, nullptr, 10));
}

}  // namespace

std::string AsPhrase(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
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
  if (lines[0].compare(0, sizeof kChecksumHead - 1, kChecksumHead) == 0) {
    message.checksum_mismatch = true;
    message.subject = lines[0].substr(sizeof kChecksumHead - 1);
    message.subject_is_entry = true;
    if (lines.size() >= 3) {
      message.stored_checksum = SumAfterTab(lines[1]);
      message.computed_checksum = SumAfterTab(lines[2]);
    }
    return message;
  }
  const std::string& first = lines[0];
  if (lines.size() < 3 || first.size() < 2 ||
      first.compare(first.size() - 2, 2, ": ") != 0) {
    message.cause = text;
    return message;
  }
  message.head = first.substr(0, first.size() - 2);
  message.subject = lines[1];
  message.cause = lines[2];
  if (const Phrase* phrase = FindPhrase(message.head)) {
    message.subject_is_entry = phrase->names_entry;
  }
  for (size_t i = 3; i < lines.size(); ++i) {
    std::string note = lines[i];
    // "Previous archive is kept as: " with the path on the next line.
    if (note.size() >= 2 && note.compare(note.size() - 2, 2, ": ") == 0 &&
        i + 1 < lines.size()) {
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
  const Phrase* phrase = FindPhrase(message.head);
  std::string line = message.subject_is_entry
                         ? archive + ": " + message.subject
                         : display(message.subject);
  line += ": ";
  line += phrase != nullptr ? phrase->text : message.head;
  std::string reason = system_text;
  if (reason.empty() && message.cause != "Process abortred.") {
    reason = AsPhrase(message.cause);
  }
  if (!reason.empty()) line += ": " + reason;
  for (const std::string& note : message.notes) {
    // A note ends with a path: "Previous archive is kept as: C:\w\O.pbo.bak".
    const size_t colon = note.find(": ");
    line += "; ";
    line += colon == std::string::npos
                ? AsPhrase(note)
                : AsPhrase(note.substr(0, colon)) + ": " + display(note.substr(colon + 2));
  }
  return line;
}

}  // namespace pbo_tool
