// What a third-party caller of pbokit.dll brings to a call: the library
// loaded by name, windows that record every progress message they get, a
// watcher that reads and dismisses the library's message boxes, and scratch
// folders on the disk.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pbokit.h"
#include "support/archive_builder.h"
#include "support/box_watcher.h"
#include "support/scratch_folder.h"
#include "support/win32_files.h"
#include "support/win32_links.h"

namespace pbotest {

// pbokit.dll loaded with LoadLibraryA by its bare name, exports looked up by
// name. Each call goes through the typedefs of the library's header.
class Library {
 public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  HMODULE module() const { return module_; }
  std::string file_path() const;  // where the loaded DLL lies

  PFN_PackPbo pack = nullptr;
  PFN_CompressPbo compress = nullptr;
  PFN_DecompressPbo decompress = nullptr;
  PFN_GetInfoDll info = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// Both packers, called the same way.
struct Packer {
  const char* name;
  PFN_PackPbo Library::*fn;
};
extern const Packer kPackers[2];

// One message received by a recording window.
struct Event {
  HWND window;
  UINT message;  // PBM_SETRANGE, PBM_SETPOS, WM_SETTEXT or kMarker
  WPARAM wparam;
  LPARAM lparam;
  std::string text;  // WM_SETTEXT only
};

// A posted message the recorders note, to see what the pump delivered.
constexpr UINT kMarker = WM_APP + 7;

// The caller's three windows: owner, progress bar and label, all recorders
// on the calling thread. Every event lands in one log, in arrival order.
class Windows {
 public:
  Windows();
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  HWND owner = nullptr;
  HWND bar = nullptr;
  HWND label = nullptr;

  const std::vector<Event>& events() const;
  void Clear();
  // Events as short strings for comparison: "range 0..1000", "pos 250",
  // "text 25 %", "marker 1" (owner, bar and label alike).
  std::vector<std::string> Trace() const;
};

// A fresh folder for one test, "pbokit_dll_..." below the temporary folder;
// the folder links the tests make inside it are removed, never followed.
class ScratchFolder : public pbo_test::ScratchFolder {
 public:
  ScratchFolder() : pbo_test::ScratchFolder("pbokit_dll_", pbo_test::RemoveLink) {}
};

// --- files
using pbo_test::Bytes;
using pbo_test::Exists;
using pbo_test::MakeFolders;
using pbo_test::ToBytes;
// Writes a file, creating its missing folders first.
void WriteFileBytes(const std::string& path, const Bytes& content);
void WriteFileText(const std::string& path, const std::string& content);
// @return the file's bytes; an empty vector when it cannot be read
bool ReadFileBytes(const std::string& path, Bytes* content);
bool IsFolder(const std::string& path);
// Deletes a tree whatever its attributes.
void RemoveTree(const std::string& path);
// Folder and file links (support/win32_links.h).
using pbo_test::MakeFileLink;
using pbo_test::MakeFolderLink;
using pbo_test::RemoveLink;
// Relative paths of every file below `root`, sorted.
std::vector<std::string> ListFilesBelow(const std::string& root);
// Names of a folder's items in the system's listing order.
std::vector<std::string> ListingOrder(const std::string& folder);

// Every file (with its content) and folder (as "name\") below a folder, so
// a test can show that nothing but the expected items changed.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& root);

// --- times
uint64_t UtcTicks(int year, int month, int day, int hour, int minute,
                  int second);
uint64_t LastWriteTicks(const std::string& path);
void SetLastWriteTicks(const std::string& path, uint64_t ticks);
// Seconds since 1970 of a FILETIME.
int64_t UnixSeconds(uint64_t ticks);
// The time zone's base bias in minutes (UTC = local + bias).
int32_t BaseBiasMinutes();
// The daylight shift in seconds while daylight saving is in effect now
// (3600 for one hour), else 0.
int32_t DaylightShiftNow();

// --- archives, read and made byte by byte
using Entry = pbo_test::EntryHeader;
using pbo_test::AppendEntry;
using pbo_test::AppendLE32;
using pbo_test::AppendText;
using pbo_test::LoadLE32;
// Parses the header table of an archive without product header.
// @return the entries before the terminator; *data_start gets the offset of
//         the data area. Fails the current test on malformed input.
std::vector<Entry> ParseHeader(const Bytes& archive, size_t* data_start);
constexpr uint32_t kCompressed = pbo_test::kSrpc;

}  // namespace pbotest
