// Platform on POSIX systems for the console tool: files, folders and times.
// Paths come in the library's form (backslashes between components) and are
// used with slashes; the tool refuses paths and names that hold a backslash
// of their own, so the translation loses nothing.
//
// Windows lets nobody write or delete a file that the library holds open for
// reading; POSIX has no such sharing rule, so this platform keeps it within
// the process: a file open for reading cannot be created anew, removed or
// deleted with its folder tree. An archive unpacked into its own folder thus
// survives, as it does on Windows.
//
// The reporting members are left to the tool (ReportingPlatform).
#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "workflow/platform.h"

namespace pbo_tool {

// The system's time-zone rule as the library uses it: the standard bias in
// minutes (UTC = local standard time + bias) and the daylight-saving shift
// in effect now, in seconds (0 outside daylight saving).
struct ZoneRule {
  int32_t bias_minutes = 0;
  int32_t shift_now_seconds = 0;
};
ZoneRule CurrentZoneRule();

class PosixPlatform : public pbo::Platform {
 public:
  PosixPlatform();

  bool IsFolder(const std::string& path) override;
  bool IsFile(const std::string& path) override;
  bool ListFolder(const std::string& path,
                  std::vector<pbo::FolderItem>* items) override;
  bool Identity(const std::string& path, uint64_t* id) override;

  std::unique_ptr<pbo::InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<pbo::OutputFile> CreateWrite(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool RenameOver(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& existing, const std::string& link) override;
  pbo::FileHold HoldOn(const std::string& path) override;

  bool CreateFolders(const std::string& path) override;
  bool DeleteTree(const std::string& path, std::string* kept_link) override;
  bool CreateFoldersBelow(const std::string& root, const std::string& relative) override;
  std::unique_ptr<pbo::OutputFile> CreateWriteBelow(const std::string& root,
                                                    const std::string& relative) override;

  int32_t FileTimeToStamp(uint64_t last_write) override;
  int32_t TimeZoneBias() override;
  bool SetFileStamp(const std::string& path, int32_t stamp,
                    int32_t bias) override;

  // The system's text for the latest failed file operation when it was on
  // `path`, or on a file named like it with one more extension (its ".tmp"
  // or ".bak"); empty otherwise. For the message that reports it; forgets
  // it.
  std::string TakeFailure(const std::string& path);

  // Used by the file objects.
  using FileKey = std::pair<uint64_t, uint64_t>;  // device, inode
  void Released(const FileKey& key);
  void NoteFailure(const std::string& path, int error);

 private:
  bool IsOpenForReading(const std::string& native_path);
  // An output file of the descriptor `fd`, opened for writing without
  // truncating: refused (closed, null) unless it is a plain file that this
  // process is not reading; emptied if it has content.
  std::unique_ptr<pbo::OutputFile> Prepared(const std::string& path, int fd);

  const ZoneRule zone_;  // read once: a run is short, files share the rule
  std::mutex mutex_;
  std::multiset<FileKey> reading_;  // files open for reading
  std::string failed_path_;         // library form
  int failed_error_ = 0;
};


// The archive time stamp of a file last written `unix_seconds` after
// 1970-01-01 00:00:00 UTC, as the library computes it on Windows: the local
// time under the zone's rule now (daylight saving included when in effect
// now, whatever the file's date) counted back with the standard bias only, so
// the stamp comes out larger by the shift while daylight saving is in effect.
// Wrapped to 32 bits.
int32_t StampOfUnixTime(int64_t unix_seconds, const ZoneRule& zone);

// The last-write time, in seconds since 1970 UTC, that the library gives an
// extracted file of time stamp `stamp` with the bias `bias` it read at the
// start of the unpack: local time = stamp - bias minutes, cut to even
// seconds, then made universal by the zone's rule now. @return false when
// that local time's year lies outside 1980..2107 (the file keeps its time).
bool UnixTimeOfStamp(int32_t stamp, int32_t bias, const ZoneRule& zone,
                     int64_t* unix_seconds);

}  // namespace pbo_tool
