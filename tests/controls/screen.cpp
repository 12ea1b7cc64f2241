/*
 * Screen and message-loop helpers for the control tests. CaptureScreen copies a screen rectangle
 * into a Pixels grid of COLORREF values, and the Pixels methods count and locate pixels that a
 * predicate matches. CaptureClient first flushes GDI and pumps messages so pending painting
 * reaches the screen before the copy. PumpUntil is the shared loop under PumpFor, CaptureClient
 * and WaitForPostedMessages. WaitForPostedMessages hooks the window's thread and signals through
 * g_markerTaken.
 */
#include "screen.h"

#include <algorithm>

// Rows are clamped to [0, height), so top -5 and bottom 1000 on a 16-row grid count all 16 rows;
// top >= bottom counts none.
int Pixels::Count(int top, int bottom, const std::function<bool(COLORREF)>& match) const {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
    for (int x = 0; x < width; ++x) n += match(At(x, y)) ? 1 : 0;
  return n;
}

// Scans rows from the top and returns the first row with any match, or -1.
int Pixels::FirstRow(const std::function<bool(COLORREF)>& match) const {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (match(At(x, y))) return y;
  return -1;
}

int Pixels::LastRow(const std::function<bool(COLORREF)>& match) const {
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x)
      if (match(At(x, y))) return y;
  return -1;
}

// Scans columns from the left; LastColumn scans from the right; both return -1 when nothing
// matches.
int Pixels::FirstColumn(const std::function<bool(COLORREF)>& match) const {
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      if (match(At(x, y))) return x;
  return -1;
}

int Pixels::LastColumn(const std::function<bool(COLORREF)>& match) const {
  for (int x = width - 1; x >= 0; --x)
    for (int y = 0; y < height; ++y)
      if (match(At(x, y))) return x;
  return -1;
}

// The run resets at the start of each row, so runs never join across rows; a row matching as
// xx.xxx gives 3.
int Pixels::LongestRun(const std::function<bool(COLORREF)>& match) const {
  int best = 0;
  for (int y = 0; y < height; ++y) {
    int run = 0;
    for (int x = 0; x < width; ++x) {
      run = match(At(x, y)) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

Pixels CaptureScreen(const RECT& r) {
  Pixels p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  // An empty or inverted rectangle gives its sizes with no data.
  if (p.width <= 0 || p.height <= 0) return p;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
  // Makes sure the BitBlt has finished before the DIB bits are read.
  GdiFlush();
  const DWORD* px = static_cast<const DWORD*>(bits);
  p.data.resize(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < p.data.size(); ++i) {
    // The blue byte is lowest here but highest in a COLORREF, so 0x00123456 becomes RGB(0x12,
    // 0x34, 0x56).
    DWORD v = px[i];  // 0x00RRGGBB in a 32-bit DIB
    p.data[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  return p;
}

Pixels CaptureClient(HWND window) {
  // Drawing reaches the screen when the thread goes idle; let it.
  GdiFlush();
  PumpFor(120);
  RECT r;
  GetClientRect(window, &r);
  // Maps both corners of the client rectangle into screen coordinates.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return CaptureScreen(r);
}

namespace {

// The marker's lParam, with WM_NULL as a thread message.
constexpr LPARAM kPostedMarker = 0x4D41524B;
// Written by the hook on the window's thread and polled by the waiting thread.
volatile LONG g_markerTaken = 0;

// Counts only a removal, not a peek, of a WM_NULL thread message carrying the marker.
LRESULT CALLBACK WatchForMarker(int code, WPARAM removal, LPARAM param) {
  const MSG* m = reinterpret_cast<const MSG*>(param);
  if (code == HC_ACTION && removal == PM_REMOVE && m->hwnd == nullptr &&
      m->message == WM_NULL && m->lParam == kPostedMarker) {
    InterlockedExchange(&g_markerTaken, 1);
  }
  return CallNextHookEx(nullptr, code, removal, param);
}

}  // namespace

bool WaitForPostedMessages(HWND window, DWORD timeoutMs) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  InterlockedExchange(&g_markerTaken, 0);
  // A null module handle with a thread id needs that thread to be in this process.
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, WatchForMarker, nullptr, thread);
  if (hook == nullptr) return false;
  // Posted messages, to the thread or to its windows, leave its queue in the
  // order they were posted.
  const bool taken = PostThreadMessageA(thread, WM_NULL, 0, kPostedMarker) &&
                     PumpUntil([] { return g_markerTaken != 0; }, timeoutMs);
  UnhookWindowsHookEx(hook);
  return taken;
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// Drains the calling thread's queue before each check, then waits up to 10 ms for new input; at
// the timeout, done gets one last check. Unsigned tick subtraction stays correct across a
// wraparound.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void RepaintNow(HWND window) {
  // RDW_UPDATENOW paints the window and its children before this returns.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
}

HWND CreateHostWindow(int x, int y, int width, int height) {
  // The class is registered once, on the first call.
  static ATOM atom = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "ControlsTestHost";
    return RegisterClassA(&wc);
  }();
  (void)atom;
  HWND host = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ControlsTestHost", "host", WS_POPUP,
                              x, y, width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
  ShowWindow(host, SW_SHOWNOACTIVATE);
  RepaintNow(host);
  return host;
}
