// The library's error-box texts read back into their parts, so that the
// tool can tell each as one line.
//
// The library writes two shapes: "<head>: \r\n<subject>\r\n<cause>", where
// further lines may follow ("<note>: \r\n<path>" or "<note>: <path>"), and
// the decoder's "CRC is not matched. File is corrupted: <entry>\r\n
// Original crc:\t<stored>\r\nCurrent crc:\t<computed>" with both sums as
// signed decimals. The texts are the library's own table
// (workflow/messages.h); the tool adds its phrase for each head.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pbo_tool {

struct LibraryMessage {
  bool checksum_mismatch = false;
  std::string head;     // "Cann't create file"; empty for a text of no known shape
  std::string subject;  // the path or entry name the message is about
  bool subject_is_entry = false;  // an entry name rather than a file path
  std::string cause;    // "File can be opened by other process."
  std::vector<std::string> notes;  // further lines, a split note joined again
  uint32_t stored_checksum = 0;
  uint32_t computed_checksum = 0;
};

// @return the parts of `text`; a text of neither shape comes back whole as
//         the cause, with an empty head.
LibraryMessage ParseLibraryMessage(const std::string& text);

// One line for the user, without the "pbo: " prefix:
// "<subject>: <what happened>: <reason>[; <note>]...", where an entry's
// subject is "<archive>: <entry>" and the reason is `system_text` when given
// (the system's own words for the failure), otherwise the library's cause.
// Paths are shown by `display`.
std::string DescribeLibraryMessage(const LibraryMessage& message,
                                   const std::string& archive,
                                   const std::string& system_text,
                                   std::string (*display)(const std::string&));

// A sentence of the library ("File size has changed.") as a phrase within
// a line ("file size has changed"): no final period, no capital first
// letter unless it starts an acronym.
std::string AsPhrase(std::string sentence);

// "checksum mismatch (stored 295, computed 294)", both sums unsigned.
std::string ChecksumMismatchText(uint32_t stored, uint32_t computed);

}  // namespace pbo_tool
