// UnpackArchive on the in-memory platform: output folder, reading with and
// without product header, entry kinds, progress, the mismatch box, and the
// failures that must be reported instead of passing as success.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/lzss_encode.h"
#include "support/archive_builder.h"
#include "support/memory_platform.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

constexpr char kArchive[] = "C:\\game\\O.pbo";
constexpr char kDest[] = "C:\\tmp\\unpack";
constexpr char kOut[] = "C:\\tmp\\unpack\\O";

MemoryPlatform WithArchive(const std::vector<uint8_t>& archive) {
  MemoryPlatform p;
  p.AddFile(kArchive, archive);
  p.AddFolder(kDest);
  return p;
}

TEST(Unpack, MissingArchiveIsReportedAndNothingIsSent) {
  for (bool folder_there : {false, true}) {
    MemoryPlatform p;
    if (folder_there) p.AddFolder(kArchive);  // a folder is no archive
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.reports, std::vector<std::string>{
                             "box File does not exists: \r\nC:\\game\\O.pbo\r\n"
                             "Process abortred."});
  }
}

TEST(Unpack, OutputFolderIsNamedAfterTheArchive) {
  struct Case {
    const char* archive;
    const char* destination;
    const char* file;
  } cases[] = {
      {"C:\\game\\O.pbo", "C:\\tmp\\unpack", "C:\\tmp\\unpack\\O\\a.txt"},
      {"C:\\game\\O.pbo", "C:\\tmp\\unpack\\", "C:\\tmp\\unpack\\O\\a.txt"},
      {"C:\\game\\O.pbo", "", "C:\\game\\O\\a.txt"},
      {"C:\\game\\O.pbo", nullptr, "C:\\game\\O\\a.txt"},
      {"C:\\game\\my.data.pbo", "", "C:\\game\\my.data\\a.txt"},
      {"C:\\game.v2\\O", "C:\\x", "C:\\x\\O\\a.txt"},
      {"C:\\game.v2\\O.pbo", "", "C:\\game.v2\\O\\a.txt"},
  };
  for (const Case& c : cases) {
    MemoryPlatform p;
    p.AddFile(c.archive, BuildArchive({Stored("a.txt", "abc")}));
    EXPECT_TRUE(pbo::UnpackArchive(p, c.archive, c.destination)) << c.archive;
    EXPECT_EQ(p.Content(c.file), "abc") << c.file;
  }
}

TEST(Unpack, ProductHeaderIsSkippedOnlyWhenItsMarkerIsThere) {
  for (bool marked : {true, false}) {
    std::vector<uint8_t> header(46, 0);
    std::string marker = marked ? "Vavoziveve" : "Vavozivev\xA5";
    std::copy(marker.begin(), marker.end(), header.begin() + 34);
    MemoryPlatform p = WithArchive(BuildArchive({Stored("a.txt", "abc")}, header));
    // Read from offset 0, the zero first byte is a terminating entry with
    // the rest of the archive after it: a damaged archive.
    EXPECT_EQ(pbo::UnpackArchive(p, kArchive, kDest), marked);
    EXPECT_EQ(p.Exists("C:\\tmp\\unpack\\O\\a.txt"), marked);
    EXPECT_EQ(p.boxes.size(), marked ? 0u : 1u);
  }
}

TEST(Unpack, EntryKindsAndNamesAreWrittenOut) {
  std::vector<uint8_t> spaces = {0x00, 0x01, 0x0F, 0x40, 0x02, 0x00, 0x00};
  MemoryPlatform p = WithArchive(BuildArchive({
      Stored("a.txt", "plain"),
      Stored("odd\\method.bin", "copied as is", 0x12345678),
      Compressed("empty.bin", 0, {}),  // no data at all
      Compressed("tex/spaces.txt", 18, spaces),
      Literal("tex/sub/lit.txt", "literals only"),
      Stored("last.txt", "end"),
  }));
  ASSERT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
  EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\a.txt"), "plain");
  EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\odd\\method.bin"), "copied as is");
  EXPECT_TRUE(p.IsFile("C:\\tmp\\unpack\\O\\empty.bin"));
  EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\empty.bin"), "");
  EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\tex\\spaces.txt"), std::string(18, ' '));
  EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\tex\\sub\\lit.txt"), "literals only");
  EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\last.txt"), "end");
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_EQ(p.OpenHandles(), 0);
}

