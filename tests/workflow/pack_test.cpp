// PackFolder in both modes on the in-memory platform: the preamble, the
// ".bak" rules, the archive bytes, scan order, progress, and the failures
// that must leave the previous archive in place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lzss_encode.h"
#include "support/archive_builder.h"
#include "support/memory_platform.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

using pbo::PackMode;
constexpr int32_t kSampleStamp = 1120737600;  // 2005-07-07 12:00:00 UTC

std::vector<TestEntry> Entries(MemoryPlatform& p, const std::string& archive) {
  std::vector<TestEntry> entries;
  EXPECT_TRUE(SplitArchive(p.Bytes(archive), &entries)) << archive;
  return entries;
}

std::vector<std::string> Names(const std::vector<TestEntry>& entries) {
  std::vector<std::string> names;
  for (const TestEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(PackPreamble, MissingFolderIsReportedWithThePathAsPassedAndNothingElse) {
  struct Case {
    const char* source;
    const char* destination;
    std::string named;
  } cases[] = {
      {"C:\\nope", "", "C:\\nope"},
      {"C:\\nope\\", nullptr, "C:\\nope\\"},
      {nullptr, nullptr, ""},
      {"C:\\src", "D:\\out", "D:\\out"},  // no backslash added
  };
  for (const Case& c : cases) {
    for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
      MemoryPlatform p;
      p.AddFile("C:\\src\\a.txt", "a");
      EXPECT_FALSE(pbo::PackFolder(p, c.source, c.destination, mode));
      EXPECT_EQ(p.reports, std::vector<std::string>{
                               "box Directory does not exists: \r\n" + c.named +
                               "\r\nProcess abortred."});
      EXPECT_EQ(p.Tree("C:"), (std::vector<std::string>{"src\\", "src\\a.txt"}));
    }
  }
}

// A path longer than 255 characters is refused whole, never cut: cut, the
// source or destination would name a sibling whose name begins the same way
// (here one holding other files), and the output path would lose its end.
// One trailing backslash beyond 255 is no part of the folder's name.
TEST(PackPreamble, PathsLongerThanTheLibraryHoldsAreRefusedWhole) {
  const std::string long_source = "C:\\" + std::string(253, 's');        // 256
  const std::string long_destination = "C:\\" + std::string(253, 'd');  // 256
  const std::string deep = "C:\\" + std::string(240, 'o');               // 243
  const std::string named = "C:\\" + std::string(20, 'n');
  const std::string at_limit = "C:\\" + std::string(248, 'e');           // 251
  const std::string full = "C:\\" + std::string(240, 'q') + "\\" + std::string(11, 'r');
  const std::string too_long = "\r\nPath is too long.";
  struct Case {
    std::string what, source, destination;
    bool packed;
    std::vector<std::string> reports;  // empty when packed
  };
  const std::vector<Case> cases = {
      {"source", long_source, "", false,
       {"box Cann't open directory: \r\n" + long_source + too_long}},
      {"destination", named, long_destination, false,
       {"box Cann't open directory: \r\n" + long_destination + too_long}},
      {"output path of 268 characters", named, deep, false,
       {"range 0 1000", "pos 0",
        "box Cann't create file: \r\n" + deep + "\\" + std::string(20, 'n') + ".pbo" + too_long}},
      {"output path of 255 characters", at_limit, "", true, {}},
      {"source of 255 characters and a backslash", full + "\\", "C:\\", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p;
    for (const std::string& folder : {long_source, long_destination, deep, named, at_limit, full}) {
      p.AddFile(folder + "\\mine.txt", "mine");
      p.AddFile(folder.substr(0, 255) + "\\sibling.txt", "sibling");
    }
    const std::vector<std::string> before = p.Tree("C:");
    EXPECT_EQ(pbo::PackFolder(p, c.source.c_str(), c.destination.c_str(), PackMode::kStored),
              c.packed);
    if (c.packed) {
      EXPECT_TRUE(p.boxes.empty());
      continue;
    }
    EXPECT_EQ(p.reports, c.reports);
    EXPECT_EQ(p.Tree("C:"), before);
  }
}

TEST(PackPreamble, OutputPathFollowsSourceAndDestination) {
  struct Case {
    const char* source;
    const char* destination;
    const char* archive;
  } cases[] = {
      {"C:\\work\\O\\", "", "C:\\work\\O.pbo"},
      {"C:\\work\\O", nullptr, "C:\\work\\O.pbo"},
      {"C:\\work\\O", "D:\\out", "D:\\out\\O.pbo"},
      {"C:\\work\\O\\", "D:\\out\\", "D:\\out\\O.pbo"},
  };
  for (const Case& c : cases) {
    MemoryPlatform p;
    p.AddFile("C:\\work\\O\\a.txt", "abc");
    p.AddFolder("D:\\out");
    ASSERT_TRUE(pbo::PackFolder(p, c.source, c.destination, PackMode::kStored))
        << c.source;
    EXPECT_EQ(Names(Entries(p, c.archive)), std::vector<std::string>{"a.txt"});
  }
}

TEST(PackPreamble, OldArchiveMovesToBakReplacingAnOlderBackup) {
  MemoryPlatform p;
  p.AddFile("C:\\w\\O\\a.txt", "new");
  p.AddFile("C:\\w\\O.pbo", "previous archive");
  p.AddFile("C:\\w\\O.pbo.bak", "older backup");
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\w\\O", "", PackMode::kStored));
  EXPECT_EQ(p.Content("C:\\w\\O.pbo.bak"), "previous archive");
  EXPECT_EQ(Names(Entries(p, "C:\\w\\O.pbo")), std::vector<std::string>{"a.txt"});

  // Without an archive of that name an old backup is left alone.
  MemoryPlatform q;
  q.AddFile("C:\\w\\O\\a.txt", "new");
  q.AddFile("C:\\w\\O.pbo.bak", "older backup");
  ASSERT_TRUE(pbo::PackFolder(q, "C:\\w\\O", "", PackMode::kStored));
  EXPECT_EQ(q.Content("C:\\w\\O.pbo.bak"), "older backup");
}

// An older backup that cannot be deleted, or an archive that can be neither
// moved nor replaced (open elsewhere without deletion shared), stops the call
// before anything is written: the bar is set up, the label never changes.
TEST(PackPreamble, BackupThatCannotBeMadeStopsBeforeAnyWork) {
  using Setup = std::function<void(MemoryPlatform&)>;
  struct Case {
    const char* what;
    Setup setup;
    const char* bak;  // what ".bak" holds afterwards; null: nothing
  } cases[] = {
      {"older backup cannot be deleted",
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kRemoveFile, 1); }, "older backup"},
      {"older backup is read-only",
       [](MemoryPlatform& p) { p.SetHold("C:\\w\\O.pbo.bak", pbo::FileHold::kRenameOnly); },
       "older backup"},
      {"archive open elsewhere, deletion not shared",
       [](MemoryPlatform& p) { p.SetHold("C:\\w\\O.pbo", pbo::FileHold::kLocked); }, nullptr},
      {"the archive's hold cannot be read",
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kHoldOn, 1); }, nullptr},
      {"a folder named like the backup",
       [](MemoryPlatform& p) {
         p.RemoveFile("C:\\w\\O.pbo.bak");
         p.AddFolder("C:\\w\\O.pbo.bak");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
      SCOPED_TRACE(c.what);
      MemoryPlatform p;
      p.AddFile("C:\\w\\O\\a.txt", "new");
      p.AddFile("C:\\w\\O.pbo", "previous archive");
      p.AddFile("C:\\w\\O.pbo.bak", "older backup");
      c.setup(p);
      EXPECT_FALSE(pbo::PackFolder(p, "C:\\w\\O", "", mode));
      EXPECT_EQ(p.reports, (std::vector<std::string>{
                               "range 0 1000", "pos 0",
                               "box Cann't create backup file: \r\nC:\\w\\O.pbo.bak\r\n"
                               "File can be opened by other process."}));
      EXPECT_EQ(p.Content("C:\\w\\O.pbo"), "previous archive");
      if (c.bak != nullptr) {
        EXPECT_EQ(p.Content("C:\\w\\O.pbo.bak"), c.bak);
      } else {
        EXPECT_FALSE(p.IsFile("C:\\w\\O.pbo.bak"));
      }
      EXPECT_FALSE(p.Exists("C:\\w\\O.pbo.tmp"));
      EXPECT_EQ(p.Calls(MemoryPlatform::kCreateWrite), 0);
    }
  }
}

