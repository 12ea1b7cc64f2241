// A fresh, empty folder below the system's temporary folder for one test,
// deleted with everything in it when the object goes. POSIX paths use "/",
// Windows paths "\"; path() ends without a separator.
#pragma once
#include <string>

namespace pbo_test {

class ScratchFolder {
 public:
  // `prefix` starts the folder's name. `remove_link` (Windows only) removes
  // a folder link met inside when the folder goes, which is never entered;
  // without one such a link is removed as an empty folder.
  explicit ScratchFolder(const std::string& prefix = "pbo_test_",
                         void (*remove_link)(const std::string&) = nullptr);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + separator + relative; nothing is created.
  std::string operator/(const std::string& relative) const;
  // path() + separator + relative, with the folders on the way to its last
  // part created (a trailing separator makes the last part a folder too).
  std::string Make(const std::string& relative) const;

 private:
  std::string path_;
  // Windows only: POSIX removes links as links without help.
  [[maybe_unused]] void (*remove_link_)(const std::string&);
};

}  // namespace pbo_test
