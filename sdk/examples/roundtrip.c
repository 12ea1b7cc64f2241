/* roundtrip: packs a folder into a compressed archive with pbokit.dll, then
 * unpacks that archive again, showing the library's progress in a window of
 * its own: a progress bar and a label.
 *
 *   roundtrip.exe FOLDER OUTPUT
 *
 * FOLDER is packed into OUTPUT\<name of FOLDER>.pbo (an archive already there
 * is kept as .pbo.bak), and that archive is unpacked into the folder
 * OUTPUT\unpacked\<name of FOLDER>. Each call's one-byte result is printed;
 * the program exits with 0 when both calls succeeded, 1 otherwise.
 *
 * It links against the import library (libpbokit.dll.a or pbokit.lib) and
 * needs pbokit.dll beside it or on the search path when it runs. */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "pbokit.h"

/* The last part of a folder path, trailing backslashes ignored. */
static void FolderName(const char* path, char* name, size_t size) {
  size_t end = strlen(path);
  size_t start;
  while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/')) --end;
  start = end;
  while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/' &&
         path[start - 1] != ':')
    --start;
  if (end - start >= size) end = start + size - 1;
  memcpy(name, path + start, end - start);
  name[end - start] = '\0';
}

static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) return 0; /* stays open until the work is done */
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls;
  WNDCLASSA window_class;
  HINSTANCE instance = GetModuleHandleA(NULL);
  HWND main_window, bar, label, status;
  char name[MAX_PATH], archive[MAX_PATH], unpacked[MAX_PATH], text[64];
  char step[MAX_PATH + 32];
  BOOL packed_ok, unpacked_ok;

  if (argc != 3) {
    fprintf(stderr, "usage: roundtrip FOLDER OUTPUT\n");
    return 2;
  }
  FolderName(argv[1], name, sizeof name);
  snprintf(archive, sizeof archive, "%s\\%s.pbo", argv[2], name);
  snprintf(unpacked, sizeof unpacked, "%s\\unpacked", argv[2]);

  /* The progress bar class comes from the common controls. */
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  memset(&window_class, 0, sizeof window_class);
  window_class.lpfnWndProc = MainProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(NULL, IDC_ARROW);
  window_class.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  window_class.lpszClassName = "PbokitRoundtrip";
  RegisterClassA(&window_class);
  main_window = CreateWindowA("PbokitRoundtrip", "pbokit round trip",
                              WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                              CW_USEDEFAULT, CW_USEDEFAULT, 340, 100, NULL,
                              NULL, instance, NULL);
  bar = CreateWindowA(PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 250,
                      20, main_window, NULL, instance, NULL);
  label = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 270, 12, 50, 20,
                        main_window, NULL, instance, NULL);
  status = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS,
                         10, 40, 310, 20, main_window, NULL, instance, NULL);
  if (main_window == NULL || bar == NULL || label == NULL || status == NULL) {
    fprintf(stderr, "roundtrip: cannot create the window\n");
    return 1;
  }

  printf("%s\n\n", _GetInfoDll());

  /* Each call reports to the bar and the label and keeps this thread's
   * message queue moving, so the window is painted while the call works.
   * A failure has already been shown in a box owned by main_window. */
  CreateDirectoryA(argv[2], NULL);
  snprintf(step, sizeof step, "Packing into %s", archive);
  SetWindowTextA(status, step);
  packed_ok = _CompressPbo(main_window, argv[1], argv[2], bar, label);
  GetWindowTextA(label, text, sizeof text);
  printf("_CompressPbo %s -> %s: %d (label \"%s\")\n", argv[1], archive,
         (BYTE)packed_ok, text);

  unpacked_ok = FALSE;
  if ((BYTE)packed_ok) {
    CreateDirectoryA(unpacked, NULL);
    snprintf(step, sizeof step, "Unpacking into %s", unpacked);
    SetWindowTextA(status, step);
    unpacked_ok = _DecompressPbo(main_window, archive, unpacked, bar, label);
    GetWindowTextA(label, text, sizeof text);
    printf("_DecompressPbo %s -> %s\\%s: %d (label \"%s\")\n", archive,
           unpacked, name, (BYTE)unpacked_ok, text);
  }

  DestroyWindow(main_window);
  return ((BYTE)packed_ok && (BYTE)unpacked_ok) ? 0 : 1;
}
