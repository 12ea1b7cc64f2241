/*
 * Converts paths between the user's form and the library's backslash form, and resolves folder
 * paths that end in "." or "..". NamedFolder joins a relative path to the working folder, keeps
 * its root prefix, and rebuilds the rest from the parts left after "." and ".." are applied.
 */
#include "paths.h"

#include <vector>

namespace pbo_tool {

bool LibraryPath(const std::string& user_path, std::string* library_path) {
  if (user_path.empty()) return false;
#ifndef _WIN32
  if (user_path.find('\\') != std::string::npos) return false;
#endif
  std::string path = user_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  *library_path = path;
  return true;
}

std::string DisplayPath(const std::string& library_path) {
#ifdef _WIN32
  return library_path;
#else
  std::string path = library_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
#endif
}

std::string NamedFolder(const std::string& path, const std::string& current) {
  const size_t cut = path.find_last_of('\\');
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  if (last != "." && last != "..") return path;
  // The root the path keeps: "\" (POSIX), "C:\" or "\\server\share\".
  const bool absolute = path[0] == '\\' || (path.size() > 1 && path[1] == ':');
  const std::string full = absolute ? path : current + "\\" + path;
  size_t root = full[0] == '\\' ? 1 : (full.size() > 2 && full[1] == ':') ? 3 : 0;
  if (full.compare(0, 2, "\\\\") == 0) {
    // For "\\srv\sh\.." the share ends at index 8, so the root is "\\srv\sh\" (9 characters).
    root = full.find('\\', full.find('\\', 2) + 1) + 1;
  }
  std::vector<std::string> parts;
  size_t start = root;
  // Running up to size() inclusive reads the last part, the one after the final backslash.
  while (start <= full.size()) {
    size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string named = full.substr(0, root);
  for (size_t i = 0; i < parts.size(); ++i) named += (i ? "\\" : "") + parts[i];
  return named;
}

}  // namespace pbo_tool
