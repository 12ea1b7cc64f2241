/*
 * Builds the sample archive and platform that the unpack fault matrices share, and checks a
 * finished run against a snapshot taken before it. SampleArchive stamps every entry with kStamp,
 * keeps SampleFiles order and compresses the ".paa" entries with the library's encoder.
 * UnpackPlatform places that archive beside stale output from an earlier run. ExpectSoundUnpack
 * then walks every changed file below kUnpackOut, matches it to an entry through IsEntry, and
 * accepts it only when it is whole or, if the box names it, a strict prefix of its content.
 */
#include "unpack_fixture.h"

#include <gtest/gtest.h>

#include "core/lzss_encode.h"
#include "support/archive_builder.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

constexpr int32_t kStamp = 1120737600;  // 2005-07-07 12:00:00 UTC

// Compares against the lowercased full output path, so lower_path must already be lowercase. On a
// match, *file points into the static vector from SampleFiles, which outlives the call.
bool IsEntry(const std::string& lower_path, const SampleFile** file) {
  for (const SampleFile& f : SampleFiles()) {
    if (Lower(std::string(kUnpackOut) + "\\" + f.name) == lower_path) {
      *file = &f;
      return true;
    }
  }
  return false;
}

}  // namespace

const std::vector<SampleFile>& SampleFiles() {
  // Built once on first use, so the references and pointers handed out stay valid for the whole
  // test program.
  static const std::vector<SampleFile> files = {
      {"a.txt", Unrepeating(1500)},
      {"tex\\b.paa", WordText(2600, 1)},
      {"tex\\empty.paa", ""},
      {"tex\\sub\\c.txt", "0123456789"},
      {"z.bin", ""},
      {"last.paa", WordText(300, 2)},
  };
  return files;
}

std::vector<uint8_t> SampleArchive(const std::vector<uint8_t>& prefix) {
  std::vector<TestEntry> entries;
  for (const SampleFile& f : SampleFiles()) {
    // Names longer than four characters that end in ".paa" are compressed: "tex\\b.paa", the empty
    // "tex\\empty.paa" and "last.paa". The other three entries are stored.
    bool compressed = f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".paa";
    TestEntry e;
    if (compressed) {
      const uint8_t* data = reinterpret_cast<const uint8_t*>(f.content.data());
      e = Compressed(f.name, static_cast<int32_t>(f.content.size()),
                     pbo::CompressBlock(data, f.content.size()));
    } else {
      e = Stored(f.name, f.content);
    }
    e.timestamp = kStamp;
    entries.push_back(e);
  }
  return BuildArchive(entries, prefix);
}

std::vector<uint8_t> SampleProductHeader() {
  // 34 + 10 + 2 = 46 bytes, none of them zero, as the header's declaration promises.
  std::string header = "PRODUCT HEADER: any bytes but zero";  // 34 bytes
  header += "Vavoziveve";
  header += "@@";
  return ToBytes(header);
}

MemoryPlatform UnpackPlatform(const std::vector<uint8_t>& archive) {
  MemoryPlatform p;
  p.AddFile(kArchivePath, archive);
  p.AddFile("C:\\game\\readme.txt", "beside the archive");
  p.AddFile("C:\\tmp\\unpack\\O\\a.txt", "stale a.txt of an earlier run");
  p.AddFile("C:\\tmp\\unpack\\O\\stale\\s.txt", "stale");
  p.AddFile("C:\\tmp\\unpack\\keep.txt", "beside the output folder");
  p.max_pull = 256;  // many reads, each a fault point
  return p;
}

bool RunUnpack(MemoryPlatform& p) {
  return pbo::UnpackArchive(p, kArchivePath, kUnpackDest);
}

void ExpectSoundUnpack(MemoryPlatform& p, const Snapshot& before, bool result) {
  EXPECT_EQ(p.OpenHandles(), 0);
  Snapshot after = TakeSnapshot(p);
  // The stale files inside kUnpackOut may change, but readme.txt and keep.txt must not.
  EXPECT_EQ(ChangesOutside(before, after, {kUnpackOut}), std::vector<std::string>{});
  if (result) {
    EXPECT_EQ(p.boxes, std::vector<std::string>{}) << "success after a box";
    for (const SampleFile& f : SampleFiles()) {
      std::string path = std::string(kUnpackOut) + "\\" + f.name;
      EXPECT_TRUE(p.IsFile(path)) << path;
      EXPECT_TRUE(p.Content(path) == f.content) << path << " differs";
    }
  } else {
    // ASSERT returns from this function on failure, so the per-file walk below runs only with
    // exactly one box.
    ASSERT_EQ(p.boxes.size(), 1u) << "failure without exactly one box";
  }
  // On success the box is empty, so any incomplete file found below fails the name check.
  const std::string box = p.boxes.empty() ? std::string() : p.boxes[0];
  std::string root = Lower(kUnpackOut) + "\\";
  for (const auto& [path, content] : after) {
    // Skips paths outside the output folder and folder keys, which end in a backslash.
    if (path.compare(0, root.size(), root) != 0 || path.back() == '\\') continue;
    auto old = before.find(path);
    // A stale file left byte-identical passes, even though it belongs to no entry.
    if (old != before.end() && old->second == content) continue;  // untouched
    const SampleFile* f = nullptr;
    // Any new or altered file must belong to an entry; a rewritten "stale\\s.txt" would stop the
    // check here.
    ASSERT_TRUE(IsEntry(path, &f)) << path << " is no entry of the archive";
    if (content == f->content) continue;
    // Looks for the entry name as written, for instance "tex\\b.paa", anywhere in the box text.
    EXPECT_NE(box.find(f->name), std::string::npos)
        << path << " is incomplete and the box does not name it: " << box;
    EXPECT_EQ(f->content.compare(0, content.size(), content), 0)
        << path << " is not the beginning of its content";
    // Strictly shorter: a prefix as long as the content equals the whole content, and that case
    // already passed above.
    EXPECT_LT(content.size(), f->content.size()) << path;
  }
}

}  // namespace pbo_test
