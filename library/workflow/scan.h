// The folder scan of both packers: fills the entry table with one record per
// file below the source folder, depth first, in listing order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/entry.h"
#include "workflow/platform.h"

namespace pbo {

// Files at or above this size do not fit the format's signed 32-bit sizes.
constexpr uint64_t kMaxFileSize = 0x80000000ull;

struct ScanResult {
  std::vector<EntryRecord> records;  // one per file, in scan order
  std::vector<std::string> paths;    // each file's relative path, uncut
  std::vector<uint64_t> sizes;       // each file's size as listed
  int64_t total = 0;                 // sum of the sizes
  std::string too_large;             // full path of a file of 2 GiB or more
  std::string inexact;               // full path of an item whose name the
                                     // ANSI code page cannot hold
};

struct ScanOptions {
  std::string source;  // the source folder, no trailing backslash
  bool compressed = false;
  // Files never taken as entries: the archive being written and its backup,
  // matched by name and then by identity (or, where no identity can be had,
  // by their full path).
  std::vector<std::string> excluded_paths;
};

// Scans `options.source` recursively. Folders are entered at once when
// listed, so a subfolder's files take their place where it was met; a folder
// whose listing cannot be opened adds nothing. Each folder is entered once
// per call: a folder link that leads to a folder entered already (a parent,
// or one packed under another name) is not followed, nor one whose target
// cannot be identified, so the work is bounded by the tree however links
// join its folders. Plain folders are always entered, since only links can
// lead back. Each file's record carries its relative path cut to 255
// characters, method 0 / original size 0 (stored) or the compressed method /
// the file's size (compressed), its time stamp, and its size as data size.
// The scan stops at the first file of 2 GiB or more, naming it in too_large,
// and at the first file or folder whose name the ANSI code page cannot hold
// (which could not be opened by it), naming it in inexact.
// @return the records, paths and sizes found.
ScanResult ScanFolder(Platform& platform, const ScanOptions& options);

}  // namespace pbo
