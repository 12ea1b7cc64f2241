/*
 * Creates the scratch folder on POSIX with mkdtemp below TMPDIR, or below /tmp when TMPDIR is
 * unset or empty, and the destructor removes it by walking it depth first with nftw. Make creates
 * each folder on the way by cutting the full path at every slash after path_.
 */
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/scratch_folder.h"

namespace pbo_test {

ScratchFolder::ScratchFolder(const std::string& prefix, void (*)(const std::string&))
    : remove_link_(nullptr) {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six trailing X's in place, so the pattern must be a writable buffer.
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Depth first, without following links; folders a test made unreadable
  // are opened up again first.
  nftw(
      path_.c_str(),
      [](const char* path, const struct stat*, int type, FTW*) {
        if (type == FTW_DP) {
          chmod(path, 0700);
          rmdir(path);
        } else {
          unlink(path);
        }
        // Returning 0 keeps the walk going past items that could not be removed.
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

std::string ScratchFolder::operator/(const std::string& relative) const {
  return path_ + "/" + relative;
}

std::string ScratchFolder::Make(const std::string& relative) const {
  const std::string full = path_ + "/" + relative;
  for (size_t i = path_.size() + 1; i < full.size(); ++i) {
    if (full[i] == '/') mkdir(full.substr(0, i).c_str(), 0755);
  }
  return full;
}

}  // namespace pbo_test
