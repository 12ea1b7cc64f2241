// pbo pack: the fixed order and the same bytes for the same tree, the data
// of both modes, names that cannot be entry names, the output and its
// backup, and round trips through unpack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_harness.h"
#include "core/lzss_encode.h"

namespace cli_test {
namespace {

// An even number of seconds, so the round trip can expect it back exactly.
constexpr int64_t kTime = 1120737600;  // 2005-07-07 12:00:00 UTC

// A failed split is reported with the archive's path, but the test goes on with whatever entries
// were read.
std::vector<TestEntry> Entries(const std::string& archive) {
  const std::string bytes = ReadFile(archive);
  std::vector<TestEntry> entries;
  EXPECT_TRUE(SplitArchive(std::vector<uint8_t>(bytes.begin(), bytes.end()), &entries))
      << archive;
  return entries;
}

std::vector<std::string> Names(const std::vector<TestEntry>& entries) {
  std::vector<std::string> names;
  for (const TestEntry& e : entries) names.push_back(e.name);
  return names;
}

// A tree whose names sort differently by bytes, by case-blind comparison and
// by creation order; `order` says which of its files to create first.
void MakeTree(const std::string& root, bool reversed) {
  // Paths compare part by part, each part by its bytes: the folder "a" is a prefix of "a-" and so
  // comes first, although its separator byte sorts above '-' and '.'; 'Y' (0x59) comes before 'a'
  // (0x61), and 0xC3 after every ASCII byte.
  std::vector<std::pair<std::string, std::string>> files = {
      {"z.txt", "last of the plain names"},
      {"\xC3\xA9t\xC3\xA9.txt", "a byte above 0x7F sorts after every ASCII one"},
      {"a.txt", "after the folder a and a-"},
      {"a/b/deep.txt", "deep"},
      {"a-", "between a and a.txt"},
      {"Y.txt", "upper case first"},
      {"empty", ""},
  };
  // Only the creation order changes; every file gets the same time, so any difference in the
  // archives could come only from that order.
  if (reversed) std::reverse(files.begin(), files.end());
  for (const auto& f : files) WriteFile(root + "/" + f.first, f.second, kTime);
  // A folder with no files, which must yield no entry.
  mkdir((root + "/no files here").c_str(), 0777);
}

TEST(Pack, EntriesComeInByteOrderAndTheSameTreeGivesTheSameBytes) {
  ScratchFolder dir;
  MakeTree(dir / "one", false);
  MakeTree(dir / "two", true);
  for (const char* mode : {"", "--compress"}) {
    std::vector<std::string> args = {"pack", dir / "one", "-o", dir / "one.pbo"};
    // The empty mode adds no argument, so the first pass packs stored.
    if (*mode) args.push_back(mode);
    ASSERT_EQ(Pbo(args).status, 0);
    // The same arguments serve for the second tree, with only source and output replaced.
    args[1] = dir / "two";
    args[3] = dir / "two.pbo";
    ASSERT_EQ(Pbo(args).status, 0);
    EXPECT_EQ(Names(Entries(dir / "one.pbo")),
              (std::vector<std::string>{"Y.txt", "a\\b\\deep.txt", "a-", "a.txt", "empty",
                                        "z.txt", "\xC3\xA9t\xC3\xA9.txt"}));
    // The trees were created in opposite orders, so equal bytes show that creation order does not
    // reach the archive.
    EXPECT_EQ(ReadFile(dir / "one.pbo"), ReadFile(dir / "two.pbo")) << mode;
  }
}

TEST(Pack, StoredAndCompressedDataAreTheFilesAndTheEncoderOutput) {
  ScratchFolder dir;
  std::string texture;
  // The low byte of i*i shifted right by five, for example i = 10 gives 100 >> 5 = 3: 70000 bytes
  // with no short repeat.
  for (uint32_t i = 0; i < 70000; ++i) texture += static_cast<char>((i * i) >> 5);
  // An odd second, which the archive must keep as is.
  WriteFile(dir / "src/tex/t.paa", texture, kTime + 1);
  WriteFile(dir / "src/empty", "", kTime);
  for (bool compress : {false, true}) {
    std::vector<std::string> args = {"pack", dir / "src"};
    if (compress) args.push_back("--compress");
    const Result r = Pbo(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // With no -o the archive goes beside the folder as src.pbo, so the second pass writes over the
    // first.
    const std::vector<TestEntry> entries = Entries(dir / "src.pbo");  // beside the folder
    // "empty" sorts before "tex", so the texture is the second entry.
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"empty", "tex\\t.paa"}));
    const TestEntry& t = entries[1];
    EXPECT_EQ(t.timestamp, kTime + 1);
    // The empty file has no data in both modes, yet with --compress its method is still kSrpc.
    EXPECT_EQ(entries[0].data_size, 0);
    if (compress) {
      EXPECT_EQ(t.method, pbo_test::kSrpc);
      EXPECT_EQ(t.original_size, 70000);
      // The whole file is compressed as one block, so its data must match a single encoder call on
      // all 70000 bytes.
      EXPECT_EQ(t.data, pbo::CompressBlock(reinterpret_cast<const uint8_t*>(texture.data()),
                                           texture.size()));
      EXPECT_EQ(entries[0].method, pbo_test::kSrpc);
    } else {
      EXPECT_EQ(t.method, 0u);
      EXPECT_EQ(std::string(t.data.begin(), t.data.end()), texture);
    }
  }
  // The archive of the second pack replaced the first, kept as .bak.
  EXPECT_EQ(Entries(dir / "src.pbo.bak")[1].method, 0u);
}