TEST(Unpack, OldOutputFolderIsRemovedButNotWhatItsLinksLeadTo) {
  for (bool empty_archive : {false, true}) {
    MemoryPlatform p = WithArchive(
        BuildArchive(empty_archive ? std::vector<TestEntry>{}
                                   : std::vector<TestEntry>{Stored("a.txt", "new")}));
    p.AddFile("C:\\tmp\\unpack\\O\\a.txt", "old");
    p.AddFile("C:\\tmp\\unpack\\O\\stale\\deep\\gone.txt", "old");
    p.AddFile("C:\\keep\\kept.txt", "kept");
    p.AddLink("C:\\tmp\\unpack\\O\\stale\\link", "C:\\keep");
    ASSERT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.Tree(kOut), empty_archive ? std::vector<std::string>{}
                                          : std::vector<std::string>{"a.txt"});
    EXPECT_EQ(p.Content("C:\\keep\\kept.txt"), "kept");
  }
}

TEST(Unpack, TimeStampsAreAppliedWhereTheYearAllows) {
  TestEntry dated = Stored("dated.txt", "d");
  dated.timestamp = 1120737600;  // 2005-07-07 12:00:00 UTC
  TestEntry early = Stored("early.txt", "e");
  early.timestamp = 0;  // 1970: left with the time it was written
  MemoryPlatform p = WithArchive(BuildArchive({dated, early}));
  ASSERT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
  EXPECT_EQ(p.LastWrite("C:\\tmp\\unpack\\O\\dated.txt"), kSampleFileTime);
  EXPECT_EQ(p.LastWrite("C:\\tmp\\unpack\\O\\early.txt"), kSampleFileTime + 1);
}

TEST(Unpack, StatusTextsAndProgressPointPerEntry) {
  MemoryPlatform p = WithArchive(BuildArchive(
      {Stored("a", std::string(100, 'a')), Stored("b", std::string(300, 'b'))}));
  ASSERT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
  EXPECT_EQ(p.reports, (std::vector<std::string>{
                           "range 0 1000", "pos 0", "text load file",
                           "text read entries", "text 0 %",
                           "pos 250", "text 25 %", "pump",
                           "pos 1000", "text 100 %", "pump"}));
}

// The decoder reports at multiples of 1000 bytes done over the whole call
// (counted from the stored entry before it), then the entry's own point.
TEST(Unpack, DecoderMakesPointsAtThousands) {
  MemoryPlatform p = WithArchive(BuildArchive(
      {Stored("a", std::string(200, 'a')), Literal("b", Unrepeating(3000))}));
  ASSERT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
  EXPECT_EQ(p.Positions(), (std::vector<int>{0, 62, 312, 625, 937, 1000}));
}

TEST(Unpack, EntriesWithoutBytesShowFullProgress) {
  MemoryPlatform p = WithArchive(
      BuildArchive({Stored("a", ""), Compressed("b", 0, {})}));
  ASSERT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
  EXPECT_EQ(p.Positions(), (std::vector<int>{0, 1000, 1000}));
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{"load file", "read entries",
                                                 "0 %", "100 %", "100 %"}));
}

