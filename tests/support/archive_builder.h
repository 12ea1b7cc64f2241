// Hand-made archives for the tests, laid out byte by byte here rather than
// by the library, and a reader that splits an archive back into its entries
// by their data sizes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pbo_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSrpc = 0x43707273;  // "srpC": a compressed entry

// One entry of the header table.
struct EntryHeader {
  std::string name;
  uint32_t method = 0;
  int32_t original_size = 0;
  uint32_t reserved = 0;
  int32_t timestamp = 0;
  int32_t data_size = 0;
};

// An entry with its bytes in the data area.
struct TestEntry : EntryHeader {
  std::vector<uint8_t> data;
};

std::vector<uint8_t> ToBytes(const std::string& text);
std::string Text(const std::vector<uint8_t>& bytes);

// A stored entry (method 0 unless given) holding `content`.
TestEntry Stored(const std::string& name, const std::string& content,
                 uint32_t method = 0);
// A compressed entry whose data is the given groups and checksum; the data
// size is their length.
TestEntry Compressed(const std::string& name, int32_t original_size,
                     const std::vector<uint8_t>& data);
// A compressed entry of `content` written with literal groups only (eight
// literals per flag byte 0xFF), closed by the right checksum.
TestEntry Literal(const std::string& name, const std::string& content);

// Appends the characters of `s`.
void AppendText(std::vector<uint8_t>* out, const std::string& s);
// Appends v as 4 little-endian bytes.
void AppendLE32(std::vector<uint8_t>* out, uint32_t v);
// The 4 little-endian bytes at b[at..at+3] (the caller checks the size).
uint32_t LoadLE32(const std::vector<uint8_t>& b, size_t at);
// Appends one header entry: the name, a zero byte, then method, original
// size, reserved, timestamp and data size as little-endian 32-bit fields.
// An entry with an empty name is the table's terminator.
void AppendEntry(std::vector<uint8_t>* out, const EntryHeader& e);

// Reads the header table at the start of `archive` (no product header).
// @return false when the bytes end before the terminator; *entries gets the
//         entries before it (the data left empty), *data_start the offset
//         of the data area.
bool SplitHeaderTable(const std::vector<uint8_t>& archive, std::vector<TestEntry>* entries,
                      size_t* data_start);

// The header table (each entry, then 21 zero bytes), then the entries' data.
// `prefix` goes before everything (a product header, for instance).
std::vector<uint8_t> BuildArchive(const std::vector<TestEntry>& entries,
                                  const std::vector<uint8_t>& prefix = {});

// Splits an archive without product header into its entries, taking every
// entry's data by its data size. @return false when the bytes do not add up.
bool SplitArchive(const std::vector<uint8_t>& archive,
                  std::vector<TestEntry>* entries);

// 3-byte sequences never repeat in these n bytes (n <= 4096, no spaces), so
// the encoder writes them as literals only.
std::string Unrepeating(size_t n);

}  // namespace pbo_test
