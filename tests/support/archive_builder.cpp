/*
 * Builds archive bytes by hand for the tests and splits them back. AppendEntry lays out one header
 * record. BuildArchive writes every record, then a 21-byte zero terminator, then all the data in
 * entry order. SplitHeaderTable and SplitArchive walk that same layout in reverse. Stored,
 * Compressed and Literal make TestEntry values whose data_size equals their byte count, so
 * BuildArchive's output splits back exactly. Unrepeating supplies text with no repeated 3-letter
 * word.
 */
#include "support/archive_builder.h"

#include <cstddef>
#include <functional>

namespace pbo_test {

void AppendText(std::vector<uint8_t>* out, const std::string& s) {
  out->insert(out->end(), s.begin(), s.end());
}

void AppendLE32(std::vector<uint8_t>* out, uint32_t v) {
  // Least significant byte first: v = 0x01020304 appends 04 03 02 01.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t LoadLE32(const std::vector<uint8_t>& b, size_t at) {
  // There is no bounds check, so b must hold at least at + 4 bytes.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

// Each record is the name length + 1 + 20 bytes. The casts keep the bit pattern of the signed
// fields, so -1 is written as FF FF FF FF.
void AppendEntry(std::vector<uint8_t>* out, const EntryHeader& e) {
  AppendText(out, e.name);
  out->push_back(0);
  AppendLE32(out, e.method);
  AppendLE32(out, static_cast<uint32_t>(e.original_size));
  AppendLE32(out, e.reserved);
  AppendLE32(out, static_cast<uint32_t>(e.timestamp));
  AppendLE32(out, static_cast<uint32_t>(e.data_size));
}

bool SplitHeaderTable(const std::vector<uint8_t>& archive, std::vector<TestEntry>* entries,
                      size_t* data_start) {
  entries->clear();
  size_t pos = 0;
  for (;;) {
    TestEntry e;
    while (pos < archive.size() && archive[pos] != 0) e.name += static_cast<char>(archive[pos++]);
    // 21 is the name's zero byte plus five 4-byte fields. Fewer bytes left means the table is cut,
    // and data_start then points just past the partial name.
    if (pos + 21 > archive.size()) {
      *data_start = pos;
      return false;
    }
    ++pos;
    e.method = LoadLE32(archive, pos);
    e.original_size = static_cast<int32_t>(LoadLE32(archive, pos + 4));
    e.reserved = LoadLE32(archive, pos + 8);
    e.timestamp = static_cast<int32_t>(LoadLE32(archive, pos + 12));
    e.data_size = static_cast<int32_t>(LoadLE32(archive, pos + 16));
    pos += 20;
    // The terminator's fields are read and skipped but not pushed, so data_start lands just after
    // it.
    if (e.name.empty()) break;
    entries->push_back(e);
  }
  *data_start = pos;
  return true;
}

std::vector<uint8_t> ToBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TestEntry Stored(const std::string& name, const std::string& content,
                 uint32_t method) {
  TestEntry e;
  e.name = name;
  e.method = method;
  e.data = ToBytes(content);
  // data_size follows the content's length, which is how SplitArchive finds where the next entry's
  // data starts.
  e.data_size = static_cast<int32_t>(e.data.size());
  return e;
}

TestEntry Compressed(const std::string& name, int32_t original_size,
                     const std::vector<uint8_t>& data) {
  TestEntry e;
  e.name = name;
  e.method = kSrpc;
  e.original_size = original_size;
  e.data = data;
  e.data_size = static_cast<int32_t>(data.size());
  return e;
}

TestEntry Literal(const std::string& name, const std::string& content) {
  std::vector<uint8_t> data;
  uint32_t sum = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    if (i % 8 == 0) {
      size_t left = content.size() - i;
      // A flag byte precedes every run of up to 8 literals, with one set bit per literal. For 10
      // characters: 0xFF and 8 bytes, then left = 2 gives (1 << 2) - 1 = 0x03 and 2 bytes, then
      // the 4 checksum bytes, 16 in all.
      data.push_back(left >= 8 ? 0xFF : static_cast<uint8_t>((1u << left) - 1));
    }
    data.push_back(static_cast<uint8_t>(content[i]));
    // The checksum is the unsigned sum of the content bytes, wrapping modulo 2^32.
    sum += static_cast<uint8_t>(content[i]);
  }
  AppendLE32(&data, sum);
  return Compressed(name, static_cast<int32_t>(content.size()), data);
}

std::vector<uint8_t> BuildArchive(const std::vector<TestEntry>& entries,
                                  const std::vector<uint8_t>& prefix) {
  std::vector<uint8_t> out = prefix;
  for (const TestEntry& e : entries) AppendEntry(&out, e);
  // The 21 zeros form the terminator record: an empty name's zero byte plus five zero fields.
  out.insert(out.end(), 21, 0);
  // Data follows in record order, with no padding between entries.
  for (const TestEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

bool SplitArchive(const std::vector<uint8_t>& archive,
                  std::vector<TestEntry>* entries) {
  size_t pos = 0;
  if (!SplitHeaderTable(archive, entries, &pos)) return false;
  for (TestEntry& e : *entries) {
    // The size is checked before assign, so the iterators never pass the end. A negative size
    // fails.
    if (e.data_size < 0 || pos + static_cast<size_t>(e.data_size) > archive.size()) return false;
    e.data.assign(archive.begin() + static_cast<ptrdiff_t>(pos),
                  archive.begin() + static_cast<ptrdiff_t>(pos) + e.data_size);
    pos += static_cast<size_t>(e.data_size);
  }
  // Bytes left after the last entry's data also count as a mismatch.
  return pos == archive.size();
}

std::string Unrepeating(size_t n) {
  // A de Bruijn sequence over 16 letters of order 3: every 3-letter word
  // appears once in its 4096 letters.
  const int k = 16, order = 3;
  std::vector<int> a(k * order, 0);
  std::string seq;
  // Each call extends the word a[1..t]. When it is complete and its period p divides the order,
  // its first p letters are appended. In this enumeration order the appended words concatenate
  // into the sequence.
  std::function<void(int, int)> db = [&](int t, int p) {
    if (t > order) {
      if (order % p == 0) {
        for (int j = 1; j <= p; ++j) seq += static_cast<char>('A' + a[j]);
      }
      return;
    }
    a[t] = a[t - p];
    db(t + 1, p);
    // Later letters above a[t - p] start new, longer periods.
    for (int j = a[t - p] + 1; j < k; ++j) {
      a[t] = j;
      db(t + 1, t);
    }
  };
  db(1, 1);
  // An n above 4096 yields the whole 4096 letters.
  return seq.substr(0, n);
}

}  // namespace pbo_test
