// pbo: lists, checks, unpacks and packs PBO archives from a shell.
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "pbo_version.h"
#include "tool_platform.h"

namespace {

using pbo_tool::Invocation;

int Run(const Invocation& args) {
  // The second argument is false with -q or when standard error is not a terminal. The reports,
  // and through them the platform, write to this terminal.
  pbo_tool::Terminal terminal(stderr,
                              !args.quiet && pbo_tool::StandardErrorIsTerminal());
  pbo_tool::Reports reports(terminal);
  std::unique_ptr<pbo::Platform> platform = pbo_tool::MakeToolPlatform(reports);
  unsigned threads = args.jobs;
  // hardware_concurrency returns 0 when the count is unknown, hence the fallback to one thread.
  if (threads == 0) threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  pbo_tool::Context context{args, *platform, reports, stdout, threads};
  // args.command is dereferenced here, so Run is reached only after main has dealt with --help and
  // --version.
  const std::string name = args.command->name;
  int status = 1;
  try {
    // The names differ, so at most one branch runs. A name matching none leaves status at 1.
    if (name == "list") status = pbo_tool::RunList(context);
    if (name == "unpack") status = pbo_tool::RunUnpack(context);
    if (name == "pack") status = pbo_tool::RunPack(context);
    if (name == "verify") status = pbo_tool::RunVerify(context);
    if (name == "cat") status = pbo_tool::RunCat(context);
  } catch (const std::bad_alloc&) {
    reports.Error("out of memory");
    status = 1;
  }
  terminal.ClearProgress();
  // A failed flush changes only a successful status, so a command that already failed keeps its
  // own report and status.
  if (std::fflush(stdout) != 0 && status == 0) status = pbo_tool::OutputFailed(context);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  pbo_tool::PrepareStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  Invocation invocation;
  std::string error;
  // Usage errors exit with 2, which sets them apart from the status 1 of a failed command.
  if (!pbo_tool::ParseCommandLine(args, &invocation, &error)) {
    std::fprintf(stderr, "pbo: %s\n", error.c_str());
    return 2;
  }
  // --version is checked before --help, so when both are given only the version is printed.
  if (invocation.version) {
    std::printf("pbo %s\n", PBO_VERSION);
    return 0;
  }
  if (invocation.help) {
    const std::string text = invocation.command != nullptr
                                 ? pbo_tool::CommandHelp(*invocation.command)
                                 : pbo_tool::MainHelp();
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  return Run(invocation);
}
