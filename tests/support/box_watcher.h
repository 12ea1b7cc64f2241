// A watcher of this process's message boxes for the Win32 test programs: a
// second thread records each dialog box that appears and answers it with OK,
// so that a call which shows boxes runs to its end unattended.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pbotest {

// A message box seen by the watcher.
struct Box {
  std::string caption;
  std::string text;
  HWND owner;
};

// Watches this process's windows from a second thread; every dialog box
// that appears is recorded and answered with OK.
class BoxWatcher {
 public:
  BoxWatcher() : thread_([this] { Run(); }) {}
  ~BoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  std::vector<Box> boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
  }

 private:
  void Run() {
    const DWORD self = GetCurrentProcessId();
    while (!stop_) {
      HWND box = nullptr;
      while ((box = FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(box, &pid);
        if (pid != self || !IsWindowVisible(box)) continue;
        char caption[512] = {};
        char text[8192] = {};
        GetWindowTextA(box, caption, sizeof caption);
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          boxes_.push_back({caption, text, GetWindow(box, GW_OWNER)});
        }
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // Wait for it to go so it is not counted twice.
        for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
        break;
      }
      Sleep(10);
    }
  }

  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::thread thread_;
};

}  // namespace pbotest
