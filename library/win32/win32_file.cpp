/*
 * Wraps Win32 file handles as the workflows' InputFile and OutputFile. The reader pulls at most 1
 * GiB per call and stays failed after its first ReadFile error. The writer loops over WriteFile in
 * 1 GiB pieces and keeps a sticky ok_ flag that later Flush and Close calls report. WriteAt
 * patches bytes at an offset, then returns the file pointer to the end so plain Write calls keep
 * appending. Each handle is owned by one object, which closes it once, in Close or in its
 * destructor.
 */
#include "win32/win32_file.h"

#include <algorithm>

#include "win32/win32_path.h"
#include "win32/win32_time.h"

namespace pbo {
namespace {

// ReadFile/WriteFile take 32-bit counts; larger requests go in pieces.
constexpr DWORD kMaxChunk = 1u << 30;

class Win32InputFile final : public InputFile {
 public:
  Win32InputFile(HANDLE handle, uint64_t size) : handle_(handle), size_(size) {}
  ~Win32InputFile() override { CloseHandle(handle_); }
  Win32InputFile(const Win32InputFile&) = delete;
  Win32InputFile& operator=(const Win32InputFile&) = delete;

  size_t Pull(uint8_t* dst, size_t capacity) override {
    // After one failed read every call returns 0, so callers tell failure from end of file only
    // through failed().
    if (failed_) return 0;
    const DWORD want =
        static_cast<DWORD>(std::min<size_t>(capacity, kMaxChunk));
    DWORD got = 0;
    if (!::ReadFile(handle_, dst, want, &got, nullptr)) {
      failed_ = true;
      return 0;
    }
    // A successful read of 0 bytes means end of file.
    return got;
  }
  bool failed() const override { return failed_; }
  uint64_t size() const override { return size_; }

 private:
  HANDLE handle_;
  uint64_t size_;
  bool failed_ = false;
};

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  bool Write(const uint8_t* data, size_t n) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    while (n > 0) {
      // For example, 2.5 GiB goes out as writes of 1 GiB, 1 GiB and 0.5 GiB.
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n, kMaxChunk));
      DWORD written = 0;
      // A short write counts as a failure; ok_ then stays false for Flush and Close.
      if (!::WriteFile(handle_, data, want, &written, nullptr) ||
          written != want) {
        ok_ = false;
        return false;
      }
      data += written;
      n -= written;
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    const bool ok = SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) &&
                    Write(data, n);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    // The pointer goes back to the end even when the patch failed, so later Write calls still
    // append.
    const bool back = SetFilePointerEx(handle_, zero, nullptr, FILE_END);
    if (!ok || !back) ok_ = false;
    return ok && back;
  }

  bool SetStamp(int32_t stamp, int32_t bias) override {
    return handle_ != INVALID_HANDLE_VALUE && ApplyStampToHandle(handle_, stamp, bias);
  }

  bool Flush() override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    if (!FlushFileBuffers(handle_)) ok_ = false;
    return ok_;
  }

  // Reports false when any earlier write failed or the handle would not
  // close, so a short file is never taken for a finished one.
  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    const bool closed = CloseHandle(handle_) != FALSE;
    // Later calls, including the destructor, then see no handle; a second Close returns false.
    handle_ = INVALID_HANDLE_VALUE;
    return ok_ && closed;
  }

 private:
  HANDLE handle_;
  bool ok_ = true;
};

}  // namespace

std::unique_ptr<InputFile> OpenReadFile(const std::string& path) {
  HANDLE handle = CreateFileW(ReachingPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) {
    // No object owns the handle yet, so it is closed here.
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32InputFile>(handle,
                                         static_cast<uint64_t>(size.QuadPart));
}

std::unique_ptr<OutputFile> CreateWriteFile(const std::string& path) {
  HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return OutputFileOf(handle);
}

std::unique_ptr<OutputFile> OutputFileOf(HANDLE handle) {
  return std::make_unique<Win32OutputFile>(handle);
}

}  // namespace pbo