TEST(PackPreamble, OutputThatCannotBeCreatedLeavesThePreviousArchiveAlone) {
  MemoryPlatform p;
  p.AddFile("C:\\w\\O\\a.txt", "new");
  p.AddFile("C:\\w\\O.pbo", "previous archive");
  p.FailCall(MemoryPlatform::kCreateWrite, 1);
  EXPECT_FALSE(pbo::PackFolder(p, "C:\\w\\O", "", PackMode::kStored));
  EXPECT_EQ(p.boxes, std::vector<std::string>{
                         "Cann't create file: \r\nC:\\w\\O.pbo\r\n"
                         "File can be opened by other process."});
  EXPECT_EQ(p.Tree("C:\\w"), (std::vector<std::string>{"o\\", "o.pbo", "o\\a.txt"}));
  EXPECT_EQ(p.Content("C:\\w\\O.pbo"), "previous archive");
  // The bar was set up before the failure; the label was not touched.
  EXPECT_EQ(p.Positions(), std::vector<int>{0});
  EXPECT_TRUE(p.Texts().empty());

  // A folder in the archive's place cannot be replaced by a file.
  MemoryPlatform q;
  q.AddFile("C:\\w\\O\\a.txt", "new");
  q.AddFolder("C:\\w\\O.pbo");
  EXPECT_FALSE(pbo::PackFolder(q, "C:\\w\\O", "", PackMode::kCompressed));
  EXPECT_EQ(q.boxes, std::vector<std::string>{
                         "Cann't create file: \r\nC:\\w\\O.pbo\r\n"
                         "File can be opened by other process."});
  EXPECT_TRUE(q.IsFolder("C:\\w\\O.pbo"));
  EXPECT_FALSE(q.Exists("C:\\w\\O.pbo.tmp"));
}

