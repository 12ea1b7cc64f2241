// _DecompressPbo through the DLL against an old output folder that holds
// links, reached under their own names or under other names of them (short
// names, another case of a non-ASCII letter, an archive base name that the
// system shortens): nothing outside the output folder is written or deleted,
// whatever the links lead to. Under Wine the links are the host's symbolic
// links, which Wine shows as links and cannot remove without following.
#include <gtest/gtest.h>

#include <functional>

#include "harness.h"

namespace pbotest {
namespace {

class ConfinementTest : public testing::Test {
 protected:
  void SetUp() override {
    unpack_ = scratch_ / "unpack";
    out_ = unpack_ + "\\O";
    outside_ = scratch_ / "outside";
  }
  void TearDown() override {
    for (const std::string& link : links_) RemoveLink(link);
  }

  // Expects one library box whose text starts with `head`.
  void ExpectOneBox(const std::string& head) {
    const std::vector<Box> boxes = watcher_.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error has occured");
    EXPECT_EQ(boxes[0].text.rfind(head, 0), 0u) << boxes[0].text;
  }

  // The 8.3 name the system gives `path`, or empty when it gives none.
  static std::string ShortName(const std::string& path) {
    char buffer[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    const std::string name = LastPart(buffer);
    return name == LastPart(path) ? std::string() : name;
  }
  static std::string LastPart(const std::string& path) {
    return path.substr(path.rfind('\\') + 1);
  }

  Library lib_;
  Windows windows_;
  BoxWatcher watcher_;
  ScratchFolder scratch_;
  std::string unpack_, out_, outside_;
  std::vector<std::string> links_;  // removed at the end, never followed
};

Bytes OneEntry(const std::string& name) {
  Bytes a;
  AppendEntry(&a, {name, 0, 0, 0, 0, 3});
  AppendEntry(&a, {});
  AppendText(&a, "new");
  return a;
}

// Each case lays out links in or as the old output folder unpack\O and
// unpacks an archive of one entry into unpack. The folder "outside" (a file
// outside\t.txt, a folder outside\folder with keep.txt, an empty folder
// outside\empty) is what links lead to; it must come through byte for byte,
// with nothing added.
TEST_F(ConfinementTest, NothingOutsideTheOutputFolderIsWrittenOrDeleted) {
  struct Case {
    std::string what;
    // Makes the links (noted in links_); returns the archive's file name
    // and entry name, or false when links cannot be made here.
    std::function<bool(std::string* archive, std::string* entry)> setup;
    BOOL result;
    std::function<std::string()> box;  // start of the expected box text
  };
  auto folder_link = [this](const std::string& link, const std::string& target) {
    links_.push_back(link);
    return MakeFolderLink(link, outside_ + "\\" + target);
  };
  auto file_link = [this](const std::string& link, const std::string& target,
                          bool dangling) {
    links_.push_back(link);
    return MakeFileLink(link, outside_ + "\\" + target, dangling);
  };
  const std::string kept_folder = "\r\nFolder link cannot be removed.";
  const std::string kept_file = "\r\nFile link cannot be removed.";
  const std::vector<Case> cases = {
      {"file link in the old output folder",
       [&](std::string* archive, std::string* entry) {
         *archive = "O.pbo";
         *entry = "a.txt";
         return file_link(out_ + "\\f.txt", "linked.txt", false);
       },
       0, [&] { return "Cann't delete file: \r\n" + out_ + "\\f.txt" + kept_file; }},
      {"file link of an entry's name",
       [&](std::string* archive, std::string* entry) {
         *archive = "O.pbo";
         *entry = "a.txt";
         return file_link(out_ + "\\a.txt", "linked.txt", false);
       },
       0, [&] { return "Cann't delete file: \r\n" + out_ + "\\a.txt" + kept_file; }},
      {"dangling link of an entry's name",
       [&](std::string* archive, std::string* entry) {
         *archive = "O.pbo";
         *entry = "a.txt";
         return file_link(out_ + "\\a.txt", "gone.txt", true);
       },
       0,
       [&] {
         return "Cann't create file: \r\n" + out_ + "\\a.txt\r\nFile can be opened by other process.";
       }},
      {"folder link to an empty folder",
       [&](std::string* archive, std::string* entry) {
         *archive = "O.pbo";
         *entry = "a.txt";
         return folder_link(out_ + "\\e", "empty");
       },
       0, [&] { return "Cann't delete directory: \r\n" + out_ + "\\e" + kept_folder; }},
      {"folder link reached by its short name",
       [&](std::string* archive, std::string* entry) {
         *archive = "O.pbo";
         const bool made = folder_link(out_ + "\\LongLinkName", "folder");
         const std::string short_name = ShortName(out_ + "\\LongLinkName");
         *entry = short_name + "\\x.txt";
         return made && !short_name.empty();
       },
       0,
       [&] { return "Cann't delete directory: \r\n" + out_ + "\\LongLinkName" + kept_folder; }},
      {"folder link reached by another case of a non-ASCII letter",
       [&](std::string* archive, std::string* entry) {
         *archive = "O.pbo";
         *entry = "\xE9lan\\x.txt";  // e acute; the link has E acute
         return folder_link(out_ + "\\\xC9lan", "folder");
       },
       0, [&] { return "Cann't delete directory: \r\n" + out_ + "\\\xC9lan" + kept_folder; }},
      {"output folder a link, reached by its short name",
       [&](std::string* archive, std::string* entry) {
         const bool made = folder_link(unpack_ + "\\LongLinkName", "folder");
         const std::string short_name = ShortName(unpack_ + "\\LongLinkName");
         *archive = short_name + ".pbo";
         *entry = "x.txt";
         return made && !short_name.empty();
       },
       0,
       [&] {
         return "Cann't delete directory: \r\n" + unpack_ + "\\" +
                ShortName(unpack_ + "\\LongLinkName") + kept_folder;
       }},
      {"output folder a link, archive base name with a trailing dot",
       [&](std::string* archive, std::string* entry) {
         *archive = "O..pbo";
         *entry = "x.txt";
         RemoveTree(out_);
         return folder_link(out_, "folder");
       },
       0,
       [&] {
         return "Cann't create directory: \r\n" + unpack_ +
                "\\O.\r\nArchive name is not a plain folder name.";
       }},
      {"output folder a link, archive base name with a trailing space",
       [&](std::string* archive, std::string* entry) {
         *archive = "O .pbo";
         *entry = "x.txt";
         RemoveTree(out_);
         return folder_link(out_, "folder");
       },
       0,
       [&] {
         return "Cann't create directory: \r\n" + unpack_ +
                "\\O \r\nArchive name is not a plain folder name.";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& link : links_) RemoveLink(link);
    links_.clear();
    RemoveTree(scratch_.path());
    MakeFolders(scratch_.path());
    watcher_.Clear();
    WriteFileText(outside_ + "\\t.txt", "outside");
    WriteFileText(outside_ + "\\folder\\keep.txt", "keep");
    MakeFolders(outside_ + "\\empty");
    WriteFileText(out_ + "\\old.txt", "from an earlier run");
    std::string archive_name, entry;
    if (!c.setup(&archive_name, &entry)) {
      GTEST_SKIP() << "links are not available here";
    }
    const std::string archive = scratch_ / ("game\\" + archive_name);
    WriteFileBytes(archive, OneEntry(entry));
    // A file link's target, written by the setup, is part of what must stay.
    const Tree before = Snapshot(outside_);

    EXPECT_EQ(lib_.decompress(windows_.owner, archive.c_str(), unpack_.c_str(),
                              windows_.bar, windows_.label),
              c.result);
    ExpectOneBox(c.box());
    EXPECT_EQ(Snapshot(outside_), before) << "written or deleted outside";
  }
}

}  // namespace
}  // namespace pbotest
