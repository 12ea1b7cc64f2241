// JSON text for the tool's machine-readable output.
#pragma once
#include <string>

namespace pbo_tool {

// Appends `bytes` to `out` as a JSON string, quotes included. Valid UTF-8
// passes through; quotes, backslashes and control characters are escaped;
// a byte that is not part of valid UTF-8 (a name in a Windows code page,
// say) stands for the character of the same number (U+0080..U+00FF), so any
// name gives valid JSON and Latin-1 names read right.
void AppendJsonString(std::string* out, const std::string& bytes);

}  // namespace pbo_tool
