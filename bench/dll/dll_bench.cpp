// Times pbokit.dll's working functions against CopyFileA of the same bytes,
// and measures the peak memory of an unpack. Loads the DLL by name, like any
// caller.
//
//   dll_bench [tree_mb [files [archive_mb [entry_mb]]]]
//     tree_mb     size of the generated folder tree (default 200)
//     files       number of files in it (default 1000)
//     archive_mb  size of the 64-entry archives for the memory measurement
//                 (default 1024)
//     entry_mb    size of the one compressed entry of the last measurement
//                 (default 1536)
//   dll_bench --peak <archive> <destination> [<file> <size>]
//     unpacks once and prints this process's peak memory, and checks that
//     <file> has <size> bytes (used internally, so that each measurement
//     starts from a fresh process)
//
// The sections, in order:
//   1. stored packing and unpacking of the tree against copying it file by
//      file (the unpacked files are the tree again);
//   2. _CompressPbo of one 4 MB file of each class of data;
//   3. _DecompressPbo of an archive of 24 compressed text files of 3 MB
//      against copying those files;
//   4. peak memory of _DecompressPbo: 64 stored entries, 64 compressed
//      entries, and one compressed entry of entry_mb (runs of references).
// Sections 2 and 3 also count the progress points a call makes (one more
// call, reporting to a window that counts the bar's positions) and time as
// many points alone through the library's own progress code, with the null
// windows the timed calls get: under Wine each point's queue pump is a
// round trip to the server, a cost of the host rather than of the work.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.h"
#include "pbokit.h"
#include "support/win32_files.h"
#include "win32/win32_platform.h"
#include "workflow/progress.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

struct Dll {
  HMODULE module = LoadLibraryA("pbokit.dll");
  PFN_PackPbo pack = Get<PFN_PackPbo>("_PackPbo");
  PFN_CompressPbo compress = Get<PFN_CompressPbo>("_CompressPbo");
  PFN_DecompressPbo decompress = Get<PFN_DecompressPbo>("_DecompressPbo");

