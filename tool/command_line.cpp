/*
 * Turns the argument list into an Invocation and builds the help texts, both from two tables.
 * kOptions describes each option, and Commands() gives each command with a bit mask of the options
 * it accepts. Parser walks the arguments once, with next_ as a shared cursor so an option can take
 * the following argument as its value. Options are checked against the command's mask, then
 * operands are checked against its operand_count. MainHelp and CommandHelp render the same tables,
 * so a command's usage shows exactly the options its mask allows.
 */
#include "command_line.h"

#include <cstdlib>

namespace pbo_tool {
namespace {

// `bit` is both the option's identity in Apply and its test against a command's options mask.
// value_name is printed only when takes_value is set.
struct OptionSpec {
  OptionBit bit;
  char short_name;  // 0: none
  const char* long_name;
  bool takes_value;
  const char* value_name;
  const char* help;
};

// `help` is nullptr only for --output, whose text CommandHelp picks per command. -h is absent here
// because the parser and CommandHelp handle it apart.
constexpr OptionSpec kOptions[] = {
    {kOptJson, 0, "json", false, "", "print one JSON array of the entries"},
    {kOptOutput, 'o', "output", true, "PATH", nullptr},  // help per command
    {kOptForce, 'f', "force", false, "", "replace an output folder that is not empty"},
    {kOptCompress, 0, "compress", false, "", "compress every entry (LZSS, with checksums)"},
    {kOptQuiet, 'q', "quiet", false, "", "no progress line"},
    {kOptJobs, 'j', "jobs", true, "N",
     "use N threads (default: one per processor; 1: no extra thread)"},
};

// A value after --jobs: a whole number from 1 to 1024.
bool ParseJobs(const std::string& text, unsigned* jobs) {
  // At most four digits keeps strtoul far from overflow. The range check then rejects 0 and
  // anything above 1024: "0100" gives 100, but "2048" fails.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < 1 || value > 1024) return false;
  *jobs = static_cast<unsigned>(value);
  return true;
}

// The pointer refers into the static vector from Commands(), so it stays valid for the rest of the
// program.
const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.long_name) return &option;
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptions) {
    // Options without a short form have short_name 0 and are skipped.
    if (option.short_name != 0 && name == option.short_name) return &option;
  }
  return nullptr;
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, Invocation* out, std::string* error)
      : args_(args), out_(out), error_(error) {}

  bool Run() {
    if (args_.empty()) return Fail("no command given (see 'pbo --help')");
    const std::string& first = args_[0];
    // Help is taken only as the first argument here. After 'help', a second argument names the
    // command whose help is wanted, and any later arguments are ignored.
    if (first == "--help" || first == "-h" || first == "help") {
      out_->help = true;
      if (first == "help" && args_.size() > 1) {
        out_->command = FindCommand(args_[1]);
        if (out_->command == nullptr) {
          return Fail("unknown command '" + args_[1] + "' (see 'pbo --help')");
        }
      }
      return true;
    }
    if (first == "--version") {
      out_->version = true;
      return true;
    }
    out_->command = FindCommand(first);
    if (out_->command == nullptr) {
      // No command matched and the argument starts with a dash, so an option came before any
      // command.
      if (!first.empty() && first[0] == '-') {
        return Fail("unknown option '" + first + "' (see 'pbo --help')");
      }
      return Fail("unknown command '" + first + "' (see 'pbo --help')");
    }
    bool options_end = false;
    for (next_ = 1; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      // An argument shorter than two characters, including a lone '-', is an operand, as is
      // everything after '--'.
      if (options_end || arg.size() < 2 || arg[0] != '-') {
        out_->operands.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg[1] == '-') {
        if (!LongOption(arg.substr(2))) return false;
      } else if (!ShortOptions(arg)) {
        return false;
      }
    }
    // A help request anywhere skips the operand count, so 'pbo cat -h' succeeds with no operands.
    if (out_->help) return true;
    const CommandSpec& command = *out_->command;
    // The count must match exactly; too few and too many are told apart for the message.
    if (out_->operands.size() < command.operand_count) {
      return Fail(std::string("missing operand; usage: pbo ") + command.name +
                  " " + command.operands);
    }
    if (out_->operands.size() > command.operand_count) {
      return Fail("unexpected operand '" + out_->operands[command.operand_count] +
                  "'; usage: pbo " + command.name + " " + command.operands);
    }
    return true;
  }

 private:
  bool Fail(const std::string& text) {
    *error_ = text;
    return false;
  }

  // Called only after Run has found a command, so out_->command is not null here.
  bool Unknown(const std::string& shown) {
    return Fail("unknown option '" + shown + "' for '" + out_->command->name +
                "' (see 'pbo " + out_->command->name + " --help')");
  }

  // Accepts '--name=value' or '--name value'. In the second form the next argument is taken even
  // if it starts with a dash, so '--output -x' sets output to "-x". '--help' ignores any '=value'.
  bool LongOption(const std::string& text) {
    const size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    if (name == "help") {
      out_->help = true;
      return true;
    }
    const OptionSpec* option = FindLong(name);
    // An option that exists but is not in this command's mask is reported the same as an unknown
    // one.
    if (option == nullptr || (out_->command->options & option->bit) == 0) {
      return Unknown("--" + name);
    }
    std::string value;
    if (option->takes_value) {
      if (equals != std::string::npos) {
        value = text.substr(equals + 1);
      } else if (next_ < args_.size()) {
        value = args_[next_++];
      } else {
        return Fail("option '--" + name + "' needs a value");
      }
    } else if (equals != std::string::npos) {
      return Fail("option '--" + name + "' takes no value");
    }
    return Apply(*option, "--" + name, value);
  }

  // Handles a cluster of short options such as '-qf', applied left to right. A letter that takes a
  // value uses the rest of the argument, or the next argument if nothing follows, and ends the
  // cluster. Thus '-j4' and '-j 4' both give 4, and '-oq' sets output to "q".
  bool ShortOptions(const std::string& arg) {
    for (size_t i = 1; i < arg.size(); ++i) {
      if (arg[i] == 'h') {
        out_->help = true;
        continue;
      }
      const OptionSpec* option = FindShort(arg[i]);
      const std::string shown = std::string("-") + arg[i];
      if (option == nullptr || (out_->command->options & option->bit) == 0) {
        return Unknown(shown);
      }
      if (!option->takes_value) {
        if (!Apply(*option, shown, std::string())) return false;
        continue;
      }
      std::string value = arg.substr(i + 1);
      if (value.empty()) {
        if (next_ >= args_.size()) return Fail("option '" + shown + "' needs a value");
        value = args_[next_++];
      }
      return Apply(*option, shown, value);
    }
    return true;
  }

  // Flag options may repeat harmlessly, and a later --output or --jobs replaces the earlier value.
  // An empty value such as '--output=' fails.
  bool Apply(const OptionSpec& option, const std::string& shown,
             const std::string& value) {
    switch (option.bit) {
      case kOptJson: out_->json = true; break;
      case kOptForce: out_->force = true; break;
      case kOptCompress: out_->compress = true; break;
      case kOptQuiet: out_->quiet = true; break;
      case kOptOutput:
        if (value.empty()) return Fail("option '" + shown + "' needs a value");
        out_->output = value;
        break;
      case kOptJobs:
        if (!ParseJobs(value, &out_->jobs)) {
          return Fail("option '" + shown + "' takes a number of threads from 1 to 1024, not '" +
                      value + "'");
        }
        break;
    }
    return true;
  }

  const std::vector<std::string>& args_;
  Invocation* out_;
  std::string* error_;
  // Index of the next argument not yet consumed. The Run loop and the option handlers both advance
  // it.
  size_t next_ = 0;
};

}  // namespace

