/*
 * Builds the scratch folder on Win32 at a name from NewTempFolderPath and removes it with
 * DeleteTree, which hands folder links met inside to remove_link_ instead of entering them.
 */
#include <windows.h>

#include "support/scratch_folder.h"
#include "support/win32_files.h"

namespace pbo_test {

ScratchFolder::ScratchFolder(const std::string& prefix, void (*remove_link)(const std::string&))
    : path_(NewTempFolderPath(prefix)), remove_link_(remove_link) {
  // Anything already at that name is deleted first, so the folder starts empty.
  DeleteTree(path_, remove_link_);
  MakeFolders(path_);
}

ScratchFolder::~ScratchFolder() { DeleteTree(path_, remove_link_); }

std::string ScratchFolder::operator/(const std::string& relative) const {
  return path_ + "\\" + relative;
}

std::string ScratchFolder::Make(const std::string& relative) const {
  const std::string full = path_ + "\\" + relative;
  for (size_t i = path_.size() + 1; i < full.size(); ++i) {
    if (full[i] == '\\') CreateDirectoryA(full.substr(0, i).c_str(), nullptr);
  }
  return full;
}

}  // namespace pbo_test
