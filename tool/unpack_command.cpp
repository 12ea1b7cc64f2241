// pbo unpack: the library's unpack into a folder the user may name, which
// is replaced only when empty or with --force.
#include <memory>

#include "commands.h"
#include "paths.h"
#include "pool_runner.h"
#include "thread_pool.h"
#include "workflow/names.h"
#include "workflow/workflows.h"

namespace pbo_tool {

// Returns 0 only when the unpack wrote and no checksum mismatch was counted; each refusal reports
// one error and returns 1.
int RunUnpack(Context& c) {
  std::string archive;
  if (!OperandPath(c, c.args.operands[0], &archive)) return 1;
  if (!c.platform.IsFile(archive)) {
    c.reports.Error(DisplayPath(archive) + (c.platform.IsFolder(archive)
                                                ? ": is a folder, not an archive"
                                                : ": no such file"));
    return 1;
  }
  // Without --output the folder comes from the archive path; a failing OperandPath on --output
  // stops with 1.
  std::string out = pbo::UnpackOutputFolder(archive, "");
  if (!c.args.output.empty() && !OperandPath(c, c.args.output, &out)) return 1;
  const std::string shown = DisplayPath(out);
  const std::string last = pbo::LastComponent(out);
  // A last component that is empty or made only of dots, as '.', '..' or a root, is refused.
  if (last.empty() || last.find_first_not_of('.') == std::string::npos) {
    c.reports.Error(shown + ": name a folder to unpack into, not '.' or '..' or a root");
    return 1;
  }
  if (c.platform.IsFolder(out)) {
    std::vector<pbo::FolderItem> items;
    // Without --force, a folder that cannot be listed counts as not empty; with --force any
    // existing folder is accepted.
    if (!c.args.force && (!c.platform.ListFolder(out, &items) || !items.empty())) {
      c.reports.Error(shown + ": folder is not empty (--force replaces it)");
      return 1;
    }
  } else if (c.platform.IsFile(out)) {
    c.reports.Error(shown + ": exists and is not a folder");
    return 1;
  }
  // Set before unpacking, so that the library's messages about entries name this archive.
  c.reports.set_archive(DisplayPath(archive));
  pbo::UnpackOptions options;
  options.output = out;
  // With more than one thread compressed entries are decoded and written
  // on a pool.
  std::unique_ptr<ThreadPool> pool;
  std::unique_ptr<PoolRunner> runner;
  // The pool and runner are declared outside the branch so that they live until UnpackArchive
  // returns; the options hold only a raw pointer to the runner.
  if (c.threads > 1) {
    pool = std::make_unique<ThreadPool>(c.threads);
    runner = std::make_unique<PoolRunner>(*pool);
    options.runner = runner.get();
  }
  const bool written = pbo::UnpackArchive(c.platform, archive.c_str(), "", options);
  return written && c.reports.checksum_mismatches() == 0 ? 0 : 1;
}

}  // namespace pbo_tool
