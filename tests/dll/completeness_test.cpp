// The packers through the DLL on trees that a plain ANSI walk gets wrong:
// paths past MAX_PATH, names the ANSI code page cannot hold, paths longer
// than the library holds, and folder links that reach one folder many ways.
// A pack either holds every file under its own name with its own content, or
// fails with a box and leaves no archive.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace pbotest {
namespace {

// Files made by their wide names, in the \\?\ form, so that paths of any
// length and names outside the ANSI code page can be made.
std::wstring LongForm(const std::string& ascii_path) {
  return L"\\\\?\\" + std::wstring(ascii_path.begin(), ascii_path.end());
}

void MakeFoldersWide(const std::wstring& path) {
  for (size_t at = path.find(L'\\', 7); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
}

void WriteWide(const std::wstring& path, const std::string& content) {
  MakeFoldersWide(path.substr(0, path.rfind(L'\\')));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

// Deletes a tree made by wide names, which the ANSI helpers cannot reach.
// Links are removed before, by their own helper.
void RemoveWideTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveWideTree(path + L"\\" + name);
      } else {
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

class CompletenessTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& link : links_) RemoveLink(link);
    RemoveWideTree(LongForm(scratch_.path()));
  }

  BOOL Pack(const Packer& packer, const std::string& source, const std::string& destination) {
    watcher_.Clear();
    return (lib_.*packer.fn)(windows_.owner, source.c_str(), destination.c_str(),
                             windows_.bar, windows_.label);
  }

  // The names of an archive's entries, in order.
  static std::vector<std::string> Names(const std::string& archive) {
    Bytes bytes;
    EXPECT_TRUE(ReadFileBytes(archive, &bytes)) << archive;
    size_t data = 0;
    std::vector<std::string> names;
    for (const Entry& e : ParseHeader(bytes, &data)) names.push_back(e.name);
    return names;
  }

  void ExpectOneBox(const std::string& text) {
    const std::vector<Box> boxes = watcher_.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error has occured");
    EXPECT_EQ(boxes[0].text, text);
  }

  Library lib_;
  Windows windows_;
  BoxWatcher watcher_;
  ScratchFolder scratch_;
  std::vector<std::string> links_;  // removed at the end, never followed
};

// Twelve levels of 20-character folder names take the deepest file past
// MAX_PATH; the entry names stay below 255 characters.
TEST_F(CompletenessTest, FilesPastMaxPathArePacked) {
  const std::string source = scratch_ / "O";
  std::string folder;
  std::vector<std::string> want;
  for (int level = 0; level <= 12; ++level) {
    if (level % 4 == 0) {
      const std::string name = folder + "f" + std::to_string(level) + ".txt";
      WriteWide(LongForm(source + "\\" + name), "level " + std::to_string(level));
      want.push_back(name);
    }
    folder += "d" + std::string(18, static_cast<char>('a' + level)) + "\\";
  }
  ASSERT_GT(source.size() + want.back().size(), static_cast<size_t>(MAX_PATH));
  std::vector<std::string> sorted_want = want;
  std::sort(sorted_want.begin(), sorted_want.end());
  for (const Packer& packer : kPackers) {
    SCOPED_TRACE(packer.name);
    ASSERT_EQ(Pack(packer, source, ""), 1);
    EXPECT_TRUE(watcher_.boxes().empty());
    std::vector<std::string> names = Names(source + ".pbo");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, sorted_want);
  }
}

// "A.txt" and the same name with a full-width A (U+FF21), contents of one
// length: the ANSI code page has no full-width A, and its look-alike would
// name the other file.
TEST_F(CompletenessTest, NameOutsideTheCodePageStopsThePack) {
  const std::string source = scratch_ / "O";
  WriteFileText(source + "\\A.txt", "plain");
  WriteWide(LongForm(source) + L"\\\xFF21.txt", "WIDE!");
  WriteFileText(scratch_ / "O.pbo", "previous archive");
  for (const Packer& packer : kPackers) {
    SCOPED_TRACE(packer.name);
    EXPECT_EQ(Pack(packer, source, ""), 0);
    ExpectOneBox("Cann't pack file: \r\n" + source +
                 "\\?.txt\r\nFile name has characters outside the system's code page.");
    Bytes kept;
    EXPECT_TRUE(ReadFileBytes(scratch_ / "O.pbo", &kept));
    EXPECT_EQ(kept, ToBytes("previous archive"));
    EXPECT_EQ(ListingOrder(scratch_.path()).size(), 2u) << "only O and O.pbo";
  }
}

