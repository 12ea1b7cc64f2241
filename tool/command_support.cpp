/*
 * Holds the checks the commands share on their way to an archive: a path operand is turned into
 * the library's form, an archive is opened only once it is known to be an existing file, and a
 * failed write to standard output is reported. Each reports its failure through the context's
 * reports; OpenArchive returns null, OperandPath false and OutputFailed the status 1.
 */
#include "commands.h"
#include "paths.h"

namespace pbo_tool {

bool OperandPath(Context& c, const std::string& user_path, std::string* path) {
  if (LibraryPath(user_path, path)) return true;
  if (user_path.empty()) {
    c.reports.Error("empty path");
  } else {
    c.reports.Error(user_path +
                    ": a backslash in a path cannot be told from the "
                    "archive format's folder separator");
  }
  return false;
}

std::unique_ptr<pbo::InputFile> OpenArchive(Context& c, const std::string& path) {
  const std::string shown = DisplayPath(path);
  // The folder test comes first so that a folder gets its own message rather than "no such file".
  if (c.platform.IsFolder(path)) {
    c.reports.Error(shown + ": is a folder, not an archive");
    return nullptr;
  }
  if (!c.platform.IsFile(path)) {
    c.reports.Error(shown + ": no such file");
    return nullptr;
  }
  std::unique_ptr<pbo::InputFile> file = c.platform.OpenRead(path);
  if (!file) {
    // The system's words, when there are any, follow after a second colon.
    const std::string why = c.reports.FailureText(path);
    c.reports.Error(shown + ": cannot open file" + (why.empty() ? "" : ": " + why));
  }
  return file;
}

int OutputFailed(Context& c) {
  c.reports.Error("standard output: write error");
  return 1;
}

}  // namespace pbo_tool
