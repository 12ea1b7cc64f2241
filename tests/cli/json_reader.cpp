/*
 * Parses JSON text into the Json tree the command tests inspect, by recursive descent with one
 * cursor over the borrowed text. Value looks at the first character and hands over to Object,
 * Array, String, Number or the literal words; Object and Array call Value again for each item.
 * ParseJson resets the output and succeeds only when the whole text, apart from trailing
 * whitespace, is one value.
 */
#include "json_reader.h"

namespace cli_test {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  // Text after the value fails the parse: "1 2" is rejected.
  bool Document(Json* out) {
    if (!Value(out)) return false;
    Space();
    return at_ == s_.size();
  }

 private:
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' ||
                               s_[at_] == '\t')) {
      ++at_;
    }
  }

  bool Take(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Matches at the cursor without skipping whitespace; what follows the word is checked by the
  // caller, so "truex" fails afterwards.
  bool Word(const char* word) {
    const std::string w = word;
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  bool Value(Json* out) {
    Space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') return Object(out);
    if (c == '[') return Array(out);
    if (c == '"') {
      out->kind = Json::kString;
      return String(&out->text);
    }
    if (c == 't' || c == 'f') {
      out->kind = Json::kBool;
      out->boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    // null sets nothing, so the value stays as Json() made it.
    if (c == 'n') return Word("null");
    return Number(out);
  }

  bool Number(Json* out) {
    const size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    const size_t digits = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    // The digit test runs only when at_ moved past digits, so s_[digits] is in range; "0" and "-0"
    // pass, "012" is refused, and "1.5" stops at the dot, which the caller then rejects.
    if (at_ == digits || (s_[digits] == '0' && at_ - digits > 1)) return false;
    out->kind = Json::kNumber;
    // A value outside long long makes std::stoll throw instead of returning false.
    out->number = std::stoll(s_.substr(start, at_ - start));
    return true;
  }

  bool Array(Json* out) {
    out->kind = Json::kArray;
    ++at_;
    if (Take(']')) return true;
    do {
      out->items.emplace_back();
      if (!Value(&out->items.back())) return false;
    } while (Take(','));
    return Take(']');
  }

  bool Object(Json* out) {
    out->kind = Json::kObject;
    ++at_;
    if (Take('}')) return true;
    do {
      std::string name;
      Space();
      if (at_ >= s_.size() || s_[at_] != '"' || !String(&name) || !Take(':')) return false;
      // Members keep their order and duplicate names; operator[] later finds the first.
      out->members.emplace_back(name, Json());
      if (!Value(&out->members.back().second)) return false;
    } while (Take(','));
    return Take('}');
  }

  static void AppendUtf8(std::string* out, uint32_t cp) {
    // Encodes by range: U+00E9 becomes 0xC3 0xA9.
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool Hex4(uint32_t* value) {
    if (at_ + 4 > s_.size()) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      *value = *value * 16 + digit;
    }
    return true;
  }

  // Raw UTF-8 at the position: copies one valid sequence, or fails.
  bool RawUtf8(std::string* out) {
    const unsigned char b = static_cast<unsigned char>(s_[at_]);
    // The lead byte gives the length; 0x80 to 0xC1 and anything above 0xF4 are refused, and each
    // following byte must be a continuation byte.
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || at_ + n > s_.size()) return false;
    for (size_t i = 1; i < n; ++i) {
      if ((static_cast<unsigned char>(s_[at_ + i]) & 0xC0) != 0x80) return false;
    }
    out->append(s_, at_, n);
    at_ += n;
    return true;
  }

  bool String(std::string* out) {
    ++at_;  // the opening quote
    while (at_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Control characters must arrive escaped.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!RawUtf8(out)) return false;
        continue;
      }
      ++at_;
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (!Word("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    // Running out of text before the closing quote fails.
    return false;
  }

  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& name) const {
  // A missing name returns one shared empty Json, so chained lookups such as j["a"]["b"] need no
  // checks.
  static const Json kMissing;
  for (const auto& member : members) {
    if (member.first == name) return member.second;
  }
  return kMissing;
}

bool ParseJson(const std::string& text, Json* out) {
  *out = Json();
  return Reader(text).Document(out);
}

}  // namespace cli_test
