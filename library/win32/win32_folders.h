// Folders on Win32: listing, identity, creation with parents and deletion
// of a whole tree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "workflow/platform.h"

namespace pbo {

// Lists every item of the folder `path` (hidden and system ones included,
// "." and ".." left out) in the order the system returns them, by their
// wide names: a name the ANSI code page cannot hold exactly is marked
// (FolderItem::name_exact), never given a look-alike that names another
// item. Paths past MAX_PATH are reached.
// @return false when the listing cannot be opened; `items` is then empty.
bool ListFolderItems(const std::string& path, std::vector<FolderItem>* items);

// A number naming the file or folder that `path` reaches: its volume serial
// number and file index, so two paths through links compare equal. Where
// the volume reports no serial number (Wine gives 0 to file systems mounted
// inside a drive's own), file indexes of two volumes could meet, so the
// item's final path stands in for the volume.
// @return false when the item cannot be opened.
bool FileIdentity(const std::string& path, uint64_t* id);

// Creates the folder `path` and every missing parent. A trailing backslash
// is allowed. Like the ANSI calls, it reaches no further than MAX_PATH.
// @return true when a folder exists at `path` afterwards.
bool CreateFolderPath(const std::string& path);

// Deletes the folder `path` with everything in it, each item by what the
// file system says it is, never by its name. A file whose attributes are
// anything but "archive" alone gets them reset first (clearing read-only,
// hidden and system). A link (reparse point), to a folder or a file, is
// removed as the link itself, so what it leads to survives; where the
// system opens the link's target instead (Wine does, for every link), it is
// left, and `*kept_link` gets the path of the first such. Other items that
// cannot be deleted are left and the rest goes on.
// @return true when nothing is left at `path`.
bool DeleteFolderTree(const std::string& path, std::string* kept_link);

}  // namespace pbo
