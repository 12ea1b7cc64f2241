// Writing inside the unpacker's output folder, as the file system places
// things: every folder level and every file is checked by what the system
// says it is and where it lies, never by its name, before anything is made
// in it or written to it.
#pragma once
#include <memory>
#include <string>

#include "workflow/platform.h"

namespace pbo {

// Creates the missing folders of `relative` inside `root`, one level at a
// time; `real_root` is root's final path (RealFolder). Each level, made or
// found, must be a folder, not a link, whose final path lies below
// real_root before the next is made. Paths reach no further than MAX_PATH,
// as the ANSI calls do. @return true when every level passed.
bool CreateFoldersInside(const std::wstring& real_root, const std::string& root,
                         const std::string& relative);

// Whether CreateFileInside walks the file's folder levels before making it:
// kJustMade when CreateFoldersInside proved them just before.
enum class FolderCheck { kWalk, kJustMade };

// Creates or truncates the file root\relative for writing; every folder on
// its way must already pass as in CreateFoldersInside (checked again with
// kWalk, taken from the call just made with kJustMade). A new file is made
// only where no item has the name (a link that leads nowhere has one, and
// is not followed); an existing item is opened as itself and must be a
// plain file. Either way the file's final path must lie below real_root;
// a file made that fails it is deleted again, an existing one is truncated
// only after it passed. @return null on failure.
std::unique_ptr<OutputFile> CreateFileInside(const std::wstring& real_root,
                                             const std::string& root,
                                             const std::string& relative,
                                             FolderCheck folders);

}  // namespace pbo