// The stored archive, byte for byte: entries in scan order (a subfolder's
// files where the subfolder was listed), method 0, original size 0, the time
// stamp, the data size; then the data of the non-empty files.
TEST(PackStored, ArchiveBytesFollowScanOrder) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\z.txt", "zz");
  p.AddFile("C:\\src\\tex\\b.paa", "bbb");
  p.AddFile("C:\\src\\tex\\deep\\c", "c");
  p.AddFile("C:\\src\\empty", "");
  p.AddFolder("C:\\src\\nothing\\inside");
  p.SetListingOrder("C:\\src", {"tex", "z.txt", "nothing", "empty"});
  p.SetListingOrder("C:\\src\\tex", {"deep", "b.paa"});
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));

  std::vector<uint8_t> expected;
  auto entry = [&](const std::string& name, uint32_t size) {
    expected.insert(expected.end(), name.begin(), name.end());
    uint8_t fields[21] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0x40, 0x19, 0xCD, 0x42,  // time stamp 1120737600
                          static_cast<uint8_t>(size), 0, 0, 0};
    expected.insert(expected.end(), fields, fields + 21);
  };
  entry("tex\\deep\\c", 1);
  entry("tex\\b.paa", 3);
  entry("z.txt", 2);
  entry("empty", 0);
  expected.insert(expected.end(), 21, 0);
  for (char c : std::string("cbbbzz")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(p.Bytes("C:\\src.pbo"), expected);
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_EQ(p.OpenHandles(), 0);
}

TEST(PackBoth, FolderWithoutFilesGivesTheTerminatingEntryAlone) {
  for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
    MemoryPlatform p;
    p.AddFolder("C:\\src\\sub\\subsub");
    ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", mode));
    EXPECT_EQ(p.Bytes("C:\\src.pbo"), std::vector<uint8_t>(21, 0));
    EXPECT_EQ(p.reports, (std::vector<std::string>{"range 0 1000", "pos 0",
                                                   "text read entries"}));
  }
}

