/*
 * Writes the pack's replacement textures and archive library from the program's own resources to
 * disk, and checks whether files on disk already hold those resources byte for byte. PayloadTable
 * pairs each texture resource with its path below TempPath, and both ExtractPayload and
 * PayloadPresentIn walk it in order. ExtractPayload needs the folder paths to be valid, writes the
 * textures first and the library last, and stops at the first failed write. LoadResourceText reads
 * any resource as raw text.
 */
#include "payload.h"

#include <cstring>

#include "paths.h"

const PayloadRow PayloadTable[PAYLOAD_COUNT] = {
    {"PATCH1", "extract\\O\\Skal\\kamen02.pac"},
    {"PATCH2", "extract\\O\\Skal\\kamen04.pac"},
    {"PATCH3", "extract\\O\\Skal\\kamen05.pac"},
    {"PATCH4", "extract\\O\\Tree\\akat01_krd2.pac"},
    {"PATCH5", "extract\\O\\Tree\\akat01_kvety.pac"},
    {"PATCH6", "extract\\O\\Tree\\akat01_lsd2.pac"},
    {"PATCH7", "extract\\O\\Tree\\akat01_lss3.pac"},
    {"PATCH8", "extract\\O\\Tree\\borovice02c.pac"},
    {"PATCH9", "extract\\O\\Tree\\dd_lesd02.pac"},
    {"PATCH10", "extract\\O\\Tree\\dd_lesd03.pac"},
    {"PATCH11", "extract\\O\\Tree\\dd_lest01.pac"},
    {"PATCH12", "extract\\O\\Tree\\dd_les_kura03.pac"},
    {"PATCH13", "extract\\O\\Tree\\dd_les_vetve04.pac"},
    {"PATCH14", "extract\\O\\Tree\\dub_kura_fx.pac"},
    {"PATCH15", "extract\\O\\Tree\\dub_listy_fx.pac"},
    {"PATCH16", "extract\\O\\Tree\\javor01_kr3.pac"},
    {"PATCH17", "extract\\O\\Tree\\javor01_lsd2.pac"},
    {"PATCH18", "extract\\O\\Tree\\kmenletokruh.pac"},
    {"PATCH19", "extract\\O\\Tree\\smrkur.pac"},
    {"PATCH20", "extract\\O\\Tree\\smrkvtvmal.pac"},
    {"PATCH21", "extract\\O\\Tree\\smrkvtvvel.pac"},
};

namespace {

// Creates `folder` (ending with a backslash) and every missing parent.
// Results are not looked at: a folder that could not be made shows up when
// the file inside it cannot be created.
void CreateFolderTree(const std::string& folder) {
  // Skip the root: "C:\" or "\\server\share\".
  size_t start = 3;
  // For a network path the root ends after the share name. For "\\srv\share\a\", the first search
  // gives 5 and the second gives 11, so creation starts at 12; a path with no backslash after the
  // share returns without creating anything.
  if (folder.size() > 1 && folder[0] == '\\' && folder[1] == '\\') {
    start = folder.find('\\', 2);
    start = start == std::string::npos ? folder.size() : folder.find('\\', start + 1);
    if (start == std::string::npos) return;
    start += 1;
  }
  // Each backslash ends a prefix that is created in turn, so parents always come before their
  // children. For "C:\a\b\" this creates "C:\a" and then "C:\a\b".
  for (size_t i = start; i < folder.size(); ++i) {
    if (folder[i] == '\\') CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
  }
}

}  // namespace

bool WriteResourceToFile(LPCSTR type, LPCSTR name, const std::string& path) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, name, type);
  if (info == nullptr) return false;
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle != nullptr ? LockResource(handle) : nullptr;
  const DWORD size = SizeofResource(module, info);
  if (data == nullptr) return false;

  const size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) {
    const std::string folder = path.substr(0, slash + 1);
    // Folders are only built when the file's own folder is missing.
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateFolderTree(folder);
  }
  // CREATE_ALWAYS truncates an existing file. Share mode 0 keeps other openers out while the file
  // is being written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure even when WriteFile itself succeeds.
  bool ok = WriteFile(file, data, size, &written, nullptr) && written == size;
  if (!CloseHandle(file)) ok = false;
  return ok;
}

bool FileHoldsResource(LPCSTR type, LPCSTR name, const std::string& path) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, name, type);
  if (info == nullptr) return false;
  HGLOBAL handle = LoadResource(module, info);
  const char* data = handle != nullptr ? static_cast<const char*>(LockResource(handle)) : nullptr;
  const DWORD size = SizeofResource(module, info);
  if (data == nullptr) return false;

  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  // A length mismatch leaves same false, so the loop never reads.
  bool same = GetFileSizeEx(file, &length) && length.QuadPart == size;
  char buffer[65536];
  for (DWORD at = 0; same && at < size;) {
    // The file is read in 64 KiB chunks. A 100000-byte resource is compared as 65536 bytes and
    // then 34464 bytes.
    const DWORD want = size - at < sizeof(buffer) ? size - at : static_cast<DWORD>(sizeof(buffer));
    DWORD got = 0;
    same = ReadFile(file, buffer, want, &got, nullptr) && got == want &&
           std::memcmp(buffer, data + at, want) == 0;
    at += want;
  }
  CloseHandle(file);
  return same;
}

bool PayloadPresentIn(const std::string& folder) {
  for (const PayloadRow& row : PayloadTable) {
    // The table's paths begin with "extract\".
    const std::string below = std::strchr(row.path, '\\') + 1;
    if (!FileHoldsResource("RCDATA1", row.resource, folder + "\\" + below)) return false;
  }
  return true;
}

bool ExtractPayload() {
  if (!FolderPathsValid()) return false;
  for (const PayloadRow& row : PayloadTable) {
    // The textures go below TempPath, in table order.
    if (!WriteResourceToFile("RCDATA1", row.resource, std::string(TempPath) + row.path)) {
      return false;
    }
  }
  return WriteResourceToFile("DLL", "pbokit", std::string(SystemPath) + "\\pbokit.dll");
}

void LoadResourceText(HMODULE module, LPCSTR name, LPCSTR type, std::string* text) {
  text->clear();
  HRSRC info = FindResourceA(module, name, type);
  if (info == nullptr) return;
  HGLOBAL handle = LoadResource(module, info);
  if (handle == nullptr) return;
  const char* data = static_cast<const char*>(LockResource(handle));
  const DWORD size = SizeofResource(module, info);
  // The text is assigned with the resource's size, so zero bytes are kept and no terminator is
  // needed.
  if (data != nullptr) text->assign(data, size);
}