const std::vector<CommandSpec>& Commands() {
  // Built once on first call. Each entry gives the name, operand text, operand count, option mask,
  // summary and help text.
  static const std::vector<CommandSpec> commands = {
      {"list", "ARCHIVE", 1, kOptJson, "list the entries of an archive",
       "Lists the entries in header order, one line each: method, original\n"
       "size, data size, time stamp (UTC) and name as stored. Sizes are in\n"
       "bytes; a stored entry's original size is usually 0.\n"
       "\n"
       "With --json, prints one JSON array of objects with the keys name,\n"
       "method (\"stored\" or \"compressed\"), original_size, data_size,\n"
       "timestamp (Unix seconds, as stored) and offset (where the entry's\n"
       "data starts in the file, found from the data sizes).\n"},
      {"unpack", "ARCHIVE", 1, kOptOutput | kOptForce | kOptQuiet | kOptJobs,
       "unpack every entry into a folder",
       "Writes every entry below the output folder, backslashes in names taken\n"
       "as folder separators, each file dated by its time stamp. Compressed\n"
       "entries are checked against their checksums: a mismatch is reported,\n"
       "the file is written all the same, and the exit status is 1.\n"
       "An archive with an entry name that would leave the folder (or that\n"
       "Windows cannot use) is refused before anything is written.\n"},
      {"pack", "FOLDER", 1, kOptOutput | kOptCompress | kOptQuiet | kOptJobs,
       "pack a folder into an archive",
       "Packs every file below FOLDER, depth first and each folder's items in\n"
       "byte order of their names, so the same tree always gives the same\n"
       "archive. An archive already at the output path is kept as\n"
       "<ARCHIVE>.bak. A name that cannot be an entry name (a backslash, a\n"
       "Windows device name, more than 255 bytes, ...) is refused.\n"},
      {"verify", "ARCHIVE", 1, kOptQuiet | kOptJobs,
       "check an archive completely",
       "Reads the whole archive: the header, every entry's data and checksum,\n"
       "the names, and that nothing follows the data. Prints one summary line\n"
       "and exits 0, or lists each problem and exits 1.\n"},
      {"cat", "ARCHIVE ENTRY", 2, 0, "write one entry's content to standard output",
       "Writes the content of ENTRY to standard output; '/' and '\\' both\n"
       "separate folders in ENTRY. A checksum mismatch is reported after the\n"
       "content and gives exit status 1.\n"},
  };
  return commands;
}