// A mismatch is shown with both sums as signed numbers; the file is written
// and the rest of the archive unpacked, and the call still succeeds.
TEST(Unpack, ChecksumMismatchIsShownAndUnpackingGoesOn) {
  struct Case {
    uint32_t stored;
    const char* shown;
  } cases[] = {{295, "295"}, {0xFFFFFFFFu, "-1"}, {0x80000000u, "-2147483648"}};
  for (const Case& c : cases) {
    TestEntry abc = Literal("tex\\abc.txt", "abc");
    for (int i = 0; i < 4; ++i) abc.data[4 + i] = static_cast<uint8_t>(c.stored >> (8 * i));
    MemoryPlatform p = WithArchive(BuildArchive({abc, Stored("next", "n")}));
    EXPECT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.boxes, std::vector<std::string>{
                           "CRC is not matched. File is corrupted: tex\\abc.txt\r\n"
                           "Original crc:\t" + std::string(c.shown) +
                           "\r\nCurrent crc:\t294"});
    EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\tex\\abc.txt"), "abc");
    EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\next"), "n");
  }
}

// Failures after the archive is open: a box naming the archive or the entry
// and the cause, result 0.
TEST(Unpack, FailuresAreReported) {
  std::vector<uint8_t> good = BuildArchive(
      {Stored("a.txt", std::string(1500, 'a')), Literal("b.txt", "bbbb")});
  std::vector<uint8_t> cut_table(good.begin(), good.begin() + 30);
  std::vector<uint8_t> cut_data(good.begin(), good.end() - 1000 - 11);
  using Setup = std::function<void(MemoryPlatform&)>;
  auto none = [](MemoryPlatform&) {};
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    Setup setup;
    std::string box;
  } cases[] = {
      {"archive cannot be opened", good,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kOpenRead, 1); },
       "Cann't open file: \r\nC:\\game\\O.pbo\r\nFile can be opened by other process."},
      {"read error", good,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kPull, 1); },
       "Cann't read file: \r\nC:\\game\\O.pbo\r\nRead error."},
      {"header table cut off", cut_table, none,
       "Cann't read file: \r\nC:\\game\\O.pbo\r\nHeader table ends before its last entry."},
      {"stored data cut off", cut_data, none,
       "File is corrupted: \r\na.txt\r\nArchive ends before the end of its data."},
      {"file cannot be created", good,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kCreateWrite, 1); },
       "Cann't create file: \r\nC:\\tmp\\unpack\\O\\a.txt\r\n"
       "File can be opened by other process."},
      {"write fails", good,
       [](MemoryPlatform& p) {
         p.FailPath(MemoryPlatform::kWrite, "C:\\tmp\\unpack\\O\\b.txt");
       },
       "Cann't write file: \r\nC:\\tmp\\unpack\\O\\b.txt\r\nWrite error."},
      {"close fails", good,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kClose, 1); },
       "Cann't write file: \r\nC:\\tmp\\unpack\\O\\a.txt\r\nWrite error."},
      {"output folder cannot be created", good,
       [](MemoryPlatform& p) { p.FailCall(MemoryPlatform::kCreateFolders, 1); },
       "Cann't create directory: \r\nC:\\tmp\\unpack\\O\r\nProcess abortred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p = WithArchive(c.archive);
    c.setup(p);
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(p.OpenHandles(), 0);
  }
}

TEST(Unpack, DataThatDoesNotDecodeIsReportedAfterWritingWhatDecoded) {
  struct Case {
    const char* what;
    int32_t original_size;
    std::vector<uint8_t> data;
    std::string decoded;
  } cases[] = {
      // flag 01: literal 'x', then a reference 00 00 of distance 0
      {"zero distance", 10, {0x01, 'x', 0x00, 0x00}, "x"},
      // flag 00: a reference of length 18 where only 4 bytes are wanted
      {"past the original size", 4, {0x00, 0x01, 0x0F}, ""},
      // flag FF: two of four literals, then the archive ends
      {"data ends", 4, {0xFF, 'a', 'b'}, "ab"},
      // all four literals, then two of the four checksum bytes
      {"checksum cut", 4, {0x0F, 'a', 'b', 'c', 'd', 0x8A, 0x01}, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p = WithArchive(
        BuildArchive({Compressed("bad.bin", c.original_size, c.data),
                      Stored("after.txt", "")}));
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].rfind("File is corrupted: \r\nbad.bin\r\n", 0), 0u) << p.boxes[0];
    EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\bad.bin"), c.decoded);
    EXPECT_FALSE(p.Exists("C:\\tmp\\unpack\\O\\after.txt"));
  }
}