// The abc.txt example: header entry with the provisional size replaced by
// the compressed length 8 at offset 7 + 17, then the terminator, then one
// group of three literals and the checksum 294.
TEST(PackCompressed, SingleSmallFileGivesTheKnownBytes) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\abc.txt", "abc");
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kCompressed));
  std::vector<uint8_t> expected = ToBytes("abc.txt");
  uint8_t fields[21] = {0,                       // end of the name
                        0x73, 0x72, 0x70, 0x43,  // method "srpC"
                        3,    0,    0,    0,     // original size
                        0,    0,    0,    0,     // reserved
                        0x40, 0x19, 0xCD, 0x42,  // time stamp 1120737600
                        8,    0,    0,    0};    // data size, at offset 24
  expected.insert(expected.end(), fields, fields + 21);
  expected.insert(expected.end(), 21, 0);
  for (uint8_t b : {0x07, 0x61, 0x62, 0x63, 0x26, 0x01, 0x00, 0x00}) expected.push_back(b);
  EXPECT_EQ(p.Bytes("C:\\src.pbo"), expected);
}

TEST(PackCompressed, DataIsTheEncoderOutputAndEachSizeLandsInItsOwnEntry) {
  MemoryPlatform p;
  std::string first = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";  // name of 5
  std::string second = "the quick brown fox jumps over the lazy dog " + first;
  p.AddFile("C:\\src\\1.txt", first);
  p.AddFile("C:\\src\\22222.txt", second);  // name of 9
  p.AddFile("C:\\src\\empty", "");
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kCompressed));
  std::vector<uint8_t> archive = p.Bytes("C:\\src.pbo");
  std::vector<TestEntry> entries = Entries(p, "C:\\src.pbo");
  ASSERT_EQ(entries.size(), 3u);
  const std::string* contents[] = {&first, &second, nullptr};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].method, kSrpc);
    EXPECT_EQ(entries[i].timestamp, kSampleStamp);
    if (contents[i] == nullptr) {  // empty file: sizes 0, no data at all
      EXPECT_EQ(entries[i].original_size, 0);
      EXPECT_TRUE(entries[i].data.empty());
      continue;
    }
    const std::string& c = *contents[i];
    EXPECT_EQ(entries[i].original_size, static_cast<int32_t>(c.size()));
    EXPECT_EQ(entries[i].data,
              pbo::CompressBlock(reinterpret_cast<const uint8_t*>(c.data()), c.size()));
  }
  // Data sizes at 5 + 17 and, after the first entry's 5 + 21 bytes, at
  // 26 + 9 + 17.
  EXPECT_EQ(static_cast<size_t>(archive[22]), entries[0].data.size());
  EXPECT_EQ(static_cast<size_t>(archive[52]), entries[1].data.size());
}

TEST(PackStored, ProgressPointPerFileWithData) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\a", std::string(100, 'a'));
  p.AddFile("C:\\src\\empty", "");
  p.AddFile("C:\\src\\b", std::string(300, 'b'));
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));
  EXPECT_EQ(p.reports, (std::vector<std::string>{
                           "range 0 1000", "pos 0", "text read entries",
                           "pos 250", "text 25 %", "pump",
                           "pos 1000", "text 100 %", "pump"}));
}

// Encoder group ends make a progress point when the bytes done over the whole
// call reach a multiple of 1000; each file ends with a point of its own.
TEST(PackCompressed, ProgressAtThousandsOfTheWholeCallAndAtEachFileEnd) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\a", Unrepeating(200));
  p.AddFile("C:\\src\\b", Unrepeating(3000));  // 375 groups of 8 literals
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kCompressed));
  // Total 3200: 200 (end of a), 1000, 2000, 3000, 3200 (end of b).
  EXPECT_EQ(p.Positions(), (std::vector<int>{0, 62, 312, 625, 937, 1000}));
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{"read entries", "6 %", "31 %",
                                                 "62 %", "93 %", "100 %"}));
}

TEST(PackBoth, NamesAreRelativeAndLongOnesAreCutWithTheRightData) {
  std::string long_name = std::string(150, 'd') + "\\" + std::string(150, 'f');
  for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
    MemoryPlatform p;
    p.AddFile("C:\\src\\" + long_name, "long");
    ASSERT_TRUE(pbo::PackFolder(p, "C:\\src\\", "", mode));
    std::vector<TestEntry> entries = Entries(p, "C:\\src.pbo");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, long_name.substr(0, 255));
    EXPECT_EQ(entries[0].data_size, mode == PackMode::kStored ? 4 : 9);
    EXPECT_TRUE(p.boxes.empty());
  }
}

