/*
 * Implements the path helpers: cutting and length checks against kMaxPathLength, the output paths
 * that packing and unpacking derive from their arguments, and the entry-name test.
 * UnsafeNameReason splits a name at each backslash and passes each part to UnsafeComponentReason.
 * That function tests, in order, for empty and dot parts, forbidden characters, a trailing dot or
 * space, and device names through IsReservedDeviceName. The first failing part's reason is
 * returned. Case folding is done by Lower and covers ASCII A-Z only.
 */
#include "workflow/names.h"

#include <cstring>

namespace pbo {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Device names the system opens instead of a file in any folder, whatever
// the extension. The superscript digits are code page 1252's.
bool IsReservedDeviceName(const std::string& part) {
  // The device is named by the text before the first dot, trailing spaces
  // dropped: "con.txt" and "CON .log" both open the console.
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // SameName compares without case, so "CON" and "Con" both match.
  static const char* const kPlain[] = {"con", "prn", "aux", "nul", "conin$",
                                       "conout$"};
  for (const char* name : kPlain) {
    if (SameName(base, name)) return true;
  }
  // COM and LPT take exactly one digit or listed superscript: "lpt1.txt" has base "lpt1" and is
  // reserved, while "com10" has five characters and passes.
  if (base.size() == 4) {
    std::string stem = base.substr(0, 3);
    unsigned char digit = static_cast<unsigned char>(base[3]);
    bool is_digit = (digit >= '0' && digit <= '9') || digit == 0xB9 ||
                    digit == 0xB2 || digit == 0xB3;
    if (is_digit && (SameName(stem, "com") || SameName(stem, "lpt"))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string CutPath(const std::string& path) {
  // A 300-character path keeps its first 255 characters; shorter paths come back unchanged.
  return path.size() > kMaxPathLength ? path.substr(0, kMaxPathLength) : path;
}

std::string PathArgument(const char* text) {
  return text == nullptr ? std::string() : CutPath(std::string(text));
}

bool FolderPathTooLong(const std::string& path) {
  // One trailing backslash is not counted, so a 256-character path that ends with one still
  // passes.
  const size_t length = EndsWithBackslash(path) ? path.size() - 1 : path.size();
  return length > kMaxPathLength;
}

bool EndsWithBackslash(const std::string& text) {
  return !text.empty() && text.back() == '\\';
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string LastComponent(const std::string& path) {
  // The colon counts as a separator too, so "C:name" gives "name".
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string PackOutputPath(const std::string& source,
                           const std::string& destination) {
  std::string out;
  if (destination.empty()) {
    out = source;
  } else {
    out = destination;
    if (!EndsWithBackslash(out)) out += '\\';
    // Only a backslash or a colon ends the folder part here: source "C:\work\addon" with
    // destination "D:\out" gives "D:\out\addon.pbo".
    size_t cut = source.find_last_of("\\:");
    out += cut == std::string::npos ? source : source.substr(cut + 1);
  }
  return out + ".pbo";
}

std::string UnpackOutputFolder(const std::string& archive,
                               const std::string& destination) {
  size_t name_start = archive.find_last_of("\\/:");
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  // A dot before name_start belongs to a folder: in "C:\a.b\data" the dot is at 4 and the name
  // starts at 7, so nothing is cut.
  size_t dot = archive.rfind('.');
  size_t stem_end =
      (dot == std::string::npos || dot < name_start) ? archive.size() : dot;
  // Without a destination the folder sits beside the archive: "C:\x\mod.pbo" gives "C:\x\mod".
  if (destination.empty()) return archive.substr(0, stem_end);
  std::string out = destination;
  if (!EndsWithBackslash(out)) out += '\\';
  return out + archive.substr(name_start, stem_end - name_start);
}

const char* UnsafeComponentReason(const std::string& part) {
  if (part.empty()) return "Name has an empty part.";
  if (part == "." || part == "..") return "Name has a \".\" or \"..\" part.";
  for (char c : part) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass; the colon also rules out drive prefixes and stream names.
    if (u < 0x20 || std::strchr(":<>\"|?*/\\", c) != nullptr) {
      return "Name has a character that is not allowed.";
    }
  }
  if (part.back() == '.' || part.back() == ' ') {
    return "Name has a part ending with a dot or a space.";
  }
  if (IsReservedDeviceName(part)) return "Name has a reserved device name.";
  return nullptr;
}

const char* UnsafeNameReason(const std::string& name) {
  size_t start = 0;
  // A leading, trailing or doubled backslash yields an empty part and is refused; "a\..\b" fails
  // at its second part.
  while (true) {
    size_t end = name.find('\\', start);
    std::string part = name.substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (const char* reason = UnsafeComponentReason(part)) return reason;
    if (end == std::string::npos) return nullptr;
    start = end + 1;
  }
}

}  // namespace pbo