// A compressed entry of `content` as the compressing packer writes it.
TestEntry Packed(const std::string& name, const std::vector<uint8_t>& content) {
  return Compressed(name, static_cast<int32_t>(content.size()),
                    pbo::CompressBlock(content.data(), content.size()));
}

// Content of about 1 MB that the encoder packs into references reaching
// back up to 4095 bytes, across the decoder's pieces.
std::vector<uint8_t> LongContent() {
  std::vector<uint8_t> v;
  for (uint32_t i = 0; v.size() < 1100000; ++i) {
    const std::string line = "line " + std::to_string(i % 997) + " of the texture list\r\n";
    v.insert(v.end(), line.begin(), line.end());
  }
  return v;
}

// An entry far larger than the decoder's piece is decoded into its file a
// piece at a time and comes out whole; where the output fails part way,
// what was written before the failure stays, and the box names the file.
TEST(Unpack, LargeCompressedEntryIsWrittenAsItIsDecoded) {
  const std::vector<uint8_t> content = LongContent();
  const std::string path = std::string(kOut) + "\\big.txt";
  {
    MemoryPlatform p = WithArchive(BuildArchive({Packed("big.txt", content)}));
    EXPECT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.Bytes(path), content);
  }
  {
    MemoryPlatform p = WithArchive(BuildArchive({Packed("big.txt", content)}));
    p.FailCall(MemoryPlatform::kWrite, 3);  // the third piece: half of it arrives
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.boxes, std::vector<std::string>{
                           "Cann't write file: \r\n" + path + "\r\nWrite error."});
    const std::vector<uint8_t> written = p.Bytes(path);
    EXPECT_GT(written.size(), 2 * (size_t{1} << 17));
    EXPECT_LT(written.size(), content.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), content.begin()));
    EXPECT_EQ(p.OpenHandles(), 0);
  }
}

// An entry whose file cannot be created or written is still decoded to its
// end, so that a checksum mismatch shows its box first, then the failure,
// in the order of an entry decoded whole before it is written.
TEST(Unpack, ChecksumBoxComesBeforeTheOutputFailure) {
  TestEntry abc = Literal("abc.txt", "abc");
  abc.data[4] ^= 1;  // stored checksum 295 instead of 294
  const std::string path = std::string(kOut) + "\\abc.txt";
  const std::string crc =
      "CRC is not matched. File is corrupted: abc.txt\r\nOriginal crc:\t295\r\n"
      "Current crc:\t294";
  struct Case {
    MemoryPlatform::Op op;
    std::string box;
  } cases[] = {
      {MemoryPlatform::kCreateWrite,
       "Cann't create file: \r\n" + path + "\r\nFile can be opened by other process."},
      {MemoryPlatform::kWrite, "Cann't write file: \r\n" + path + "\r\nWrite error."},
      {MemoryPlatform::kClose, "Cann't write file: \r\n" + path + "\r\nWrite error."},
  };
  for (const Case& c : cases) {
    MemoryPlatform p = WithArchive(BuildArchive({abc, Stored("next", "n")}));
    p.FailPath(c.op, path);
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.boxes, (std::vector<std::string>{crc, c.box}));
    EXPECT_FALSE(p.Exists(std::string(kOut) + "\\next"));
    EXPECT_EQ(p.OpenHandles(), 0);
  }
}

// An entry whose folder cannot be made is reported and passed over; the
// entries after it are still found and written, and the call fails.
TEST(Unpack, EntryWhoseFolderFailsIsSkippedAndTheRestFollow) {
  for (bool compressed : {false, true}) {
    TestEntry blocked = compressed ? Literal("x\\blocked.txt", "skip me please")
                                   : Stored("x\\blocked.txt", "skip me please");
    MemoryPlatform p = WithArchive(
        BuildArchive({Stored("x", "a file where the folder should be"), blocked,
                      Stored("after.txt", "after"), Literal("more.txt", "more")}));
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.boxes, std::vector<std::string>{
                           "Cann't create directory: \r\nC:\\tmp\\unpack\\O\\x\r\n"
                           "File is not unpacked: x\\blocked.txt"});
    EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\after.txt"), "after");
    EXPECT_EQ(p.Content("C:\\tmp\\unpack\\O\\more.txt"), "more");
    EXPECT_EQ(p.Positions().back(), 1000);
  }
}

