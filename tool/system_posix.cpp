// The tool on POSIX systems.
#include <unistd.h>

#include "posix_platform.h"
#include "tool_platform.h"

namespace pbo_tool {

std::unique_ptr<pbo::Platform> MakeToolPlatform(Reports& reports) {
  auto platform = std::make_unique<ReportingPlatform<PosixPlatform>>(reports);
  PosixPlatform* posix = platform.get();
  reports.set_failure_source(
      [posix](const std::string& path) { return posix->TakeFailure(path); });
  return platform;
}

void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace pbo_tool
