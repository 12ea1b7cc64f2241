/*
 * Supplies the archive data for the installer tests. It reads the list of packed resources from a
 * generated table and builds a few hundred deterministic sample entries with the pack's names
 * mixed in. It also writes and reads archive bytes. WriteArchive lays out the header records
 * through the library and appends each entry's data in the same order. ReadArchive parses with the
 * test reader and accepts only whole entries with matching checksums that fill the bytes exactly.
 */
#include "fixture.h"

#include <windows.h>


#include "core/entry.h"
#include "core/lzss_encode.h"
#include "support/archive_reader.h"

namespace fixture {

// Prepends the drive and turns every slash into a backslash: "/b/data" becomes "Z:\\b\\data".
std::string FromHost(const std::string& unix_path) {
  std::string out = "Z:" + unix_path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::vector<PackFile> PackFiles() {
  std::vector<PackFile> files;
  Bytes table;
  const std::string folder = FromHost(PACK_DATA_DIR);
  // A missing or unreadable table gives an empty list, not an error.
  if (!ReadWhole(folder + "\\payload.txt", &table)) return files;
  // Lines "PATCHn size entry-name".
  std::string text(table.begin(), table.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    // Lines with fewer than two spaces are skipped, including the empty piece after a trailing
    // newline. The size field is ignored. "PATCH1 13 Skal\\kamen02.pac" gives resource PATCH1,
    // entry "Skal\\kamen02.pac" and data file "<folder>\\PATCH1.pac".
    if (first != std::string::npos && second != std::string::npos) {
      const std::string resource = line.substr(0, first);
      files.push_back({resource, line.substr(second + 1), folder + "\\" + resource + ".pac"});
    }
    // On the last line end equals the text size, so at passes it and the loop stops.
    at = end + 1;
  }
  return files;
}

namespace {

// Content of a sample file: a little text-like and repetitive, as game data
// is, so that compressed entries really use back references.
Bytes SampleContent(size_t index, size_t size) {
  static const char kWords[] = "class CfgVehicles model texture vertex forest stone leaf ";
  Bytes out(size);
  // Each index seeds its own sequence, so entries differ from one another but are the same on
  // every run.
  uint32_t state = 0x1234567u + static_cast<uint32_t>(index) * 2654435761u;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // state >> 28 is 0 to 15, so about 11 bytes in 16 come from kWords, cycling from offset i +
    // index. The others take bits 20 to 27 of the state and may be any byte value.
    out[i] = (state >> 28) < 11 ? static_cast<uint8_t>(kWords[(i + index) % (sizeof(kWords) - 1)])
                                : static_cast<uint8_t>(state >> 20);
  }
  return out;
}

}  // namespace

std::vector<Entry> SampleEntries() {
  std::vector<Entry> entries;
  std::vector<std::string> names;
  for (const PackFile& file : PackFiles()) names.push_back(file.entry);
  // 80 + 150 + 40 + 12 + 2 = 284 generated names follow the pack's names.
  for (int i = 0; i < 80; ++i) names.push_back("Skal\\skala" + std::to_string(i) + ".pac");
  for (int i = 0; i < 150; ++i) names.push_back("Tree\\strom" + std::to_string(i) + ".paa");
  for (int i = 0; i < 40; ++i) names.push_back("Data\\obj" + std::to_string(i) + ".p3d");
  for (int i = 0; i < 12; ++i) names.push_back("Data\\Sub\\x" + std::to_string(i) + ".txt");
  names.push_back("config.cpp");
  names.push_back("Data\\empty.txt");
  for (size_t i = 0; i < names.size(); ++i) {
    // Mix the pack's names in among the others, as a real archive has them.
    const size_t at = (i * 7) % (entries.size() + 1);
    Entry entry;
    entry.name = names[i];
    // Sizes run from 40 to 3039 bytes; only "Data\\empty.txt" is empty.
    entry.content = entry.name == "Data\\empty.txt" ? Bytes() : SampleContent(i, 40 + (i * 397) % 3000);
    // i counts positions in names, not final positions: i = 1, 5, 9, ... and also 0 and 20 are
    // compressed.
    entry.compressed = i % 4 == 1 || i == 0 || i == 20;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
  return entries;
}

Bytes WriteArchive(const std::vector<Entry>& entries) {
  std::vector<pbo::EntryRecord> records;
  std::vector<Bytes> data;
  for (const Entry& entry : entries) {
    pbo::EntryRecord record;
    record.name = entry.name;
    // Timestamps rise by one per record in entry order, starting at 1000000000.
    record.timestamp = 1000000000 + static_cast<int32_t>(records.size());
    if (entry.compressed) {
      record.method = pbo::kCompressedMethod;
      record.original_size = static_cast<int32_t>(entry.content.size());
      // An empty compressed entry gets no data bytes but keeps the compressed method and an
      // original size of 0.
      data.push_back(entry.content.empty()
                         ? Bytes()
                         : pbo::CompressBlock(entry.content.data(), entry.content.size()));
    } else {
      data.push_back(entry.content);
    }
    // The stored byte count, which for a compressed entry is the encoder's output length.
    record.data_size = static_cast<int32_t>(data.back().size());
    records.push_back(record);
  }
  records.emplace_back();  // the terminating entry: 21 zero bytes
  Bytes out = pbo::LayoutHeaderTable(records);
  for (const Bytes& d : data) out.insert(out.end(), d.begin(), d.end());
  return out;
}

bool ReadArchive(const Bytes& archive, std::vector<Entry>* entries) {
  entries->clear();
  std::vector<pbo_test::ReadEntry> read;
  size_t end = 0;
  if (!pbo_test::ReadArchivePlainly(archive.data(), archive.size(), &read, &end)) return false;
  for (const pbo_test::ReadEntry& x : read) {
    // One truncated entry or checksum mismatch rejects the whole archive and leaves *entries only
    // partly filled.
    if (!x.whole || !x.checksum_matches) return false;
    entries->push_back(Entry{x.name, x.content, x.compressed});
  }
  // Bytes left after the last entry's data also make the archive count as incomplete.
  return end == archive.size();
}

}  // namespace fixture
