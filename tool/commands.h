// The commands of pbo. Each returns the exit status: 0 success, 1 failure
// (reported on standard error as it happened).
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "command_line.h"
#include "reports.h"
#include "workflow/platform.h"

namespace pbo_tool {

struct Context {
  const Invocation& args;
  pbo::Platform& platform;
  Reports& reports;
  std::FILE* out;    // standard output
  unsigned threads;  // from -j, or one per processor
};

int RunList(Context& c);
int RunUnpack(Context& c);
int RunPack(Context& c);
int RunVerify(Context& c);
int RunCat(Context& c);

// --- shared by the commands

// The library form of a path operand, or a report and false when it has
// none (on POSIX: a backslash in it).
bool OperandPath(Context& c, const std::string& user_path, std::string* path);

// Opens an existing archive for reading; reports and returns null when it
// is missing, a folder, or cannot be opened.
std::unique_ptr<pbo::InputFile> OpenArchive(Context& c, const std::string& path);

// Reports a failed write to standard output. @return 1.
int OutputFailed(Context& c);

}  // namespace pbo_tool
