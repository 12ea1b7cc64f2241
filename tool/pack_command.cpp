// pbo pack: the library's pack of a folder, with the tool's conventions: a
// fixed order, names refused rather than cut, the output path given whole.
#include <memory>

#include "commands.h"
#include "paths.h"
#include "pool_encoder.h"
#include "thread_pool.h"
#include "tool_platform.h"
#include "workflow/workflows.h"

namespace pbo_tool {

int RunPack(Context& c) {
  std::string source;
  if (!OperandPath(c, c.args.operands[0], &source)) return 1;
  // "pbo pack ." packs the working folder into an archive named after it.
  source = NamedFolder(source, CurrentFolder());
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
  // With more than one thread the files are encoded on a pool, read ahead
  // up to 32 MiB per thread so that every thread has work.
  std::unique_ptr<ThreadPool> pool;
  std::unique_ptr<PoolEncoder> encoder;
  if (c.args.compress && c.threads > 1) {
    pool = std::make_unique<ThreadPool>(c.threads);
    encoder = std::make_unique<PoolEncoder>(*pool, (uint64_t{32} << 20) * c.threads);
    options.encoder = encoder.get();
  }
  return pbo::PackFolder(c.platform, source.c_str(), "", mode, options) ? 0 : 1;
}

}  // namespace pbo_tool