// A path longer than the library holds is refused whole: cut, the source
// or destination would name a sibling whose name is a prefix of its own,
// and the output path would lose its extension. Nothing is written anywhere.
TEST_F(CompletenessTest, PathsLongerThanTheLibraryHoldsAreRefused) {
  // A folder of 256 characters beside its first 255, each with a file.
  auto with_sibling = [](const std::string& path) {
    WriteWide(LongForm(path) + L"\\mine.txt", "mine");
    WriteWide(LongForm(path.substr(0, 255)) + L"\\sibling.txt", "sibling");
  };
  const std::string base = scratch_ / "s\\";
  const std::string source = base + std::string(256 - base.size(), 'n');
  with_sibling(source);
  // A destination of 200 characters: with a source named by 60 characters
  // the output path takes 265; one more folder in it takes 261 itself.
  const std::string destination =
      scratch_ / "d\\" + std::string(200 - (scratch_ / "d\\").size(), 'd');
  const std::string deeper = destination + "\\" + std::string(60, 'x');
  with_sibling(deeper);
  const std::string named = scratch_ / ("src\\" + std::string(60, 'o'));
  WriteFileText(named + "\\a.txt", "a");
  const std::string output = destination + "\\" + std::string(60, 'o') + ".pbo";
  ASSERT_EQ(output.size(), 265u);

  struct Case {
    std::string what, source, destination, box;
  };
  const Case cases[] = {
      {"source", source, scratch_.path(),
       "Cann't open directory: \r\n" + source + "\r\nPath is too long."},
      {"destination", named, deeper,
       "Cann't open directory: \r\n" + deeper + "\r\nPath is too long."},
      {"output path", named, destination,
       "Cann't create file: \r\n" + output + "\r\nPath is too long."},
  };
  const Tree before = Snapshot(scratch_.path());
  for (const Packer& packer : kPackers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(packer.name) + ": " + c.what);
      EXPECT_EQ(Pack(packer, c.source, c.destination), 0);
      ExpectOneBox(c.box);
      EXPECT_EQ(Snapshot(scratch_.path()), before);
    }
  }
}

// Thirty levels, each with a file and two links to the next level: a walk
// of every path would take 2^30 visits. Each level is packed once, under
// the first link that reaches it.
TEST_F(CompletenessTest, LinksReachingOneFolderManyWaysArePackedOnce) {
  constexpr int kLevels = 30;
  auto level = [this](int i) { return scratch_ / ("levels\\L" + std::to_string(i)); };
  for (int i = 0; i <= kLevels; ++i) WriteFileText(level(i) + "\\f.txt", std::to_string(i));
  for (int i = 0; i < kLevels; ++i) {
    for (const char* name : {"\\a", "\\b"}) {
      links_.push_back(level(i) + name);
      if (!MakeFolderLink(level(i) + name, level(i + 1))) {
        GTEST_SKIP() << "folder links are not available here";
      }
    }
  }
  for (const Packer& packer : kPackers) {
    SCOPED_TRACE(packer.name);
    ASSERT_EQ(Pack(packer, level(0), scratch_.path()), 1);
    EXPECT_TRUE(watcher_.boxes().empty());
    // One file per level: the level's depth is the number of links on its
    // way, each "a" or "b" (whichever the listing gives first).
    std::vector<std::string> names = Names(scratch_ / "L0.pbo");
    std::vector<int> depths;
    for (std::string name : names) {
      int depth = 0;
      while (name.size() > 2 && (name[0] == 'a' || name[0] == 'b') && name[1] == '\\') {
        name.erase(0, 2);
        ++depth;
      }
      EXPECT_EQ(name, "f.txt");
      depths.push_back(depth);
    }
    std::sort(depths.begin(), depths.end());
    std::vector<int> want(kLevels + 1);
    for (int i = 0; i <= kLevels; ++i) want[i] = i;
    EXPECT_EQ(depths, want);
  }
}

}  // namespace
}  // namespace pbotest