TEST(PackBoth, TableGrowsPastTenThousandFiles) {
  MemoryPlatform p;
  for (int i = 0; i < 10001; ++i) p.AddFile("C:\\src\\f" + std::to_string(i), "x");
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));
  std::vector<TestEntry> entries = Entries(p, "C:\\src.pbo");
  ASSERT_EQ(entries.size(), 10001u);
  EXPECT_EQ(entries.back().name, "f10000");
}

TEST(PackBoth, FolderLinksLeadingBackAreNotEnteredAgain) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\a.txt", "a");
  p.AddFile("C:\\src\\sub\\b.txt", "b");
  p.AddLink("C:\\src\\sub\\up", "C:\\src");         // back to the source
  p.AddLink("C:\\src\\sub\\self", "C:\\src\\sub");  // back to its own folder
  p.AddFile("C:\\other\\c.txt", "c");
  p.AddLink("C:\\src\\ext", "C:\\other");  // elsewhere: scanned like a folder
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));
  EXPECT_EQ(Names(Entries(p, "C:\\src.pbo")),
            (std::vector<std::string>{"a.txt", "sub\\b.txt", "ext\\c.txt"}));
}

// Thirty levels, each with a file and two links to the next: a walk of
// every path would make 2^30 visits. Each folder is entered once, under the
// first way the scan meets it; a link to a folder packed already (here a
// sibling) is not followed again.
TEST(PackBoth, EachFolderIsPackedOnceHoweverLinksReachIt) {
  MemoryPlatform p;
  constexpr int kLevels = 30;
  auto level = [](int i) { return "C:\\levels\\L" + std::to_string(i); };
  for (int i = 0; i <= kLevels; ++i) p.AddFile(level(i) + "\\f.txt", std::to_string(i));
  for (int i = 0; i < kLevels; ++i) {
    p.AddLink(level(i) + "\\a", level(i + 1));
    p.AddLink(level(i) + "\\b", level(i + 1));
  }
  p.AddFile("C:\\levels\\L0\\plain\\p.txt", "p");
  p.AddLink("C:\\levels\\L0\\to_plain", "C:\\levels\\L0\\plain");
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\levels\\L0", "C:\\", PackMode::kStored));
  std::vector<std::string> want = {"f.txt"};
  std::string prefix;
  for (int i = 1; i <= kLevels; ++i) {
    prefix += "a\\";
    want.push_back(prefix + "f.txt");
  }
  want.push_back("plain\\p.txt");
  EXPECT_EQ(Names(Entries(p, "C:\\L0.pbo")), want);
}

// Where the file system gives no volume numbers (nested mounts under Wine),
// two plain folders can share an identity. Only links can lead back, so a
// plain folder is entered whatever its identity; a link to one of them is
// still not followed again.
TEST(PackBoth, PlainFoldersSharingAnIdentityAreAllPacked) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\a.txt", "a");
  p.AddFile("C:\\src\\mount\\b.txt", "b");
  p.AddFile("C:\\src\\mount\\inner\\c.txt", "c");
  p.AddLink("C:\\src\\mount\\inner\\back", "C:\\src");
  for (const char* folder : {"C:\\src", "C:\\src\\mount", "C:\\src\\mount\\inner"}) {
    p.SetIdentity(folder, 1);
  }
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));
  EXPECT_EQ(Names(Entries(p, "C:\\src.pbo")),
            (std::vector<std::string>{"a.txt", "mount\\b.txt", "mount\\inner\\c.txt"}));
}

// An item whose name the ANSI code page cannot hold could only be reached
// by a look-alike name that may be another item's: the pack stops with a
// box naming it, and the previous archive stays.
TEST(PackBoth, NameOutsideTheCodePageStopsThePack) {
  const char* const items[] = {"C:\\src\\sub\\?.txt", "C:\\src\\?"};
  for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
    for (const char* item : items) {
      SCOPED_TRACE(item);
      MemoryPlatform p;
      p.AddFile("C:\\src\\a.txt", "a");
      p.AddFile("C:\\src\\sub\\?.txt", "look-alike");
      p.AddFile("C:\\src\\?\\b.txt", "b");
      p.SetInexactName(item);
      p.AddFile("C:\\src.pbo", "previous archive");
      EXPECT_FALSE(pbo::PackFolder(p, "C:\\src", "", mode));
      EXPECT_EQ(p.boxes, std::vector<std::string>{
                             "Cann't pack file: \r\n" + std::string(item) +
                             "\r\nFile name has characters outside the system's code page."});
      EXPECT_EQ(p.Content("C:\\src.pbo"), "previous archive");
      EXPECT_FALSE(p.Exists("C:\\src.pbo.tmp"));
      EXPECT_FALSE(p.Exists("C:\\src.pbo.bak"));
    }
  }
}

