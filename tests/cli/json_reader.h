// A strict reader of JSON text, enough to read pbo's output back: objects,
// arrays, strings (escapes decoded to UTF-8), whole numbers, true, false,
// null. Raw bytes in strings must be valid UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  int64_t number = 0;
  std::string text;
  std::vector<Json> items;                            // an array's
  std::vector<std::pair<std::string, Json>> members;  // an object's, in order

  // The member of that name; a null value when there is none.
  const Json& operator[](const std::string& name) const;
};

// @return false for anything that is not one JSON value with nothing but
//         white space around it.
bool ParseJson(const std::string& text, Json* out);

}  // namespace cli_test
