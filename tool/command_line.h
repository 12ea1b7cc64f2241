// The command line of pbo: a command, its operands and options.
//
// Options may come before, between or after the operands; "--" ends them.
// A value follows its option as the next argument ("-o DIR", "--output
// DIR") or joined to it ("-oDIR", "--output=DIR"); short flags may be
// grouped ("-fq").
#pragma once
#include <string>
#include <vector>

namespace pbo_tool {

// Option bits: which options a command takes.
enum OptionBit : unsigned {
  kOptJson = 1u << 0,
  kOptOutput = 1u << 1,
  kOptForce = 1u << 2,
  kOptCompress = 1u << 3,
  kOptQuiet = 1u << 4,
  kOptJobs = 1u << 5,
};

struct CommandSpec {
  const char* name;
  const char* operands;  // as shown in the usage line
  size_t operand_count;  // exactly this many
  unsigned options;      // OptionBit values
  const char* summary;   // one line for "pbo --help"
  const char* help;      // the rest of "pbo <command> --help"
};

// The commands in the order "pbo --help" lists them.
const std::vector<CommandSpec>& Commands();

struct Invocation {
  const CommandSpec* command = nullptr;  // null for "pbo --help" / "--version"
  bool help = false;                     // --help: show help, do nothing else
  bool version = false;                  // --version
  std::vector<std::string> operands;
  std::string output;  // -o; empty when not given
  bool json = false;
  bool force = false;
  bool compress = false;
  bool quiet = false;
  unsigned jobs = 0;  // -j; 0 when not given (one thread per processor)
};

// Parses the arguments after the program name.
// @return true, or false with `error` set to a one-line reason for wrong
//         usage (which the caller reports with exit status 2).
bool ParseCommandLine(const std::vector<std::string>& args, Invocation* out,
                      std::string* error);

// "pbo --help": the commands and the common conventions.
std::string MainHelp();
// "pbo <command> --help": usage line, description and options.
std::string CommandHelp(const CommandSpec& command);

}  // namespace pbo_tool