// Names that would reach outside the output folder, or that Windows would
// take for something else, refuse the whole archive before the old output
// folder is touched.
TEST(Unpack, UnsafeNamesRefuseTheArchiveBeforeAnythingChanges) {
  const char* bad[] = {
      "\\rooted.txt", "a\\\\b.txt", "dir\\", "C:x.txt", "C:\\abs.txt",
      "\\\\server\\share\\x", "\\\\?\\C:\\x", "\\\\.\\PhysicalDrive0",
      "..\\up.txt", "a\\..\\..\\up.txt", ".\\here.txt", "a\\.\\b", "..",
      "file.txt:stream", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b",
      "tab\there", "bell\a", "trail.", "trail \\x", "dots...\\x",
      "CON", "con.txt", "tex\\Nul.paa", "aux\\x", "PRN.", "COM1", "lpt9.log",
      "com0", "CONIN$", "conout$.txt", "COM\xB9", "CON .txt",
      "../slash.txt",  // read as ..\slash.txt
  };
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    MemoryPlatform p = WithArchive(
        BuildArchive({Stored("fine.txt", "ok"), Stored(name, "evil")}));
    p.AddFile("C:\\tmp\\unpack\\O\\old.txt", "old");
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    std::string shown = name;
    for (char& ch : shown) {
      if (ch == '/') ch = '\\';
    }
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].rfind("Unsafe file name in archive: \r\n" + shown + "\r\n", 0), 0u)
        << p.boxes[0];
    EXPECT_EQ(p.Tree("C:\\tmp"), (std::vector<std::string>{
                                     "unpack\\", "unpack\\o\\", "unpack\\o\\old.txt"}));
  }
}

TEST(Unpack, OrdinaryNamesNearTheReservedOnesAreAccepted) {
  const char* good[] = {"con1", "COM10", "lpt", "x.con", "conin", "nul_",
                        "a.b\\c d.txt", ".hidden", "dir.v2\\x", " lead.txt",
                        "com", "auxiliary.txt"};
  for (const char* name : good) {
    MemoryPlatform p = WithArchive(BuildArchive({Stored(name, "ok")}));
    EXPECT_TRUE(pbo::UnpackArchive(p, kArchive, kDest)) << name;
    EXPECT_EQ(p.Content(std::string(kOut) + "\\" + name), "ok") << name;
  }
}

