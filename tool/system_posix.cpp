// The tool on POSIX systems.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "paths.h"

#include "posix_platform.h"
#include "tool_platform.h"

namespace pbo_tool {

std::unique_ptr<pbo::Platform> MakeToolPlatform(Reports& reports) {
  auto platform = std::make_unique<ReportingPlatform<PosixPlatform>>(reports);
  PosixPlatform* posix = platform.get();
  // The failure source reaches the platform through a raw pointer, so the returned platform must
  // outlive any later FailureText call.
  reports.set_failure_source(
      [posix](const std::string& path) { return posix->TakeFailure(path); });
  return platform;
}

void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles and the call is
  // retried; any other error, or a failed LibraryPath, gives "".
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  std::string path;
  return LibraryPath(buffer.data(), &path) ? path : std::string();
}

}  // namespace pbo_tool
