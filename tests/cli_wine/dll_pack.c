/* Packs a folder with pbokit.dll as a third-party program calls it, for the
 * comparisons with pbo.exe: dll_pack LIBRARY stored|compressed SOURCE
 * DESTINATION. No windows: the library reports to none. Exit status 0 when
 * the export returned 1. */
#include <string.h>
#include <windows.h>

#include "pbokit.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  HMODULE library = LoadLibraryA(argv[1]);
  if (library == NULL) return 3;
  const int compressed = strcmp(argv[2], "compressed") == 0;
  PFN_PackPbo pack =
      (PFN_PackPbo)(void*)GetProcAddress(library, compressed ? "_CompressPbo" : "_PackPbo");
  if (pack == NULL) return 4;
  const BOOL ok = pack(NULL, argv[3], argv[4], NULL, NULL);
  FreeLibrary(library);
  return ok ? 0 : 1;
}