// An archive name without a stem would make the output folder the
// destination itself (or a parent of it), which would then be deleted; one
// that the system shortens or takes for a device would make it another item
// ("O." is the folder O, here a link leading elsewhere). Nothing changes.
TEST(Unpack, ArchiveNameThatGivesNoPlainFolderIsRefused) {
  struct Case {
    const char* archive;
    const char* out;     // the output folder the call names
    const char* reason;
  } cases[] = {
      {"C:\\game\\.pbo", "", "Archive name gives no folder name."},
      {"C:\\game\\..pbo", ".", "Archive name gives no folder name."},
      {"C:\\game\\...pbo", "..", "Archive name gives no folder name."},
      {"C:\\game\\O..pbo", "O.", "Archive name is not a plain folder name."},
      {"C:\\game\\O .pbo", "O ", "Archive name is not a plain folder name."},
      {"C:\\game\\CON.pbo", "CON", "Archive name is not a plain folder name."},
      {"C:\\game\\nul.txt.pbo", "nul.txt", "Archive name is not a plain folder name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    MemoryPlatform p;
    p.AddFile(c.archive, BuildArchive({Stored("a.txt", "a")}));
    p.AddFile("C:\\tmp\\unpack\\keep.txt", "keep");
    p.AddFile("C:\\elsewhere\\kept.txt", "kept");
    p.AddLink("C:\\tmp\\unpack\\O", "C:\\elsewhere");
    p.AddLink("C:\\game\\O", "C:\\elsewhere");
    const std::vector<std::string> before = p.Tree("C:");
    const std::string game = "C:\\game\\";
    for (const std::string& dest : {std::string(kDest), std::string()}) {
      p.boxes.clear();
      EXPECT_FALSE(pbo::UnpackArchive(p, c.archive, dest.c_str()));
      const std::string out = (dest.empty() ? game : dest + "\\") + c.out;
      EXPECT_EQ(p.boxes, std::vector<std::string>{"Cann't create directory: \r\n" + out +
                                                  "\r\n" + c.reason});
      EXPECT_EQ(p.Tree("C:"), before);
    }
  }
}

// An archive whose header table holds no entry yet has bytes after it is
// damaged (a product header cut to 22-43 bytes reads so: its first zero byte
// and 20 more look like the terminating entry); one shorter than a header
// table is cut. Both are refused before the old output folder is touched.
// An empty table alone, and entries with bytes after their data, are read.
TEST(Unpack, EmptyHeaderTableWithBytesAfterItIsRefused) {
  const std::vector<uint8_t> terminator(21, 0);
  std::vector<uint8_t> one_more = terminator;
  one_more.push_back('x');
  // A product header cut to 30 bytes: 00, then "sreV" and zero bytes.
  std::vector<uint8_t> cut_header(30, 0);
  std::copy_n("sreV", 4, cut_header.begin() + 1);
  std::vector<uint8_t> with_tail = BuildArchive({Stored("a.txt", "abc")});
  with_tail.push_back('x');
  const std::string damaged =
      "File is corrupted: \r\nC:\\game\\O.pbo\r\nHeader table is empty but data follows it.";
  const std::string cut =
      "Cann't read file: \r\nC:\\game\\O.pbo\r\nHeader table ends before its last entry.";
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    std::string box;                  // empty: unpacked
    std::vector<std::string> files;  // in the output folder afterwards
  };
  const std::vector<Case> cases = {
      {"terminating entry and one byte", one_more, damaged, {"old.txt"}},
      {"product header cut to 30 bytes", cut_header, damaged, {"old.txt"}},
      {"product header cut to 43 bytes", std::vector<uint8_t>(43, 0), damaged, {"old.txt"}},
      {"20 bytes", std::vector<uint8_t>(20, 0), cut, {"old.txt"}},
      {"no bytes", {}, cut, {"old.txt"}},
      {"terminating entry alone", terminator, "", {}},
      {"an entry and a byte after its data", with_tail, "", {"a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p = WithArchive(c.archive);
    p.AddFile("C:\\tmp\\unpack\\O\\old.txt", "old");
    EXPECT_EQ(pbo::UnpackArchive(p, kArchive, kDest), c.box.empty());
    EXPECT_EQ(p.boxes, c.box.empty() ? std::vector<std::string>{}
                                     : std::vector<std::string>{c.box});
    EXPECT_EQ(p.Tree(kOut), c.files);
  }
}

// A link left in the old output folder (one the system cannot remove as a
// link) leads outside whatever name an entry gives it: the call stops with
// a box naming it before anything is written, and its target is untouched.
TEST(Unpack, LinkKeptInTheOldOutputFolderStopsBeforeAnyWrite) {
  struct Case {
    const char* what;
    const char* link;
  } cases[] = {
      {"the output folder itself", kOut},
      {"a link no entry names", "C:\\tmp\\unpack\\O\\Stale\\Link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p = WithArchive(BuildArchive({Stored("a.txt", "new"), Stored("b\\c.txt", "c")}));
    p.AddFile("C:\\keep\\kept.txt", "kept");
    p.AddLink(c.link, "C:\\keep");
    p.PinLink(c.link);
    EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.boxes, std::vector<std::string>{"Cann't delete directory: \r\n" +
                                                std::string(c.link) +
                                                "\r\nFolder link cannot be removed."});
    EXPECT_EQ(p.Tree("C:\\keep"), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(p.Content("C:\\keep\\kept.txt"), "kept");
    EXPECT_EQ(p.Calls(MemoryPlatform::kCreateWrite), 0);
  }
}

// Every file and folder goes where the file system places it below the
// output folder: a link that turns up there during the call (made by
// another program) is not written through when it leads outside, and is
// when it leads to another folder of the output.
TEST(Unpack, WritesThroughALinkLandInsideTheOutputFolderOrNowhere) {
  MemoryPlatform p = WithArchive(BuildArchive({Stored("a.txt", "a"), Stored("out\\x.txt", "x"),
                                               Stored("in\\y.txt", "y"), Stored("z.txt", "z")}));
  p.AddFile("C:\\keep\\kept.txt", "kept");
  p.before_call = [&p](MemoryPlatform::Op op, const std::string&) {
    if (op == MemoryPlatform::kCreateWrite && p.Calls(op) == 1) {
      p.AddLink("C:\\tmp\\unpack\\O\\out", "C:\\keep");
      p.AddFolder("C:\\tmp\\unpack\\O\\real");
      p.AddLink("C:\\tmp\\unpack\\O\\in", "C:\\tmp\\unpack\\O\\real");
    }
  };
  EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, kDest));
  EXPECT_EQ(p.boxes, std::vector<std::string>{"Cann't create directory: \r\n" + std::string(kOut) +
                                              "\\out\r\nFile is not unpacked: out\\x.txt"});
  EXPECT_EQ(p.Tree("C:\\keep"), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(p.Content(std::string(kOut) + "\\real\\y.txt"), "y");
  EXPECT_EQ(p.Content(std::string(kOut) + "\\z.txt"), "z");
}

// Sizes in a forged archive cannot take the bar outside 0..1000 or the
// label outside 0 %..100 %: a negative size counts as nothing in the total,
// and each point is held to the range.
TEST(Unpack, ForgedSizesKeepProgressInItsRange) {
  TestEntry negative = Stored("a", std::string(101, 'a'));
  negative.original_size = -100;  // stored: its data size is read
  TestEntry small = Stored("b", std::string(1000, 'b'));
  small.original_size = 5;
  TestEntry hollow = Stored("c", std::string(10, 'c'));
  hollow.original_size = -1000;
  struct Case {
    const char* what;
    std::vector<TestEntry> entries;
    std::vector<int> positions;
    std::vector<std::string> texts;  // from "0 %" on
  };
  const std::vector<Case> cases = {
      {"negative original size", {negative}, {0, 1000}, {"0 %", "100 %"}},
      {"original size below the data", {small}, {0, 1000}, {"0 %", "100 %"}},
      {"negative share beside a real one", {hollow, Stored("d", std::string(1000, 'd'))},
       {0, 10, 1000}, {"0 %", "1 %", "100 %"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform p = WithArchive(BuildArchive(c.entries));
    EXPECT_TRUE(pbo::UnpackArchive(p, kArchive, kDest));
    EXPECT_EQ(p.Positions(), c.positions);
    std::vector<std::string> texts = p.Texts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()), c.texts);
  }
}

TEST(Unpack, OutputFolderPathLongerThanTheLimitIsRefused) {
  std::string dest = "C:\\" + std::string(251, 'd');  // 254 characters
  MemoryPlatform p;
  p.AddFile(kArchive, BuildArchive({Stored("a.txt", "a")}));
  p.AddFolder(dest);
  p.AddFolder(dest + "\\O");
  EXPECT_FALSE(pbo::UnpackArchive(p, kArchive, dest.c_str()));
  EXPECT_EQ(p.boxes, std::vector<std::string>{"Cann't create directory: \r\n" + dest +
                                              "\\O\r\nPath is too long."});
  EXPECT_TRUE(p.IsFolder(dest + "\\O"));
  EXPECT_TRUE(p.IsFolder(dest));
}

}  // namespace
}  // namespace pbo_test