  template <typename F>
  F Get(const char* name) {
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load pbokit.dll\n");
      std::exit(2);
    }
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void RemoveTree(const std::string& path) { pbo_test::DeleteTree(path); }

// Fills `buffer` with bytes that compress to about half, like game data:
// 16-byte pieces of noise, half of them repeating a piece seen shortly before.
void Fill(std::vector<char>* buffer, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (size_t at = 0; at < buffer->size(); at += 16) {
    const size_t n = std::min<size_t>(16, buffer->size() - at);
    const bool repeat = at >= 1024 && (next() & 1);
    const size_t from = at - 16 * (1 + next() % 64);
    for (size_t i = 0; i < n; ++i) {
      (*buffer)[at + i] = repeat ? (*buffer)[from + i] : static_cast<char>(next());
    }
  }
}

// Writes a new file; `flush` also flushes it to the disk, as a packer does
// with its archive before the archive takes its name.
bool WriteWhole(const std::string& path, const void* data, size_t n, bool flush = false) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = n == 0 || (WriteFile(h, data, static_cast<DWORD>(n), &written, nullptr) &&
                             written == n);
  if (flush) FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

void MustWrite(const std::string& path, const void* data, size_t n) {
  if (!WriteWhole(path, data, n)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return 0;
  return (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// A tree of `files` files totalling about `bytes` in ten subfolders.
// @return the relative paths of the files.
std::vector<std::string> MakeTree(const std::string& root, uint64_t bytes,
                                  int files) {
  CreateDirectoryA(root.c_str(), nullptr);
  std::vector<std::string> names;
  std::vector<char> buffer(static_cast<size_t>(bytes / static_cast<uint64_t>(files)));
  for (int i = 0; i < files; ++i) {
    const std::string folder = "dir" + std::to_string(i % 10);
    CreateDirectoryA((root + "\\" + folder).c_str(), nullptr);
    const std::string name = folder + "\\file" + std::to_string(i) + ".paa";
    Fill(&buffer, static_cast<uint32_t>(i));
    MustWrite(root + "\\" + name, buffer.data(), buffer.size());
    names.push_back(name);
  }
  return names;
}

void AppendLE32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

struct Header {
  std::string name;
  bool compressed;
  uint32_t original_size;
  uint32_t data_size;
};

HANDLE CreateArchive(const std::string& path, const std::vector<Header>& entries) {
  std::string header;
  for (const Header& e : entries) {
    header += e.name;
    header.push_back('\0');
    AppendLE32(&header, e.compressed ? 0x43707273 : 0);
    AppendLE32(&header, e.compressed ? e.original_size : 0);
    AppendLE32(&header, 0);
    AppendLE32(&header, 1120737600);
    AppendLE32(&header, e.data_size);
  }
  header.append(21, '\0');
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
  return h;
}

// An archive of about `bytes` of content in 64 entries, written directly:
// stored, or compressed as groups of eight literals with their checksum.
void MakeArchive(const std::string& path, uint64_t bytes, bool compressed) {
  const int entries = 64;
  const uint32_t each = static_cast<uint32_t>(bytes / entries) & ~7u;
  std::vector<Header> headers;
  for (int i = 0; i < entries; ++i) {
    headers.push_back({"data\\part" + std::to_string(i) + ".bin", compressed, each,
                       compressed ? each / 8 * 9 + 4 : each});
  }
  HANDLE h = CreateArchive(path, headers);
  DWORD written = 0;
  std::vector<char> content(each);
  std::string data;
  for (int i = 0; i < entries; ++i) {
    Fill(&content, static_cast<uint32_t>(i + 5000));
    if (compressed) {
      data.clear();
      uint32_t sum = 0;
      for (uint32_t at = 0; at < each; at += 8) {
        data.push_back('\xFF');
        data.append(&content[at], 8);
      }
      for (char c : content) sum += static_cast<uint8_t>(c);
      AppendLE32(&data, sum);
      WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    } else {
      WriteFile(h, content.data(), each, &written, nullptr);
    }
  }
  CloseHandle(h);
}

// An archive of one compressed entry of `groups` groups of eight back
// references, each 18 bytes of distance 1 (the first ones copying the spaces
// before the entry's start): 144 spaces per 17 bytes of data.
// @return the entry's original size.
uint32_t MakeRunsArchive(const std::string& path, uint32_t groups) {
  const uint32_t size = groups * 144;
  HANDLE h = CreateArchive(path, {{"runs.bin", true, size, groups * 17 + 4}});
  std::string block;
  for (int g = 0; g < 4096; ++g) {
    block.push_back('\0');
    for (int k = 0; k < 8; ++k) block.append("\x01\x0F", 2);
  }
  DWORD written = 0;
  for (uint32_t done = 0; done < groups;) {
    const uint32_t n = std::min<uint32_t>(4096, groups - done);
    WriteFile(h, block.data(), n * 17, &written, nullptr);
    done += n;
  }
  std::string sum;
  AppendLE32(&sum, size * 0x20u);
  WriteFile(h, sum.data(), 4, &written, nullptr);
  CloseHandle(h);
  return size;
}

struct Timing {
  double best = 1e30;
  double median = 0;
};

// Times `run` over `rounds` rounds; `prepare` runs untimed before each.
template <typename P, typename F>
Timing Time(int rounds, P prepare, F run) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    prepare();
    const double start = Now();
    run();
    t.push_back(Now() - start);
  }
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

void Report(const char* what, const Timing& t, uint64_t bytes) {
  std::printf("%-48s best %8.1f ms  median %8.1f ms  %7.1f MB/s\n", what,
              t.best * 1000, t.median * 1000,
              static_cast<double>(bytes) / 1e6 / t.best);
}

void Ratio(const char* what, const Timing& t, const Timing& copy) {
  std::printf("  %-46s %.2f times the copy (best against best)\n", what, t.best / copy.best);
}

// A message-only window that counts the progress bar positions sent to it
// and takes texts without storing them.
int g_positions = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PBM_SETPOS) {
    ++g_positions;
    return 0;
  }
  if (message == WM_SETTEXT) return TRUE;
  return DefWindowProcA(window, message, wparam, lparam);
}

HWND CountingWindow() {
  static HWND window = [] {
    WNDCLASSA c = {};
    c.lpfnWndProc = CountingProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "DllBenchCounter";
    RegisterClassA(&c);
    return CreateWindowExA(0, c.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           c.hInstance, nullptr);
  }();
  return window;
}

// The progress points one call makes: the bar's positions less the 0 that
// every working function sets first.
template <typename F>
int CountPoints(F call) {
  g_positions = 0;
  call(CountingWindow());
  return g_positions - 1;
}

// Prints the time of `points` progress points alone and what remains of
// `call` (timed over `bytes`) without them.
// @return that rest, in seconds.
double ReportPoints(int points, const Timing& call, uint64_t bytes, int rounds) {
  pbo::Win32Platform platform(nullptr, nullptr, nullptr);
  const Timing t = Time(rounds, [] {}, [&] {
    for (int i = 1; i <= points; ++i) pbo::ProgressPoint(platform, i, points);
  });
  const double rest = call.best - t.best;
  std::printf("  %d progress points, alone: best %.1f ms (%.1f us a point); the rest of the "
              "call %.1f ms (%.1f MB/s)\n",
              points, t.best * 1000, points > 0 ? t.best * 1e6 / points : 0.0, rest * 1000,
              static_cast<double>(bytes) / 1e6 / rest);
  return rest;
}

int Peak(int argc, char** argv) {
  Dll dll;
  PROCESS_MEMORY_COUNTERS before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  const double start = Now();
  const BOOL ok = dll.decompress(nullptr, argv[2], argv[3], nullptr, nullptr);
  const double seconds = Now() - start;
  PROCESS_MEMORY_COUNTERS after;
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  std::printf("  result %d in %.0f ms; working set before %.1f MB; peak working "
              "set %.1f MB; peak pagefile usage %.1f MB (before the call %.1f MB)\n",
              ok, seconds * 1000, before.WorkingSetSize / 1048576.0,
              after.PeakWorkingSetSize / 1048576.0,
              after.PeakPagefileUsage / 1048576.0,
              before.PeakPagefileUsage / 1048576.0);
  if (argc == 6) {
    const uint64_t want = std::strtoull(argv[5], nullptr, 10);
    const uint64_t got = FileSize(argv[4]);
    std::printf("  unpacked file: %llu bytes (%s)\n", static_cast<unsigned long long>(got),
                got == want ? "the entry's size" : "WRONG SIZE");
    if (got != want) return 1;
  }
  return ok ? 0 : 1;
}

// Runs this program again with --peak, so the peak covers one unpack only.
void PeakInChild(const std::string& archive, const std::string& destination,
                 const std::string& check = std::string()) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" --peak \"" + archive +
                        "\" \"" + destination + "\" " + check;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start %s\n", command.c_str());
    return;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Copies `names` from `from` into a fresh `to` (with the tree's folders).
void CopyFiles(const std::string& from, const std::string& to,
               const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
  }
}

void FreshFolders(const std::string& root, const std::vector<std::string>& names) {
  RemoveTree(root);
  CreateDirectoryA(root.c_str(), nullptr);
  for (const std::string& name : names) {
    const size_t cut = name.rfind('\\');
    if (cut != std::string::npos) CreateDirectoryA((root + "\\" + name.substr(0, cut)).c_str(), nullptr);
  }
}

// Times copying `names` from `source` file by file into a fresh folder.
Timing TimeCopies(const std::string& work, const std::string& source,
                  const std::vector<std::string>& names, int rounds) {
  const std::string copy = work + "\\copy";
  const Timing t = Time(rounds, [&] { FreshFolders(copy, names); },
                        [&] { CopyFiles(source, copy, names); });
  RemoveTree(copy);
  return t;
}

void StoredSection(Dll& dll, const std::string& work, uint64_t tree_bytes, int files, int rounds) {
  std::printf("1. stored: a tree of %llu MB in %d files\n",
              static_cast<unsigned long long>(tree_bytes / kMiB), files);
  const std::string source = work + "\\O";
  const std::vector<std::string> names = MakeTree(source, tree_bytes, files);
  const uint64_t bytes = tree_bytes / static_cast<uint64_t>(files) * static_cast<uint64_t>(files);

  const Timing copy_files = TimeCopies(work, source, names, rounds);
  Report("CopyFileA, file by file", copy_files, bytes);

  const std::string archive = work + "\\O.pbo";
  auto no_archive = [&] {
    DeleteFileA(archive.c_str());
    DeleteFileA((archive + ".bak").c_str());
  };
  const Timing pack = Time(rounds, no_archive, [&] {
    if (!dll.pack(nullptr, source.c_str(), "", nullptr, nullptr)) std::exit(3);
  });
  Report("_PackPbo", pack, bytes);

  const Timing copy_archive = Time(rounds, [&] {
    DeleteFileA((work + "\\archive-copy.pbo").c_str());
  }, [&] {
    CopyFileA(archive.c_str(), (work + "\\archive-copy.pbo").c_str(), FALSE);
  });
  DeleteFileA((work + "\\archive-copy.pbo").c_str());
  Report("CopyFileA of the archive, one file", copy_archive, bytes);

  const std::string out = work + "\\unpack";
  CreateDirectoryA(out.c_str(), nullptr);
  const Timing unpack = Time(rounds, [&] { RemoveTree(out + "\\O"); }, [&] {
    if (!dll.decompress(nullptr, archive.c_str(), out.c_str(), nullptr, nullptr)) std::exit(3);
  });
  Report("_DecompressPbo (stored)", unpack, bytes);
  Ratio("_PackPbo:", pack, copy_files);
  Ratio("_DecompressPbo (stored):", unpack, copy_files);
  RemoveTree(out);
  RemoveTree(source);
  no_archive();
}

void CompressSection(Dll& dll, const std::string& work, int rounds) {
  std::printf("2. _CompressPbo of one 4 MB file per class\n");
  const std::string source = work + "\\C";
  const std::string archive = work + "\\C.pbo";
  {
    const std::vector<uint8_t> data(4 * kMiB, 0x5A);
    const std::string path = work + "\\flushed.bin";
    const Timing t = Time(rounds, [&] { DeleteFileA(path.c_str()); },
                          [&] { WriteWhole(path, data.data(), data.size(), true); });
    DeleteFileA(path.c_str());
    Report("writing 4 MB and flushing it (for reference)", t, data.size());
  }
  for (pbo_bench::Corpus c : pbo_bench::kCorpora) {
    const std::vector<uint8_t> data = pbo_bench::MakeCorpus(c, 4 * kMiB);
    RemoveTree(source);
    CreateDirectoryA(source.c_str(), nullptr);
    MustWrite(source + "\\data.bin", data.data(), data.size());
    const Timing t = Time(rounds, [&] {
      DeleteFileA(archive.c_str());
      DeleteFileA((archive + ".bak").c_str());
    }, [&] {
      if (!dll.compress(nullptr, source.c_str(), "", nullptr, nullptr)) std::exit(3);
    });
    const std::string what = std::string("_CompressPbo, ") + pbo_bench::CorpusName(c);
    Report(what.c_str(), t, data.size());
    DeleteFileA(archive.c_str());
    DeleteFileA((archive + ".bak").c_str());
    const int points = CountPoints([&](HWND counter) {
      if (!dll.compress(nullptr, source.c_str(), "", counter, counter)) std::exit(3);
    });
    ReportPoints(points, t, data.size(), rounds);
  }
  RemoveTree(source);
  DeleteFileA(archive.c_str());
  DeleteFileA((archive + ".bak").c_str());
}

void CompressedUnpackSection(Dll& dll, const std::string& work, int rounds) {
  std::printf("3. compressed: 24 text files of 3 MB\n");
  const std::string source = work + "\\T";
  CreateDirectoryA(source.c_str(), nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    const std::vector<uint8_t> text = pbo_bench::MakeCorpus(pbo_bench::Corpus::kText, 3 * kMiB + i);
    names.push_back("text" + std::to_string(i) + ".txt");
    MustWrite(source + "\\" + names.back(), text.data(), text.size());
  }
  uint64_t bytes = 0;
  for (const std::string& name : names) bytes += FileSize(source + "\\" + name);
  const std::string archive = work + "\\T.pbo";
  if (!dll.compress(nullptr, source.c_str(), "", nullptr, nullptr)) std::exit(3);
  std::printf("  archive of %.1f MB (%.1f%% of the files)\n",
              static_cast<double>(FileSize(archive)) / 1e6,
              100.0 * static_cast<double>(FileSize(archive)) / static_cast<double>(bytes));
  const Timing copy_files = TimeCopies(work, source, names, rounds);
  Report("CopyFileA of the 24 files, file by file", copy_files, bytes);
  const std::string out = work + "\\unpack";
  CreateDirectoryA(out.c_str(), nullptr);
  const Timing unpack = Time(rounds, [&] { RemoveTree(out + "\\T"); }, [&] {
    if (!dll.decompress(nullptr, archive.c_str(), out.c_str(), nullptr, nullptr)) std::exit(3);
  });
  Report("_DecompressPbo (compressed)", unpack, bytes);
  Ratio("_DecompressPbo (compressed):", unpack, copy_files);
  RemoveTree(out + "\\T");
  const int points = CountPoints([&](HWND counter) {
    if (!dll.decompress(nullptr, archive.c_str(), out.c_str(), counter, counter)) std::exit(3);
  });
  const double rest = ReportPoints(points, unpack, bytes, rounds);
  std::printf("  the rest of the call: %.2f times the copy\n", rest / copy_files.best);
  RemoveTree(out);
  RemoveTree(source);
  DeleteFileA(archive.c_str());
}

void PeakSection(const std::string& work, uint64_t archive_bytes, uint64_t entry_bytes) {
  std::printf("4. peak memory of _DecompressPbo\n");
  const std::string out = work + "\\unpack";
  const std::string big = work + "\\big.pbo";
  for (const bool compressed : {false, true}) {
    std::printf(" a %s archive of %llu MB in 64 entries:\n",
                compressed ? "compressed" : "stored",
                static_cast<unsigned long long>(archive_bytes / kMiB));
    MakeArchive(big, archive_bytes, compressed);
    CreateDirectoryA(out.c_str(), nullptr);
    PeakInChild(big, out);
    RemoveTree(out);
  }
  const uint32_t groups = static_cast<uint32_t>(entry_bytes / 144);
  const uint32_t size = MakeRunsArchive(big, groups);
  std::printf(" one compressed entry of %u bytes (%.2f GB) in an archive of %.1f MB:\n", size,
              size / 1e9, static_cast<double>(FileSize(big)) / 1e6);
  CreateDirectoryA(out.c_str(), nullptr);
  PeakInChild(big, out, "\"" + out + "\\big\\runs.bin\" " + std::to_string(size));
  RemoveTree(out);
  DeleteFileA(big.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 6) && std::string(argv[1]) == "--peak") return Peak(argc, argv);
  const uint64_t tree_bytes = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200) * kMiB;
  const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
  const uint64_t archive_bytes = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024) * kMiB;
  const uint64_t entry_bytes = (argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1536) * kMiB;
  const int rounds = 3;

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string work = std::string(temp) + "pbokit_bench";
  RemoveTree(work);
  CreateDirectoryA(work.c_str(), nullptr);
  Dll dll;
  std::printf("best and median of %d rounds; MB/s are 10^6 bytes per second\n", rounds);
  StoredSection(dll, work, tree_bytes, files, rounds);
  CompressSection(dll, work, rounds);
  CompressedUnpackSection(dll, work, rounds);
  PeakSection(work, archive_bytes, entry_bytes);
  RemoveTree(work);
  return 0;
}