// The first run's bytes are kept, and every later thread count must give the same archive.
TEST(Pack, CompressedArchiveIsTheSameWithAnyNumberOfThreads) {
  ScratchFolder dir;
  MakeTree(dir / "src", false);
  std::string big;
  for (uint32_t i = 0; i < 300000; ++i) big += static_cast<char>((i * 7919u) >> 9);
  WriteFile(dir / "src/big.bin", big, kTime);
  std::string first;
  for (const char* jobs : {"1", "2", "5"}) {
    const Result r = Pbo({"pack", "--compress", "-j", jobs, dir / "src", "-o", dir / "x.pbo"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadFile(dir / "x.pbo");
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << "-j " << jobs;
  }
}

TEST(Pack, RoundTripGivesBackEveryFileAndTime) {
  ScratchFolder dir;
  MakeTree(dir / "src", false);
  for (const char* mode : {"", "--compress"}) {
    std::vector<std::string> args = {"pack", dir / "src", "-o", dir / "x.pbo"};
    if (*mode) args.push_back(mode);
    ASSERT_EQ(Pbo(args).status, 0);
    const Result r = Pbo({"unpack", "--force", dir / "x.pbo", "-o", dir / "back"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    // Tree ends folder names with '/'; only files are compared.
    for (const std::string& p : Tree(dir / "src")) {
      if (p.back() != '/') files.push_back(p);
    }
    std::vector<std::string> back = Tree(dir / "back");
    back.erase(std::remove_if(back.begin(), back.end(),
                              [](const std::string& p) { return p.back() == '/'; }),
               back.end());
    // Removing folders from both lists also hides "no files here", which packing leaves out.
    EXPECT_EQ(back, files);  // folders without files leave no trace
    for (const std::string& f : files) {
      EXPECT_EQ(ReadFile(dir / "back/" + f), ReadFile(dir / "src/" + f)) << f;
      // Every file of the tree was written with kTime, so each must get it back.
      EXPECT_EQ(ModificationTime(dir / "back/" + f), kTime) << f;
    }
  }
}

TEST(Pack, NamesThatCannotBeEntryNamesAreRefusedAndNothingIsLeft) {
  // 100 + "/" + 155 makes a 256-character path, one over the limit, counting the separator.
  const std::string long_name(256, 'n');
  struct Case {
    std::string file;     // below the source folder
    std::string refused;  // the path the message names, below it
    const char* reason;
  } cases[] = {
      // The backslash shows as the separator it would become.
      {"back\\slash.txt", "back/slash.txt", "name has a character that is not allowed"},
      {"sub/aux.txt", "sub/aux.txt", "name has a reserved device name"},
      {"con/x.txt", "con", "name has a reserved device name"},
      {"a:b", "a:b", "name has a character that is not allowed"},
      {"dot.", "dot.", "name has a part ending with a dot or a space"},
      {"space ", "space ", "name has a part ending with a dot or a space"},
      {long_name.substr(0, 100) + "/" + long_name.substr(0, 155),
       long_name.substr(0, 100) + "/" + long_name.substr(0, 155),
       "name is longer than 255 characters"},
  };
  for (const Case& c : cases) {
    // A fresh folder per case, so a leftover file from one case cannot hide another.
    ScratchFolder dir;
    WriteFile(dir / "src/fine.txt", "fine");
    WriteFile(dir / "src/" + c.file, "refused");
    WriteFile(dir / "src.pbo", "previous archive");
    const Result r = Pbo({"pack", dir / "src"});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.err, "pbo: " + (dir / "src/" + c.refused) + ": cannot pack file: " +
                         c.reason + "\n");
    // Beside the source tree, only "src/" itself and the old src.pbo may exist, so nothing else
    // was written.
    EXPECT_EQ(Tree(dir.path()).size(), Tree(dir / "src").size() + 2) << c.file;
    // The refusal comes before the old archive is touched, so it keeps its bytes and no backup
    // appears.
    EXPECT_EQ(ReadFile(dir / "src.pbo"), "previous archive");
  }
}

TEST(Pack, ItemsThatAreNoFilesStopThePackInsteadOfPackingAsEmpty) {
  for (const char* kind : {"dangling link", "pipe"}) {
    ScratchFolder dir;
    WriteFile(dir / "src/a.txt", "a");
    const std::string item = dir / "src/item";
    if (std::string(kind) == "pipe") {
      mkfifo(item.c_str(), 0600);  // opening it would wait for a writer
    } else {
      ASSERT_EQ(symlink("nowhere", item.c_str()), 0);
    }
    const Result r = Pbo({"pack", dir / "src"});
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_EQ(r.err, "pbo: " + item + ": cannot pack file: neither a file nor a folder\n");
    // No archive may be made, not even one without the item.
    EXPECT_FALSE(Exists(dir / "src.pbo")) << kind;
  }
  // A link to a file packs that file's content under the link's name.
  ScratchFolder dir;
  WriteFile(dir / "target.txt", "through the link");
  WriteFile(dir / "src/a.txt", "a");
  ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "src/link.txt").c_str()), 0);
  ASSERT_EQ(Pbo({"pack", dir / "src"}).status, 0);
  // cat reads the entry by its name and prints its content.
  EXPECT_EQ(Pbo({"cat", dir / "src.pbo", "link.txt"}).out, "through the link");
}