// The archive, its backup and the temporary file the archive is written to
// (here also one left by an interrupted call, which the call overwrites)
// lie inside the source folder; none of them becomes an entry.
TEST(PackBoth, ArchiveBackupAndTemporaryFileInsideTheSourceAreNotPacked) {
  for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
    MemoryPlatform p;
    p.AddFile("C:\\src\\a.txt", "a");
    p.AddFile("C:\\src\\out\\src.pbo", "previous archive");
    p.AddFile("C:\\src\\out\\src.pbo.tmp", "left by an interrupted call");
    p.AddFile("C:\\src\\out\\other.pbo", "o");
    ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "C:\\src\\OUT", mode));
    EXPECT_EQ(Names(Entries(p, "C:\\src\\out\\src.pbo")),
              (std::vector<std::string>{"a.txt", "out\\other.pbo"}));
    EXPECT_EQ(p.Content("C:\\src\\out\\src.pbo.bak"), "previous archive");
    EXPECT_FALSE(p.Exists("C:\\src\\out\\src.pbo.tmp"));
  }
}

// Notes each call that makes, moves or removes a name ("link a -> b",
// "over a -> b" for a replacing rename, "rename a -> b", "remove a", with
// " (fails)" when it fails), paths given without their folder.
class NamingLog : public MemoryPlatform {
 public:
  std::vector<std::string> steps;

  bool LinkFile(const std::string& a, const std::string& b) override {
    return Note("link " + Own(a) + " -> " + Own(b), MemoryPlatform::LinkFile(a, b));
  }
  bool RenameOver(const std::string& a, const std::string& b) override {
    return Note("over " + Own(a) + " -> " + Own(b), MemoryPlatform::RenameOver(a, b));
  }
  bool RenameFile(const std::string& a, const std::string& b) override {
    return Note("rename " + Own(a) + " -> " + Own(b), MemoryPlatform::RenameFile(a, b));
  }
  bool RemoveFile(const std::string& a) override {
    return Note("remove " + Own(a), MemoryPlatform::RemoveFile(a));
  }

 private:
  static std::string Own(const std::string& path) { return path.substr(path.rfind('\\') + 1); }
  bool Note(const std::string& step, bool ok) {
    steps.push_back(ok ? step : step + " (fails)");
    return ok;
  }
};

