// A pack over an earlier archive (stored and compressed, on a drive with and
// without hard links) stopped dead after each of its I/O calls in turn, the
// drive frozen as the crash left it: as a killed process leaves it, and as a
// power loss leaves it (data written since the last flush gone). At every
// moment the archive's name holds the earlier archive byte for byte or the
// complete new one, and ".bak", where present, the earlier archive or, until
// the call deletes it, the older backup; once the new archive has the name,
// ".bak" holds the earlier one. Only on a drive without hard links may the
// name be empty, between the two renames: at one moment at most, with the
// earlier archive as ".bak" and the complete new one under the temporary
// name. After every crash a new pack on that drive succeeds and leaves no
// temporary file, and one that fails (a source file locked) leaves a whole
// archive under the name.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "fault_matrix.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

using pbo::PackMode;

constexpr const char* kSource = kPackSource;
constexpr const char* kPrevious = kPreviousArchive;
constexpr char kArchive[] = "C:\\w\\O.pbo";
constexpr char kBak[] = "C:\\w\\O.pbo.bak";
constexpr char kTmp[] = "C:\\w\\O.pbo.tmp";
constexpr char kLocked[] = "C:\\w\\O\\tex\\b.paa";  // one of the source files

struct CrashCase {
  const char* what;
  PackMode mode;
  bool hard_links;
};

MemoryPlatform CrashPlatform(const CrashCase& c) {
  MemoryPlatform p;
  AddPackSource(p);
  p.AddFile(kArchive, kPrevious);
  p.AddFile(kBak, kOlderBackup);
  p.hard_links = c.hard_links;
  p.max_pull = 512;
  return p;
}

// What a file holds, in words: "missing", "earlier archive", "new archive",
// "older backup" or "something else".
std::string Holding(MemoryPlatform& p, const std::string& path, const std::string& fresh) {
  if (!p.IsFile(path)) return "missing";
  const std::string content = p.Content(path);
  if (content == kPrevious) return "earlier archive";
  if (content == fresh) return "new archive";
  if (content == kOlderBackup) return "older backup";
  return "something else";
}

// "earlier archive 0-41, new archive 42-45": what the name held at each
// moment, runs of moments taken together.
std::string Runs(const std::vector<std::string>& states) {
  std::string out;
  for (size_t i = 0; i < states.size();) {
    size_t j = i;
    while (j + 1 < states.size() && states[j + 1] == states[i]) ++j;
    if (!out.empty()) out += ", ";
    out += states[i] + " " + std::to_string(i) + (j > i ? "-" + std::to_string(j) : "");
    i = j + 1;
  }
  return out;
}

// The drive a crash left, checked; then packed again, and packed again with
// a source file locked.
void ExpectWholeAfterCrash(const MemoryPlatform& crashed, const std::string& fresh,
                           const CrashCase& c, std::string* name_held) {
  MemoryPlatform d = crashed;
  const std::string out = Holding(d, kArchive, fresh);
  const std::string bak = Holding(d, kBak, fresh);
  *name_held = out;
  if (out == "missing") {
    EXPECT_FALSE(c.hard_links) << "the name is empty although the drive has hard links";
    EXPECT_EQ(bak, "earlier archive");
    EXPECT_EQ(Holding(d, kTmp, fresh), "new archive");
  } else {
    EXPECT_TRUE(out == "earlier archive" || out == "new archive") << out;
    if (out == "new archive") {
      EXPECT_EQ(bak, "earlier archive");
    }
    EXPECT_TRUE(bak == "missing" || bak == "earlier archive" || bak == "older backup") << bak;
  }

  MemoryPlatform again = crashed;
  EXPECT_TRUE(pbo::PackFolder(again, kSource, "", c.mode));
  EXPECT_EQ(again.boxes, std::vector<std::string>{});
  EXPECT_EQ(Holding(again, kArchive, fresh), "new archive");
  EXPECT_EQ(Holding(again, kBak, fresh), out == "missing" ? bak : out);
  EXPECT_FALSE(again.Exists(kTmp)) << "the temporary file of the crash survived";

  MemoryPlatform failing = crashed;
  failing.FailPath(MemoryPlatform::kOpenRead, kLocked);
  EXPECT_FALSE(pbo::PackFolder(failing, kSource, "", c.mode));
  EXPECT_EQ(failing.boxes.size(), 1u);
  EXPECT_EQ(Holding(failing, kArchive, fresh), out);
  EXPECT_EQ(Holding(failing, kBak, fresh), out == "missing" ? bak : "missing");
  EXPECT_FALSE(failing.Exists(kTmp));
}

TEST(PackCrash, NameHoldsAWholeArchiveAfterACrashAtAnyMoment) {
  const CrashCase cases[] = {
      {"stored, hard links", PackMode::kStored, true},
      {"compressed, hard links", PackMode::kCompressed, true},
      {"stored, no hard links", PackMode::kStored, false},
      {"compressed, no hard links", PackMode::kCompressed, false},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform clean = CrashPlatform(c);
    ASSERT_TRUE(pbo::PackFolder(clean, kSource, "", c.mode));
    const std::string fresh = clean.Content(kArchive);
    const int calls = clean.TotalCalls();
    for (bool power_loss : {false, true}) {
      SCOPED_TRACE(power_loss ? "power loss" : "process killed");
      std::vector<std::string> held;
      for (int n = 0; n <= calls; ++n) {
        SCOPED_TRACE("crash after I/O call " + std::to_string(n));
        MemoryPlatform p = CrashPlatform(c);
        p.CrashAfter(n);
        pbo::PackFolder(p, kSource, "", c.mode);
        held.emplace_back();
        ExpectWholeAfterCrash(p.CrashedDrive(power_loss), fresh, c, &held.back());
      }
      int empty = 0;
      for (const std::string& h : held) empty += h == "missing";
      EXPECT_LE(empty, 1) << Runs(held);
      const std::string line = std::string(c.what) + ", " +
                               (power_loss ? "power loss" : "process killed") + ": " +
                               std::to_string(held.size()) + " moments: " + Runs(held);
      std::cout << "[ crash    ] " << line << "\n";
      ::testing::Test::RecordProperty(std::string(c.what) + (power_loss ? ", power" : ", kill"),
                                      static_cast<int>(held.size()));
    }
  }
}

}  // namespace
}  // namespace pbo_test
