// The tool's reading of the library's error boxes, built from the library's
// own message table: every head the library writes gets the tool's phrase
// and the right kind of subject, and notes and checksums survive the trip.
#include <gtest/gtest.h>

#include <string>

#include "library_messages.h"
#include "workflow/messages.h"

namespace pbo_tool {
namespace {

std::string Same(const std::string& path) { return path; }

TEST(LibraryMessages, EveryHeadOfTheLibraryReadsAsOneLineInTheToolsWords) {
  // Every head has its row, and only one.
  for (int i = 0; i < pbo::kMessageHeadCount; ++i) {
    const pbo::MessageHead head = static_cast<pbo::MessageHead>(i);
    ASSERT_NE(std::string(pbo::HeadText(head)), "") << "head " << i;
    EXPECT_EQ(pbo::FindMessageHead(pbo::HeadText(head))->head, head) << "head " << i;
  }
  for (const pbo::MessageHeadText& row : pbo::kMessageHeads) {
    SCOPED_TRACE(row.text);
    const std::string text = pbo::ErrorText(row.head, "C:\\w\\a.txt", pbo::cause::kReadError);
    const LibraryMessage message = ParseLibraryMessage(text);
    EXPECT_EQ(message.head, row.text);
    EXPECT_EQ(message.subject, "C:\\w\\a.txt");
    EXPECT_EQ(message.subject_is_entry, row.names_entry);
    const std::string line = DescribeLibraryMessage(message, "O.pbo", "", Same);
    // The library's wording never reaches the user: the tool has a phrase.
    EXPECT_EQ(line.find(row.text), std::string::npos) << line;
    EXPECT_NE(line.find(": read error"), std::string::npos) << line;
    EXPECT_EQ(line.rfind(row.names_entry ? "O.pbo: C:\\w\\a.txt: " : "C:\\w\\a.txt: ", 0), 0u)
        << line;
  }
}

TEST(LibraryMessages, NotesAbortAndChecksumBoxesAreRead) {
  struct Case {
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      // A note whose path is on the next line is joined to it again.
      {pbo::ErrorText(pbo::MessageHead::kCannotWriteFile, "C:\\w\\O.pbo", pbo::cause::kWriteError) +
           "\r\n" + pbo::note::kPreviousArchiveKept + "\r\nC:\\w\\O.pbo.bak",
       "C:\\w\\O.pbo: cannot write file: write error; previous archive is kept as: "
       "C:\\w\\O.pbo.bak"},
      // "Process abortred." is no reason worth telling.
      {pbo::ErrorText(pbo::MessageHead::kFileMissing, "C:\\w\\O.pbo", pbo::cause::kAborted),
       "C:\\w\\O.pbo: no such file"},
      // Sums written as signed decimals come back unsigned.
      {pbo::ChecksumMismatchBox("Data\\a.paa", 0xFFFFFFFFu, 294),
       "O.pbo: Data\\a.paa: checksum mismatch (stored 4294967295, computed 294)"},
      // A text of no known shape is passed on whole.
      {"Something else", "O.pbo: Something else"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DescribeLibraryMessage(ParseLibraryMessage(c.text), "O.pbo", "", Same), c.line);
  }
}

}  // namespace
}  // namespace pbo_tool