// How the finished archive takes the name in each situation: through a
// second name ".bak" made before the work and one replacing rename; where
// that cannot be, through two renames at the end. Either way the new archive
// ends under the name and the previous one as ".bak". An archive that another
// program opens during the work, sharing deletion, can then be neither
// replaced nor renamed to ".bak" (its second name cannot go while it is
// open): the call fails and the archive keeps its name.
TEST(PackReplace, FallbackOrderKeepsTheNameFilledWhereverTheSystemAllows) {
  using Setup = std::function<void(MemoryPlatform&)>;
  const std::string link = "link O.pbo -> O.pbo.bak";
  const std::string to_bak = "rename O.pbo -> O.pbo.bak";
  const std::string to_out = "rename O.pbo.tmp -> O.pbo";
  struct Case {
    const char* what;
    Setup setup;
    std::vector<std::string> steps;
    bool packed;  // the new archive is under the name
  } cases[] = {
      {"hard links", [](MemoryPlatform&) {}, {link, "over O.pbo.tmp -> O.pbo"}, true},
      {"no hard links on the drive",
       [](MemoryPlatform& p) { p.hard_links = false; },
       {link + " (fails)", to_bak, to_out}, true},
      {"link that cannot be made",
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kLinkFile, 1); },
       {link + " (fails)", to_bak, to_out}, true},
      {"read-only archive: renamed, never replaced or linked",
       [](MemoryPlatform& p) { p.SetHold("C:\\w\\O.pbo", pbo::FileHold::kRenameOnly); },
       {to_bak, to_out}, true},
      {"replacing rename refused",
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kRenameOver, 1); },
       {link, "over O.pbo.tmp -> O.pbo (fails)", "remove O.pbo.bak", to_bak, to_out}, true},
      {"archive opened elsewhere during the work, deletion shared",
       [](MemoryPlatform& p) {
         p.before_call = [&p](MemoryPlatform::Op op, const std::string&) {
           if (op == MemoryPlatform::kFlush) {
             p.SetHold("C:\\w\\O.pbo", pbo::FileHold::kRenameOnly);
           }
         };
       },
       {link, "over O.pbo.tmp -> O.pbo (fails)", "remove O.pbo.bak (fails)",
        to_bak + " (fails)", "remove O.pbo.tmp", "remove O.pbo.bak (fails)"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamingLog p;
    p.AddFile("C:\\w\\O\\a.txt", "new");
    p.AddFile("C:\\w\\O.pbo", "previous archive");
    c.setup(p);
    EXPECT_EQ(pbo::PackFolder(p, "C:\\w\\O", "", PackMode::kStored), c.packed);
    EXPECT_EQ(p.steps, c.steps);
    EXPECT_EQ(p.Tree("C:\\w"), (std::vector<std::string>{"o\\", "o.pbo", "o.pbo.bak",
                                                          "o\\a.txt"}));
    EXPECT_EQ(p.Content("C:\\w\\O.pbo.bak"), "previous archive");
    if (c.packed) {
      EXPECT_EQ(p.boxes, std::vector<std::string>{});
      EXPECT_EQ(Names(Entries(p, "C:\\w\\O.pbo")), std::vector<std::string>{"a.txt"});
    } else {
      EXPECT_EQ(p.boxes, std::vector<std::string>{
                             "Cann't create backup file: \r\nC:\\w\\O.pbo.bak\r\n"
                             "File can be opened by other process."});
      EXPECT_EQ(p.Content("C:\\w\\O.pbo"), "previous archive");
    }
  }
}

