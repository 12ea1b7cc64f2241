/*
 * Holds the table of head texts and builds box texts from it. HeadText maps a head to its text,
 * and FindMessageHead maps a text back to its row; both search the fifteen rows one by one.
 * ErrorText and ChecksumMismatchBox join the parts with \r\n.
 */
#include "workflow/messages.h"


namespace pbo {

// The lookups compare the head field, not the row index, so the order of the rows does not matter.
const MessageHeadText kMessageHeads[kMessageHeadCount] = {
    {MessageHead::kFolderMissing, "Directory does not exists", false},
    {MessageHead::kFileMissing, "File does not exists", false},
    {MessageHead::kCannotCreateFile, "Cann't create file", false},
    {MessageHead::kCannotCreateBackup, "Cann't create backup file", false},
    {MessageHead::kCannotOpenFile, "Cann't open file", false},
    {MessageHead::kCannotReadFile, "Cann't read file", false},
    {MessageHead::kCannotWriteFile, "Cann't write file", false},
    {MessageHead::kCannotPackFile, "Cann't pack file", false},
    {MessageHead::kCannotOpenFolder, "Cann't open directory", false},
    {MessageHead::kCannotReadFolder, "Cann't read directory", false},
    {MessageHead::kCannotCreateFolder, "Cann't create directory", false},
    {MessageHead::kCannotDeleteFolder, "Cann't delete directory", false},
    {MessageHead::kCannotDeleteFile, "Cann't delete file", false},
    {MessageHead::kUnsafeName, "Unsafe file name in archive", true},
    {MessageHead::kCorrupted, "File is corrupted", true},
};

const char* HeadText(MessageHead head) {
  for (const MessageHeadText& row : kMessageHeads) {
    if (row.head == head) return row.text;
  }
  // Every enumerator has a row, so only a value outside the enum gets this empty text.
  return "";
}

const MessageHeadText* FindMessageHead(const std::string& text) {
  for (const MessageHeadText& row : kMessageHeads) {
    // A whole, case-sensitive match: the text must be exactly a row's text.
    if (text == row.text) return &row;
  }
  return nullptr;
}

std::string ErrorText(MessageHead head, const std::string& subject, const std::string& cause) {
  // Example: kFileMissing, "C:\a.txt" and kAborted give "File does not exists:
  // \r\nC:\a.txt\r\nProcess abortred.".
  return std::string(HeadText(head)) + ": \r\n" + subject + "\r\n" + cause;
}

std::string ChecksumMismatchBox(const std::string& entry, uint32_t stored, uint32_t computed) {
  // The sums are shown as int32_t, so a stored 0xFFFFFFFF prints as -1.
  return kChecksumMismatchHead + entry + "\r\nOriginal crc:\t" +
         std::to_string(static_cast<int32_t>(stored)) + "\r\nCurrent crc:\t" +
         std::to_string(static_cast<int32_t>(computed));
}

}  // namespace pbo
