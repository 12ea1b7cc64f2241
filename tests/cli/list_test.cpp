// pbo list: the header table as lines and as JSON read back, on hand-made
// archives.
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "json_reader.h"

namespace cli_test {
namespace {

// 46 bytes whose bytes 34..43 are the product marker.
std::vector<uint8_t> ProductHeader() {
  // The ten marker bytes land exactly on 34..43, so bytes 44 and 45 keep their 'p'; the JSON test
  // passes this as the header in front of the entries, which is why its data_start begins at 46.
  std::vector<uint8_t> header(46, 'p');
  const std::string marker = "Vavoziveve";
  std::copy(marker.begin(), marker.end(), header.begin() + 34);
  return header;
}

// Takes the entry by value and returns the changed copy, so a time can be set inside a braced list
// of entries.
TestEntry Stamped(TestEntry e, int32_t stamp) {
  e.timestamp = stamp;
  return e;
}

// Uses EXPECT rather than ASSERT because an ASSERT cannot return from a function with a value; on
// failure it still returns, and the caller's own ASSERT on the kind and size stops the test.
Json ListJson(const std::string& archive) {
  const Result r = Pbo({"list", "--json", archive});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Json json;
  EXPECT_TRUE(ParseJson(r.out, &json)) << r.out;
  return json;
}

TEST(List, JsonHasEveryFieldAsStoredAndOffsetsPastTheProductHeader) {
  ScratchFolder dir;
  const std::vector<TestEntry> entries = {
      Stamped(Stored("readme.txt", "hello"), 1120737600),
      Stamped(Literal("tex/a.paa", "abcdefghij"), -1),  // '/' read as '\'
      Compressed("empty", 0, {}),
      Stored("odd.bin", "xyz", 0x12345678),  // any other method: stored
  };
  WriteFile(dir / "a.pbo", BuildArchive(entries, ProductHeader()));
  // Each header entry is its name, a closing zero and 20 bytes of fields, hence name length plus
  // 21; the last 21 is the empty entry that ends the table: 46+31+30+26+28+21 = 182.
  const uint64_t data_start = 46 + (10 + 21) + (9 + 21) + (5 + 21) + (7 + 21) + 21;
  // Offsets here are running sums of the data sizes before each entry: 0, 5, 5+16 = 21, and 21+0 =
  // 21 again, because "empty" has no data.
  struct Expected {
    const char* name;
    const char* method;
    int64_t original_size, data_size, timestamp, offset;
  } expected[] = {
      {"readme.txt", "stored", 0, 5, 1120737600, 0},
      {"tex\\a.paa", "compressed", 10, 16, -1, 5},
      {"empty", "compressed", 0, 0, 0, 21},
      {"odd.bin", "stored", 0, 3, 0, 21},
  };
  const Json list = ListJson(dir / "a.pbo");
  ASSERT_EQ(list.kind, Json::kArray);
  ASSERT_EQ(list.items.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Json& e = list.items[i];
    const Expected& x = expected[i];
    // Exactly six members, so no field beyond the six checked below may appear.
    ASSERT_EQ(e.members.size(), 6u);
    EXPECT_EQ(e["name"].text, x.name);
    EXPECT_EQ(e["method"].text, x.method);
    EXPECT_EQ(e["original_size"].number, x.original_size) << x.name;
    EXPECT_EQ(e["data_size"].number, x.data_size) << x.name;
    EXPECT_EQ(e["timestamp"].number, x.timestamp) << x.name;
    EXPECT_EQ(e["offset"].number, static_cast<int64_t>(data_start) + x.offset) << x.name;
  }
  // Each offset really is where the entry's data lies.
  const std::string bytes = ReadFile(dir / "a.pbo");
  // Reading five bytes at the first entry's offset (182) must give its data.
  EXPECT_EQ(bytes.substr(static_cast<size_t>(list.items[0]["offset"].number), 5), "hello");
  // With no length given, the substring runs to the end of the file, so this also shows nothing
  // follows the last entry's data.
  EXPECT_EQ(bytes.substr(static_cast<size_t>(list.items[3]["offset"].number)), "xyz");
}

TEST(List, TextHasOneLinePerEntryWithTheDateInUtc) {
  ScratchFolder dir;
  WriteFile(dir / "a.pbo",
            BuildArchive({Stamped(Stored("readme.txt", "hello"), 1120737600),
                          Stamped(Literal("tex\\a.paa", "abcdefghij"), -1)}));
  const Result r = Pbo({"list", dir / "a.pbo"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Columns are method, original size, data size, the UTC date and the name; -1 shows as one
  // second before 1970.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "stored               0           5  2005-07-07 12:00:00  readme.txt",
                "compressed          10          16  1969-12-31 23:59:59  tex\\a.paa"}));
}

TEST(List, NamesOfAnyBytesGiveValidJson) {
  ScratchFolder dir;
  // A quote and a backslash that JSON must escape, a control character, valid UTF-8, a lone 0xE9
  // that is not UTF-8, and DEL.
  const char* names[] = {"q\"uote\\", "tab\there", "caf\xC3\xA9", "\xE9t\xE9", "\x7F"};
  std::vector<TestEntry> entries;
  for (const char* name : names) entries.push_back(Stored(name, ""));
  WriteFile(dir / "a.pbo", BuildArchive(entries));
  const Json list = ListJson(dir / "a.pbo");
  ASSERT_EQ(list.items.size(), 5u);
  EXPECT_EQ(list.items[0]["name"].text, "q\"uote\\");
  EXPECT_EQ(list.items[1]["name"].text, "tab\there");
  EXPECT_EQ(list.items[2]["name"].text, "caf\xC3\xA9");
  // Bytes that are not UTF-8 read as the Latin-1 characters of their numbers.
  EXPECT_EQ(list.items[3]["name"].text, "\xC3\xA9t\xC3\xA9");
  // The reader decodes any escape, so this holds whether or not DEL is written escaped.
  EXPECT_EQ(list.items[4]["name"].text, "\x7F");
}

TEST(List, EmptyArchiveAndFailures) {
  ScratchFolder dir;
  // Twenty-one zero bytes are just the ending entry: the table is empty, giving "[]" and no text
  // lines.
  WriteFile(dir / "empty.pbo", std::string(21, '\0'));
  EXPECT_EQ(Pbo({"list", "--json", dir / "empty.pbo"}).out, "[]\n");
  EXPECT_EQ(Pbo({"list", dir / "empty.pbo"}).out, "");

  std::vector<uint8_t> cut = BuildArchive({Stored("a.txt", "abc")});
  // 5 + 1 + 12 keeps "a.txt", its closing zero and 12 of its 20 field bytes, so the table stops in
  // the middle of an entry.
  cut.resize(5 + 1 + 12);  // inside the first entry's fields
  WriteFile(dir / "cut.pbo", cut);
  struct Case {
    std::string path;
    std::string err;
  } cases[] = {
      {dir / "cut.pbo", "pbo: " + (dir / "cut.pbo") + ": header table ends before its last entry\n"},
      {dir / "none.pbo", "pbo: " + (dir / "none.pbo") + ": no such file\n"},
      {dir.path(), "pbo: " + dir.path() + ": is a folder, not an archive\n"},
  };
  // Every failure gives status 1, no standard output and one message that starts with the path.
  for (const Case& c : cases) {
    const Result r = Pbo({"list", c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace cli_test