// Failures once the output exists: an error box naming the file and the
// cause, the partial archive removed, the previous archive in its place.
TEST(PackBoth, FailureAfterCreationRestoresThePreviousArchive) {
  using Setup = std::function<void(MemoryPlatform&)>;
  struct Case {
    const char* what;
    PackMode mode;
    Setup setup;
    std::string box;
  } cases[] = {
      {"source cannot be opened", PackMode::kStored,
       [](MemoryPlatform& p) { p.FailPath(MemoryPlatform::kOpenRead, "C:\\w\\O\\b"); },
       "Cann't open file: \r\nC:\\w\\O\\b\r\nFile can be opened by other process."},
      {"read error", PackMode::kCompressed,
       [](MemoryPlatform& p) { p.FailPath(MemoryPlatform::kPull, "C:\\w\\O\\b"); },
       "Cann't read file: \r\nC:\\w\\O\\b\r\nRead error."},
      {"file grew since the scan", PackMode::kStored,
       [](MemoryPlatform& p) {
         p.before_call = [&p](MemoryPlatform::Op op, const std::string& path) {
           if (op == MemoryPlatform::kOpenRead && path == "C:\\w\\O\\b") {
             p.before_call = nullptr;
             p.AddFile(path, std::string(3000, 'B'));
           }
         };
       },
       "Cann't read file: \r\nC:\\w\\O\\b\r\nFile size has changed."},
      {"file shrank since the scan", PackMode::kCompressed,
       [](MemoryPlatform& p) {
         p.before_call = [&p](MemoryPlatform::Op op, const std::string& path) {
           if (op == MemoryPlatform::kOpenRead && path == "C:\\w\\O\\b") {
             p.before_call = nullptr;
             p.AddFile(path, "B");
           }
         };
       },
       "Cann't read file: \r\nC:\\w\\O\\b\r\nFile size has changed."},
      {"file of 2 GiB", PackMode::kStored,
       [](MemoryPlatform& p) { p.SetListedSize("C:\\w\\O\\b", 0x80000000ull); },
       "Cann't pack file: \r\nC:\\w\\O\\b\r\nFile is 2 GB or larger."},
      {"short write (disk full)", PackMode::kStored,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kWrite, 3); },
       "Cann't write file: \r\nC:\\w\\O.pbo\r\nWrite error."},
      {"header write", PackMode::kCompressed,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kWrite, 1); },
       "Cann't write file: \r\nC:\\w\\O.pbo\r\nWrite error."},
      {"size field write", PackMode::kCompressed,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kWriteAt, 2); },
       "Cann't write file: \r\nC:\\w\\O.pbo\r\nWrite error."},
      {"flush to the disk", PackMode::kCompressed,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kFlush, 1); },
       "Cann't write file: \r\nC:\\w\\O.pbo\r\nWrite error."},
      {"close", PackMode::kStored,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kClose, 1); },
       "Cann't write file: \r\nC:\\w\\O.pbo\r\nWrite error."},
  };
  for (const Case& c : cases) {
    for (bool had_archive : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (had_archive ? ", old archive" : ""));
      MemoryPlatform p;
      p.AddFile("C:\\w\\O\\a", std::string(1500, 'a'));
      p.AddFile("C:\\w\\O\\b", std::string(2500, 'b'));
      if (had_archive) p.AddFile("C:\\w\\O.pbo", "previous archive");
      c.setup(p);
      EXPECT_FALSE(pbo::PackFolder(p, "C:\\w\\O", "", c.mode));
      EXPECT_EQ(p.boxes, std::vector<std::string>{c.box});
      EXPECT_EQ(p.Exists("C:\\w\\O.pbo"), had_archive);
      if (had_archive) {
        EXPECT_EQ(p.Content("C:\\w\\O.pbo"), "previous archive");
      }
      EXPECT_FALSE(p.Exists("C:\\w\\O.pbo.bak"));
      EXPECT_FALSE(p.Exists("C:\\w\\O.pbo.tmp"));
      EXPECT_EQ(p.OpenHandles(), 0);
    }
  }
}

// The finished archive cannot take the name: the box names the archive, the
// finished file goes, and a previous archive that the two renames had moved
// to ".bak" goes back, or, when even that fails, the box says where it is.
TEST(PackReplace, NameThatCannotBeTakenIsReportedAndTheFileRemoved) {
  using Setup = std::function<void(MemoryPlatform&)>;
  const std::string cannot_create =
      "Cann't create file: \r\nC:\\w\\O.pbo\r\nFile can be opened by other process.";
  struct Case {
    const char* what;
    bool had_archive;
    Setup setup;
    std::string box;
    std::vector<std::string> tree;  // below C:\w afterwards
  } cases[] = {
      {"no archive before, the rename fails", false,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kRenameOver, 1); }, cannot_create,
       {"o\\", "o\\a"}},
      {"no hard links, the new archive's rename fails", true,
       [](MemoryPlatform& p) {
         p.hard_links = false;
         p.FailCall(MemoryPlatform::kRenameFile, 2);
       },
       cannot_create, {"o\\", "o.pbo", "o\\a"}},
      {"no hard links, the new archive's rename and the move back fail", true,
       [](MemoryPlatform& p) {
         p.hard_links = false;
         p.FailCall(MemoryPlatform::kRenameFile, 2);
         p.FailCall(MemoryPlatform::kRenameFile, 3);
       },
       cannot_create + "\r\nPrevious archive is kept as: \r\nC:\\w\\O.pbo.bak",
       {"o\\", "o.pbo.bak", "o\\a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p;
    p.AddFile("C:\\w\\O\\a", "a");
    if (c.had_archive) p.AddFile("C:\\w\\O.pbo", "previous archive");
    c.setup(p);
    EXPECT_FALSE(pbo::PackFolder(p, "C:\\w\\O", "", PackMode::kStored));
    EXPECT_EQ(p.boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(p.Tree("C:\\w"), c.tree);
    for (const char* name : {"C:\\w\\O.pbo", "C:\\w\\O.pbo.bak"}) {
      if (p.Exists(name)) {
        EXPECT_EQ(p.Content(name), "previous archive") << name;
      }
    }
  }
}

}  // namespace
}  // namespace pbo_test
