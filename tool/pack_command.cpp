// pbo pack: the library's pack of a folder, with the tool's conventions: a
// fixed order, names refused rather than cut, the output path given whole.
#include "commands.h"
#include "paths.h"
#include "workflow/workflows.h"

namespace pbo_tool {

int RunPack(Context& c) {
  std::string source;
  if (!OperandPath(c, c.args.operands[0], &source)) return 1;
  if (!c.platform.IsFolder(source)) {
    c.reports.Error(DisplayPath(source) +
                    (c.platform.IsFile(source) ? ": not a folder" : ": no such folder"));
    return 1;
  }
  std::string output = source + ".pbo";
  if (!c.args.output.empty() && !OperandPath(c, c.args.output, &output)) return 1;
  if (c.platform.IsFolder(output)) {
    c.reports.Error(DisplayPath(output) + ": is a folder");
    return 1;
  }
  c.reports.set_archive(DisplayPath(output));
  pbo::PackOptions options;
  options.output = output;
  options.exact_names = true;
  options.sorted = true;
  options.strict_tree = true;
  const pbo::PackMode mode =
      c.args.compress ? pbo::PackMode::kCompressed : pbo::PackMode::kStored;
  return pbo::PackFolder(c.platform, source.c_str(), "", mode, options) ? 0 : 1;
}

}  // namespace pbo_tool
