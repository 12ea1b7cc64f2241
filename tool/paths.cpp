#include "paths.h"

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

}  // namespace pbo_tool
