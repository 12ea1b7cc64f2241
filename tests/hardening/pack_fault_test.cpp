// Packing a folder (stored and compressed, with and without an earlier
// archive, beside the source and inside it, on a drive with and without hard
// links) with each single I/O call of a clean run failing in turn, alone and
// together with a failing cleanup. A run either succeeds with a sound
// archive (only a folder that cannot be listed or an identity that cannot be
// read may pass silently, and a second name or a replacing rename that fails
// is made up for by the two renames) or fails with one box, leaves no
// temporary file unless the box names it, and keeps the earlier archive:
// under its own name, or under ".bak" when the box says so. Nothing else on
// the drive changes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/lzss_decode.h"
#include "fault_matrix.h"
#include "support/archive_builder.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

using pbo::PackMode;

constexpr const char* kSource = kPackSource;
constexpr const char* kPrevious = kPreviousArchive;
constexpr int32_t kSampleStamp = 1120737600;  // kSampleFileTime

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

struct PackCase {
  const char* what;
  PackMode mode;
  const char* destination;  // "" for the archive beside the source
  const char* packed;       // the archive that the call writes
  bool previous;            // an earlier archive and an older backup are there
  bool restore_fails;       // moving this call's backup back fails as well
  bool cleanup_fails;       // removing the temporary file fails as well
  bool hard_links = true;   // the drive has hard links

  std::string bak() const { return std::string(packed) + ".bak"; }
  std::string tmp() const { return std::string(packed) + ".tmp"; }
};

// The source folder, a link inside it back to itself, a file beside it and,
// when the case asks for them, an earlier archive and an older backup.
MemoryPlatform PackPlatform(const PackCase& c) {
  MemoryPlatform p;
  AddPackSource(p);
  p.AddLink("C:\\w\\O\\tex\\loop", kSource);
  p.AddFile("C:\\w\\other.txt", "beside the source");
  if (c.previous) {
    p.AddFile(c.packed, kPrevious);
    p.AddFile(c.bak(), kOlderBackup);
  }
  if (c.restore_fails) p.FailPath(MemoryPlatform::kRenameFile, c.bak());
  if (c.cleanup_fails) p.FailPath(MemoryPlatform::kRemoveFile, c.tmp());
  p.hard_links = c.hard_links;
  p.max_pull = 512;
  return p;
}

// The archive holds each file found below the source once, with its bytes,
// as the mode writes it, and neither itself nor its backup; every source
// file is there unless it lies below `unlisted`, a folder whose listing
// failed.
void ExpectArchiveOfSource(MemoryPlatform& p, const PackCase& c,
                           const std::string& unlisted) {
  std::vector<TestEntry> entries;
  ASSERT_TRUE(SplitArchive(p.Bytes(c.packed), &entries)) << "archive does not add up";
  std::set<std::string> names;
  for (const TestEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(names.insert(Lower(e.name)).second) << "entry twice";
    std::string path = std::string(kSource) + "\\" + e.name;
    EXPECT_NE(Lower(path), Lower(c.packed));
    EXPECT_NE(Lower(path), Lower(c.bak()));
    EXPECT_NE(Lower(path), Lower(c.tmp()));
    ASSERT_TRUE(p.IsFile(path));
    std::string content = p.Content(path);
    EXPECT_EQ(e.timestamp, kSampleStamp);
    if (c.mode == PackMode::kStored) {
      EXPECT_EQ(e.method, 0u);
      EXPECT_EQ(e.original_size, 0);
      EXPECT_TRUE(Text(e.data) == content);
      continue;
    }
    EXPECT_EQ(e.method, kSrpc);
    EXPECT_EQ(e.original_size, static_cast<int32_t>(content.size()));
    pbo::ByteReader reader(e.data.data(), e.data.size());
    std::vector<uint8_t> decoded;
    pbo::DecodeResult r = pbo::DecodeEntry(reader, e.original_size, &decoded);
    EXPECT_TRUE(r.checksum_matches());
    EXPECT_EQ(reader.position(), e.data.size());
    EXPECT_TRUE(Text(decoded) == content);
  }
  for (const SourceFile& f : PackSourceFiles()) {
    std::string path = std::string(kSource) + "\\" + f.name;
    bool may_miss = !unlisted.empty() && path.compare(0, unlisted.size() + 1,
                                                      unlisted + "\\") == 0;
    if (!may_miss) {
      EXPECT_EQ(names.count(Lower(f.name)), 1u) << f.name << " missing";
    }
  }
}

