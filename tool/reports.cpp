/*
 * Turns the library's error texts and the tool's own errors into terminal lines, counting every
 * error and each checksum mismatch.
 */
#include "reports.h"

#include "library_messages.h"
#include "paths.h"

namespace pbo_tool {

void Reports::LibraryBox(const std::string& text) {
  const LibraryMessage message = ParseLibraryMessage(text);
  if (message.checksum_mismatch) ++checksum_mismatches_;
  std::string system_text;
  // Only a subject that is not an entry, with a non-empty head, gets the system's failure words.
  if (!message.subject_is_entry && !message.head.empty()) {
    system_text = FailureText(message.subject);
  }
  Error(DescribeLibraryMessage(message, archive_, system_text, &DisplayPath));
}

void Reports::Error(const std::string& text) {
  ++errors_;
  terminal_.Error(text);
}

}  // namespace pbo_tool