// Each way of writing the source resolves to the folder mod, so the archive is always dir/mod.pbo.
TEST(Pack, AFolderGivenAsDotIsNamedByItsOwnName) {
  ScratchFolder dir;
  WriteFile(dir / "mod/sub/a.txt", "a");
  struct Case {
    const char* source;
    std::string cwd;
  } cases[] = {
      {".", dir / "mod"},
      {"./", dir / "mod"},
      {"..", dir / "mod/sub"},
      {"mod/sub/..", dir.path()},
  };
  for (const Case& c : cases) {
    // Removing the last case's archive shows that each case writes its own.
    unlink((dir / "mod.pbo").c_str());
    // The second argument is the folder the program runs in.
    const Result r = Pbo({"pack", c.source}, c.cwd);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(Names(Entries(dir / "mod.pbo")), std::vector<std::string>{"sub\\a.txt"})
        << c.source;
  }
}

// The last case names no reason, so each test checks only that the message contains "pbo: " and
// the path.
TEST(Pack, ArgumentsThatNameNoFolder) {
  ScratchFolder dir;
  WriteFile(dir / "file.txt", "x");
  WriteFile(dir / "src/a.txt", "a");
  mkdir((dir / "folder.pbo").c_str(), 0777);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"pack", dir / "none"}, dir / "none" + ": no such folder"},
      {{"pack", dir / "file.txt"}, dir / "file.txt" + ": not a folder"},
      {{"pack", dir / "src", "-o", dir / "folder.pbo"}, dir / "folder.pbo" + ": is a folder"},
      {{"pack", dir / "src", "-o", dir / "missing/x.pbo"},
       dir / "missing/x.pbo"},  // the folder to write in does not exist
  };
  for (const Case& c : cases) {
    const Result r = Pbo(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pbo: " + c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace cli_test