void ExpectSoundPack(MemoryPlatform& p, const Snapshot& before, bool result,
                     const PackCase& c, const FaultPoint& f) {
  EXPECT_EQ(p.OpenHandles(), 0);
  if (result) {
    EXPECT_EQ(ChangesOutside(before, TakeSnapshot(p), {c.packed, c.bak()}),
              std::vector<std::string>{});
    EXPECT_EQ(p.boxes, std::vector<std::string>{}) << "success after a box";
    EXPECT_TRUE(f.op == MemoryPlatform::kListFolder ||
                f.op == MemoryPlatform::kIdentity ||
                (c.previous && (f.op == MemoryPlatform::kLinkFile ||
                                f.op == MemoryPlatform::kRenameOver)))
        << "a failure passed as success";
    ExpectArchiveOfSource(p, c, f.op == MemoryPlatform::kListFolder ? f.path : "");
    if (c.previous) {
      EXPECT_EQ(p.Content(c.bak()), kPrevious);
    } else {
      EXPECT_FALSE(p.Exists(c.bak()));
    }
    return;
  }
  ASSERT_EQ(p.boxes.size(), 1u) << "failure without exactly one box";
  const std::string& box = p.boxes[0];
  const bool kept_as_bak =
      EndsWith(box, "\r\nPrevious archive is kept as: \r\n" + c.bak());
  const bool left_partial =
      Contains(box, "\r\nIncomplete archive is left as: \r\n" + c.tmp() + "\r\n") ||
      EndsWith(box, "\r\nIncomplete archive is left as: \r\n" + c.tmp());
  EXPECT_TRUE(!left_partial || c.cleanup_fails) << box;
  EXPECT_EQ(p.Exists(c.tmp()), left_partial) << box;
  std::vector<std::string> owned = {c.packed, c.bak()};
  if (left_partial) owned.push_back(c.tmp());
  EXPECT_EQ(ChangesOutside(before, TakeSnapshot(p), owned), std::vector<std::string>{});
  EXPECT_TRUE(!kept_as_bak || (c.previous && c.restore_fails)) << box;
  if (kept_as_bak) {
    EXPECT_EQ(p.Content(c.bak()), kPrevious);
    EXPECT_FALSE(p.Exists(c.packed)) << box;
  } else if (c.previous) {
    EXPECT_EQ(p.Content(c.packed), kPrevious) << "earlier archive lost: " << box;
    // An older backup is either untouched or deleted by this call.
    if (p.Exists(c.bak())) {
      EXPECT_EQ(p.Content(c.bak()), kOlderBackup);
    }
  } else {
    EXPECT_FALSE(p.Exists(c.packed)) << "archive left after a failure: " << box;
    EXPECT_FALSE(p.Exists(c.bak()));
  }
}

TEST(PackFaults, EverySingleFailingCallIsReportedOrHarmless) {
  const char* beside = "C:\\w\\O.pbo";
  const char* inside = "C:\\w\\O\\O.pbo";
  const PackCase cases[] = {
      {"stored, earlier archive", PackMode::kStored, "", beside, true, false, false},
      {"stored, no earlier archive", PackMode::kStored, "", beside, false, false, false},
      {"compressed, earlier archive", PackMode::kCompressed, "", beside, true, false, false},
      {"compressed, no earlier archive", PackMode::kCompressed, "", beside, false, false,
       false},
      {"stored, archive inside the source", PackMode::kStored, kSource, inside, true, false,
       false},
      {"compressed, archive inside the source", PackMode::kCompressed, kSource, inside,
       true, false, false},
      {"stored, backup not movable back", PackMode::kStored, "", beside, true, true, false},
      {"compressed, backup not movable back", PackMode::kCompressed, "", beside, true, true,
       false},
      {"stored, partial archive not removable", PackMode::kStored, "", beside, true, false,
       true},
      {"compressed, partial archive not removable, no earlier archive",
       PackMode::kCompressed, "", beside, false, false, true},
      {"stored, no hard links", PackMode::kStored, "", beside, true, false, false, false},
      {"compressed, no hard links, archive inside the source", PackMode::kCompressed,
       kSource, inside, true, false, false, false},
      {"stored, no hard links, backup not movable back", PackMode::kStored, "", beside,
       true, true, false, false},
      {"compressed, no hard links, partial archive not removable", PackMode::kCompressed, "",
       beside, true, false, true, false},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakePlatform make = [&c] { return PackPlatform(c); };
    RunWorkflow run = [&c](MemoryPlatform& p) {
      return pbo::PackFolder(p, kSource, c.destination, c.mode);
    };
    std::vector<FaultPoint> points = RecordFaultPoints(make, run);
    ReportMatrixSize(std::string("pack, ") + c.what, points);
    for (const FaultPoint& f : points) {
      SCOPED_TRACE(f.Describe());
      MemoryPlatform p = make();
      p.FailCall(f.op, f.nth);
      Snapshot before = TakeSnapshot(p);
      bool result = run(p);
      EXPECT_GE(p.Calls(f.op), f.nth) << "the fault point was not reached";
      ExpectSoundPack(p, before, result, c, f);
    }
  }
}

// When the temporary file cannot be removed after a failure, the box names
// it; the earlier archive has kept its name throughout.
TEST(PackFaults, TemporaryFileThatCannotBeRemovedIsNamedInTheBox) {
  for (bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "earlier archive" : "no earlier archive");
    MemoryPlatform p;
    p.AddFile("C:\\w\\O\\a", "a");
    if (previous) p.AddFile("C:\\w\\O.pbo", kPrevious);
    p.FailCall(MemoryPlatform::kClose, 1);
    p.FailPath(MemoryPlatform::kRemoveFile, "C:\\w\\O.pbo.tmp");
    EXPECT_FALSE(pbo::PackFolder(p, "C:\\w\\O", "", PackMode::kStored));
    EXPECT_EQ(p.boxes, std::vector<std::string>{
                           "Cann't write file: \r\nC:\\w\\O.pbo\r\nWrite error.\r\n"
                           "Incomplete archive is left as: \r\nC:\\w\\O.pbo.tmp"});
    EXPECT_EQ(p.Exists("C:\\w\\O.pbo"), previous);
    if (previous) {
      EXPECT_EQ(p.Content("C:\\w\\O.pbo"), kPrevious);
    }
    EXPECT_FALSE(p.Exists("C:\\w\\O.pbo.bak"));
  }
}

}  // namespace
}  // namespace pbo_test