bool ParseCommandLine(const std::vector<std::string>& args, Invocation* out,
                      std::string* error) {
  // The Parser holds references to `args` and `out` only for the length of this call.
  return Parser(args, out, error).Run();
}

std::string MainHelp() {
  std::string text =
      "usage: pbo <command> [options] ...\n"
      "\n"
      "Lists, checks, unpacks and packs PBO archives.\n"
      "\n"
      "commands:\n";
  for (const CommandSpec& command : Commands()) {
    std::string left = std::string("  ") + command.name + " " + command.operands;
    // Pads the left column to 24 characters, or adds one space when it is longer, so the summaries
    // line up. For example, "  cat ARCHIVE ENTRY" has 19 characters and gets 5 spaces.
    left.resize(left.size() < 24 ? 24 : left.size() + 1, ' ');
    text += left + command.summary + "\n";
  }
  text +=
      "\n"
      "'pbo <command> --help' shows a command's options; 'pbo --version' the\n"
      "version. Errors go to standard error as 'pbo: <file>: <reason>'. Exit\n"
      "status: 0 success, 1 failure, 2 wrong usage.\n";
  return text;
}

std::string CommandHelp(const CommandSpec& command) {
  std::string text = std::string("usage: pbo ") + command.name + " " +
                     command.operands;
  for (const OptionSpec& option : kOptions) {
    if ((command.options & option.bit) == 0) continue;
    text += " [";
    // The usage line shows an option's short form when it has one, else its long form.
    text += option.short_name != 0 ? std::string("-") + option.short_name
                                   : std::string("--") + option.long_name;
    if (option.takes_value) text += std::string(" ") + option.value_name;
    text += "]";
  }
  text += "\n\n";
  text += command.help;
  text += "\noptions:\n";
  for (const OptionSpec& option : kOptions) {
    if ((command.options & option.bit) == 0) continue;
    std::string left = "  ";
    if (option.short_name != 0) left += std::string("-") + option.short_name + ", ";
    left += std::string("--") + option.long_name;
    if (option.takes_value) left += std::string(" ") + option.value_name;
    left.resize(left.size() < 24 ? 24 : left.size() + 1, ' ');
    const char* help = option.help;
    // The text for --output depends on the command. Any command other than pack gets the unpack
    // text, whose second line is indented to the help column.
    if (option.bit == kOptOutput) {
      help = std::string(command.name) == "pack"
                 ? "the archive to write (default: FOLDER.pbo beside FOLDER)"
                 : "the folder to unpack into (default: beside the archive,\n"
                   "                        named after it without its extension)";
    }
    text += left + help + "\n";
  }
  // Listed for every command because the parser accepts -h and --help whatever the mask.
  text += "  -h, --help              show this help\n";
  return text;
}

}  // namespace pbo_tool
