// The texts of the library's error boxes, in one table: the workflows write
// them and the command-line tool reads them back into their parts.
//
// Most boxes have the shape "<head>: \r\n<subject>\r\n<cause>", where the
// subject is a path or an entry name; notes may follow on further lines.
// The spellings "Cann't", "does not exists" and "abortred" are the texts the
// library has always shown, which callers and players match on: they are
// kept exactly as they stand, on purpose.
#pragma once
#include <cstdint>
#include <string>

namespace pbo {

// The first line of a box, before ": ".
enum class MessageHead {
  kFolderMissing,
  kFileMissing,
  kCannotCreateFile,
  kCannotCreateBackup,
  kCannotOpenFile,
  kCannotReadFile,
  kCannotWriteFile,
  kCannotPackFile,
  kCannotOpenFolder,
  kCannotReadFolder,
  kCannotCreateFolder,
  kCannotDeleteFolder,
  kCannotDeleteFile,
  kUnsafeName,
  kCorrupted,
};
constexpr int kMessageHeadCount = 15;

struct MessageHeadText {
  MessageHead head;
  const char* text;  // "Cann't create file"
  bool names_entry;  // its subject is mostly an entry name, not a path
};

// Every head with its text.
extern const MessageHeadText kMessageHeads[kMessageHeadCount];

// @return the text of `head`.
const char* HeadText(MessageHead head);

// @return the table row whose text is `text`, or nullptr for a text that is
//         no head of the library's.
const MessageHeadText* FindMessageHead(const std::string& text);

// The causes, a box's third line.
namespace cause {
constexpr char kAborted[] = "Process abortred.";
constexpr char kHeldOpen[] = "File can be opened by other process.";
constexpr char kNoMemory[] = "Not enough memory.";
constexpr char kReadError[] = "Read error.";
constexpr char kWriteError[] = "Write error.";
constexpr char kPathTooLong[] = "Path is too long.";
constexpr char kSizeChanged[] = "File size has changed.";
constexpr char kFileTooLarge[] = "File is 2 GB or larger.";
constexpr char kCompressedTooLarge[] = "Compressed data is 2 GB or larger.";
constexpr char kFolderUnlisted[] = "Folder cannot be listed.";
constexpr char kNameOutsideCodePage[] =
    "File name has characters outside the system's code page.";
constexpr char kTableCut[] = "Header table ends before its last entry.";
constexpr char kDataAfterEmptyTable[] = "Header table is empty but data follows it.";
constexpr char kNoFolderName[] = "Archive name gives no folder name.";
constexpr char kNotPlainFolderName[] = "Archive name is not a plain folder name.";
constexpr char kFolderLinkStays[] = "Folder link cannot be removed.";
constexpr char kFileLinkStays[] = "File link cannot be removed.";
constexpr char kDataCut[] = "Archive ends before the end of its data.";
// Followed by the entry's name.
constexpr char kFileNotUnpacked[] = "File is not unpacked: ";
}  // namespace cause

// Notes, lines after the cause, each followed by a path: the first two on
// the next line, the last on the same line.
namespace note {
constexpr char kIncompleteArchiveLeft[] = "Incomplete archive is left as: ";
constexpr char kPreviousArchiveKept[] = "Previous archive is kept as: ";
constexpr char kFileIncomplete[] = "File is not complete: ";
}  // namespace note

// The first line of the checksum box, before the entry's name.
constexpr char kChecksumMismatchHead[] = "CRC is not matched. File is corrupted: ";

// @return "<head>: \r\n<subject>\r\n<cause>".
std::string ErrorText(MessageHead head, const std::string& subject, const std::string& cause);

// @return the checksum box of `entry`: "CRC is not matched. File is
//         corrupted: <entry>\r\nOriginal crc:\t<stored>\r\nCurrent crc:\t
//         <computed>", both sums as signed decimals.
std::string ChecksumMismatchBox(const std::string& entry, uint32_t stored, uint32_t computed);

}  // namespace pbo
