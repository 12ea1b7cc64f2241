// The library's three working functions, written once against Platform.
// The DLL's exports are thin wrappers around these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workflow/platform.h"

namespace pbo {

enum class PackMode {
  kStored,      // every entry stored as is
  kCompressed,  // every entry LZSS-compressed with its checksum
};

// Encodes the files of a compressed pack on threads of the caller (the
// console tool's pool; the library starts none). The packer starts the
// files in archive order, reading ahead while they fit the window, and
// finishes them in the same order.
class EntryEncoder {
 public:
  virtual ~EntryEncoder() = default;
  // Takes the whole content of the next file (never empty) to encode.
  virtual void Start(std::vector<uint8_t> content) = 0;
  // The entry data of the earliest file started and not yet finished, byte
  // for byte what CompressBlock gives for it; waits for it if need be.
  virtual std::vector<uint8_t> Finish() = 0;
  // How many bytes of content may be started and not yet finished; the
  // file that is to be written next is started whatever its size.
  virtual uint64_t window() const = 0;
};

// What a caller other than the DLL's exports may ask of a pack. The defaults
// are the exports' behaviour.
struct PackOptions {
  // The archive to write, taken whole; empty: "<name>.pbo" in the
  // destination or beside the source, at most 255 characters.
  std::string output;
  // Paths are taken whole, of any length (without, one of more than 255
  // characters is refused), and an item
  // whose name cannot stand in an entry name as it is (one that
  // UnsafeComponentReason refuses, or a relative path of more than 255
  // characters) stops the pack with an error instead of being packed
  // under a cut or unusable name.
  bool exact_names = false;
  // Each folder's items in byte order of their names instead of the
  // listing's order, so that the same tree always gives the same archive.
  bool sorted = false;
  // A folder whose listing cannot be opened, or an item that is neither
  // file nor folder (FolderItem::is_other), stops the pack with an error
  // instead of counting as empty, so that nothing is left out or packed as
  // something else unnoticed.
  bool strict_tree = false;
  // Encodes the files of a compressed pack; null: CompressBlock on the
  // calling thread, with a progress point at every 1000 bytes reached.
  EntryEncoder* encoder = nullptr;
};

// Packs every file below `source` into "<name>.pbo" in `destination` (or
// beside the source folder when `destination` is empty), keeping an existing
// archive of that name as ".bak" (an older ".bak" is deleted). Null strings
// count as empty. The archive is written as "<name>.pbo.tmp" in the same
// folder (never packed itself, like the archive and its ".bak"), flushed to
// the disk and only then renamed to its name, so the name holds the whole
// previous archive or the whole new one at every moment, also when the
// process dies; only where the previous archive cannot be replaced in one
// step (no hard links on the volume, a read-only archive, or one open
// elsewhere with deletion shared) is the name empty, for one rename. A
// failure removes the temporary file and any backup this call made, leaving
// the previous archive under its name; a temporary file left by an
// interrupted call is overwritten. An archive open elsewhere without
// deletion shared, or an older ".bak" that cannot be deleted, stops the call
// before anything is written ("Cann't create backup file").
// @return true when the archive has been written; false after an error box.
bool PackFolder(Platform& platform, const char* source,
                const char* destination, PackMode mode,
                const PackOptions& options = PackOptions());

// Runs the unpacker's work on compressed entries on threads of the caller
// (the console tool's pool; the library starts none). The unpacker takes
// each such entry's data by its data size and starts its work here in
// header order, in two steps: `check` decodes the data and says whether the
// decoding ended cleanly just at its end; `finish` writes the entry's file.
// A finish runs only once the checks of its entry and of every entry
// started before it have said yes, and never after one has said no (from
// there on the data sizes cannot be trusted, and the unpacker reads on
// without the runner).
class EntryRunner {
 public:
  virtual ~EntryRunner() = default;
  virtual void Start(std::function<bool()> check, std::function<void()> finish) = 0;
  // Waits until the earliest entry started and not yet waited for is done
  // (finished, or dropped).
  virtual void Wait() = 0;
  // Whether one more entry may be started while `entries` entries with
  // `bytes` bytes of data are started and not waited for.
  virtual bool Room(size_t entries, uint64_t bytes) const = 0;
};

// What a caller other than the DLL's exports may ask of an unpack. The
// defaults are the exports' behaviour.
struct UnpackOptions {
  // The output folder itself, taken whole (the destination is then not
  // used); empty: the folder named after the archive, at most 255
  // characters.
  std::string output;
  // Decodes and writes compressed entries; null: one at a time on the
  // calling thread, with a progress point at every 1000 bytes reached.
  EntryRunner* runner = nullptr;
};

// Unpacks `archive` into a folder named after it inside `destination` (or
// beside the archive when `destination` is empty), deleting an old folder of
// that name first. Null strings count as empty. Every entry name is checked
// before anything on disk changes: a name that would leave the output folder
// (or that Windows would take for a device or a stream) refuses the archive.
// What of the old folder cannot be deleted stays, except that a folder link
// left where an entry's file would go stops the call before any write.
// An entry whose folder cannot be made is reported and passed over; any other
// failure is reported and ends the unpacking.
// @return true when every entry has been written (a checksum mismatch is
//         reported but still counts as written); false after an error box.
bool UnpackArchive(Platform& platform, const char* archive,
                   const char* destination,
                   const UnpackOptions& options = UnpackOptions());

}  // namespace pbo
