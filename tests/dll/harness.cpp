/*
 * Tests drive pbokit.dll through this harness. Library loads the DLL by name and resolves its four
 * exports into typed pointers. Windows creates three windows of a private class whose procedure
 * appends progress, text and marker messages to one global log, which Trace turns into comparable
 * strings. The other helpers write, list and snapshot scratch folders, convert FILETIME ticks and
 * parse archive header tables through the pbo_test support code. The window class is registered
 * once per process, and each Windows object clears the shared log when it is built and when it is
 * destroyed, so a test sees only the messages from its own calls.
 */
#include "harness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

namespace pbotest {

// ---------------------------------------------------------------- Library

// The header's typedefs are the exact types of the functions it declares.
static_assert(std::is_same<decltype(&_PackPbo), PFN_PackPbo>::value, "");
// Each assertion fails to compile if the header's function declarations and typedefs drift apart,
// so the casts below always produce pointers of the right type.
static_assert(std::is_same<decltype(&_CompressPbo), PFN_CompressPbo>::value, "");
static_assert(std::is_same<decltype(&_DecompressPbo), PFN_DecompressPbo>::value, "");
static_assert(std::is_same<decltype(&_GetInfoDll), PFN_GetInfoDll>::value, "");

Library::Library() {
  module_ = LoadLibraryA("pbokit.dll");
  if (module_ == nullptr) {
    ADD_FAILURE() << "LoadLibraryA(\"pbokit.dll\") failed: " << GetLastError();
    return;
  }
  pack = reinterpret_cast<PFN_PackPbo>(
      reinterpret_cast<void*>(GetProcAddress(module_, "_PackPbo")));
  compress = reinterpret_cast<PFN_CompressPbo>(
      reinterpret_cast<void*>(GetProcAddress(module_, "_CompressPbo")));
  decompress = reinterpret_cast<PFN_DecompressPbo>(
      reinterpret_cast<void*>(GetProcAddress(module_, "_DecompressPbo")));
  info = reinterpret_cast<PFN_GetInfoDll>(
      reinterpret_cast<void*>(GetProcAddress(module_, "_GetInfoDll")));
  EXPECT_TRUE(pack && compress && decompress && info);
}

Library::~Library() {
  if (module_ != nullptr) FreeLibrary(module_);
}

std::string Library::file_path() const {
  char buffer[MAX_PATH];
  // GetModuleFileNameA returns the number of characters copied, not counting the terminator, so
  // the string is built from that count; 0 on failure gives an empty string.
  const DWORD n = GetModuleFileNameA(module_, buffer, MAX_PATH);
  return std::string(buffer, n);
}

// &Library::compress converts to PFN_PackPbo Library::* only because PFN_CompressPbo and
// PFN_PackPbo name the same type, so tests can loop over both packers and call
// (lib.*packer.fn)(...) on one Library.
const Packer kPackers[2] = {{"_PackPbo", &Library::pack},
                            {"_CompressPbo", &Library::compress}};

// ---------------------------------------------------------------- Windows

namespace {

// One process-wide log shared by every recorder window of every Windows object, in arrival order.
std::vector<Event> g_events;
const char kRecorderClass[] = "PbokitTestRecorder";

// Progress messages and kMarker are logged and answered with 0, so they never reach
// DefWindowProcA. WM_SETTEXT is logged and then passed on, so the window title still changes. A
// null text pointer is logged as empty text.
LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETPOS:
    case kMarker:
      g_events.push_back({hwnd, msg, wp, lp, {}});
      return 0;
    case WM_SETTEXT:
      g_events.push_back(
          {hwnd, msg, wp, lp, lp ? reinterpret_cast<const char*>(lp) : ""});
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void RegisterRecorder() {
  // The static initializer runs the registration once per process; later calls reuse the stored
  // result, so a failed registration is reported again by every Windows constructor.
  static const bool registered = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kRecorderClass;
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
}

HWND MakeRecorder(const char* title) {
  // The windows are top-level, unparented and created without WS_VISIBLE; a null HWND on failure
  // is caught by the constructor's check.
  return CreateWindowA(kRecorderClass, title, WS_OVERLAPPED, 0, 0, 100, 30,
                       nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

Windows::Windows() {
  RegisterRecorder();
  owner = MakeRecorder("owner");
  bar = MakeRecorder("bar");
  label = MakeRecorder("label");
  EXPECT_TRUE(owner && bar && label);
  // The log is cleared after creation, so a test starts with an empty log whatever messages
  // creation produced.
  g_events.clear();
}

// The windows are destroyed in reverse order of creation, and the log is cleared again because it
// outlives this object.
Windows::~Windows() {
  DestroyWindow(label);
  DestroyWindow(bar);
  DestroyWindow(owner);
  g_events.clear();
}

const std::vector<Event>& Windows::events() const { return g_events; }
void Windows::Clear() { g_events.clear(); }

std::vector<std::string> Windows::Trace() const {
  std::vector<std::string> out;
  for (const Event& e : g_events) {
    switch (e.message) {
      case PBM_SETRANGE:
        // For example, PBM_SETRANGE with lparam MAKELPARAM(0, 1000) gives "range 0..1000"; a
        // nonzero wparam, which this message does not use, is flagged with " wparam!".
        out.push_back("range " + std::to_string(LOWORD(e.lparam)) + ".." +
                      std::to_string(HIWORD(e.lparam)) +
                      (e.wparam ? " wparam!" : ""));
        break;
      case PBM_SETPOS:
        out.push_back("pos " + std::to_string(e.wparam) +
                      (e.lparam ? " lparam!" : ""));
        break;
      case WM_SETTEXT:
        out.push_back("text " + e.text + (e.wparam ? " wparam!" : ""));
        break;
      default:
        // Only kMarker reaches this branch, since RecorderProc logs no other message.
        out.push_back("marker " + std::to_string(e.wparam));
    }
    // Progress belongs to the bar and texts to the label, never the owner.
    const bool to_bar = e.message == PBM_SETRANGE || e.message == PBM_SETPOS;
    // A marker is compared with its own window, so it is never flagged; any other message must
    // have gone to the bar or the label.
    const HWND want = e.message == kMarker ? e.window : to_bar ? bar : label;
    if (e.window != want) out.back() += " (wrong window)";
  }
  return out;
}

// ---------------------------------------------------------------- folders

void WriteFileBytes(const std::string& path, const Bytes& content) {
  // Only backslashes count as separators; a path without one is written as given, with no folders
  // made.
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
  // Because this is an ASSERT inside a void helper, a failure returns only from this helper; the
  // calling test goes on running.
  ASSERT_TRUE(pbo_test::WriteWhole(path, content)) << path;
}

void WriteFileText(const std::string& path, const std::string& content) {
  WriteFileBytes(path, ToBytes(content));
}

bool ReadFileBytes(const std::string& path, Bytes* content) {
  return pbo_test::ReadWhole(path, content);
}

bool IsFolder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, including the directory bit, so a missing path must
  // be ruled out before the bit is tested.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::string& path) { pbo_test::DeleteTree(path, RemoveLink); }

namespace {
void CollectFiles(const std::string& root, const std::string& prefix,
                  std::vector<std::string>* out) {
  WIN32_FIND_DATAA found;
  // A folder that cannot be listed adds nothing, without any failure. The prefix grows by "name\"
  // at each level, giving paths such as "sub\a.txt".
  HANDLE find = FindFirstFileA((root + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CollectFiles(root + "\\" + name, prefix + name + "\\", out);
    } else {
      out->push_back(prefix + name);
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
}
}  // namespace

std::vector<std::string> ListFilesBelow(const std::string& root) {
  std::vector<std::string> out;
  CollectFiles(root, "", &out);
  // Sorting makes comparisons independent of the order in which the file system lists items.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA found;
  // Only the folder's own items are returned, unsorted and not recursive, so tests can predict the
  // order the library walks them in.
  HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") out.push_back(name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return out;
}

// ---------------------------------------------------------------- times

uint64_t UtcTicks(int year, int month, int day, int hour, int minute,
                  int second) {
  // The fields are read as UTC; an invalid date makes the conversion fail, which counts as a test
  // failure.
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

uint64_t LastWriteTicks(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    ADD_FAILURE() << "no attributes for " << path;
    // Returns 0 after recording a failure, so the caller keeps running.
    return 0;
  }
  return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWriteTicks(const std::string& path, uint64_t ticks) {
  // Only attribute-write access is requested, and read and write sharing are allowed.
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // The null pointers leave the creation and access times unchanged. The handle is closed before
  // the assertion, so a failure does not leak it.
  const BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  ASSERT_TRUE(ok);
}

int64_t UnixSeconds(uint64_t ticks) {
  // FILETIME counts 100 ns ticks from 1601. For example, UtcTicks(1970, 1, 1, 0, 0, 0) is
  // 116444736000000000, which divided by 10000000 is 11644473600 and gives 0. The unsigned
  // division drops fractions, so .9999999 s still counts as the whole second.
  return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

int32_t BaseBiasMinutes() {
  TIME_ZONE_INFORMATION zone;
  GetTimeZoneInformation(&zone);
  // The return value is ignored, so Bias is read whatever the zone's daylight state. A zone one
  // hour east of UTC gives -60.
  return zone.Bias;
}

int32_t DaylightShiftNow() {
  TIME_ZONE_INFORMATION zone;
  if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_DAYLIGHT) return 0;
  // DaylightBias is in minutes and is usually negative, so -60 gives 3600 seconds. Outside
  // daylight time, or when no daylight rule exists, the result is 0.
  return -zone.DaylightBias * 60;
}

// ---------------------------------------------------------------- archives

std::vector<Entry> ParseHeader(const Bytes& archive, size_t* data_start) {
  std::vector<pbo_test::TestEntry> entries;
  if (!pbo_test::SplitHeaderTable(archive, &entries, data_start)) {
    // The message reports *data_start, the offset at which the table walk stopped.
    ADD_FAILURE() << "header table cut off at " << *data_start;
  }
  // Each TestEntry is converted to an EntryHeader by the vector's range constructor.
  return std::vector<Entry>(entries.begin(), entries.end());
}

namespace {

void CollectTree(const std::string& root, const std::string& prefix, Tree* out) {
  for (const std::string& name : ListingOrder(root)) {
    const std::string full = root + "\\" + name;
    if (IsFolder(full)) {
      (*out)[prefix + name + "\\"] = "";
      CollectTree(full, prefix + name + "\\", out);
    } else {
      Bytes b;
      // A file that cannot be read is stored as empty text, the same as an empty file.
      ReadFileBytes(full, &b);
      (*out)[prefix + name] = std::string(b.begin(), b.end());
    }
  }
}

}  // namespace

// The std::map keeps keys sorted, so two snapshots compare equal whatever order the items were
// listed in.
Tree Snapshot(const std::string& root) {
  Tree t;
  CollectTree(root, "", &t);
  return t;
}

}  // namespace pbotest
