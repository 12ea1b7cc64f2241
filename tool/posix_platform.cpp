#include "posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dates.h"

namespace pbo_tool {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 (the file-time epoch) to 1970-01-01.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

std::string Native(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

uint64_t FileTimeOf(const struct stat& st) {
  const int64_t seconds = int64_t{st.st_mtim.tv_sec} + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * kTicksPerSecond +
         static_cast<uint64_t>(st.st_mtim.tv_nsec / 100);
}

PosixPlatform::FileKey KeyOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Turns off O_NONBLOCK, which the opens below use only so that a FIFO or a
// device cannot make them wait.
void Blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

class PosixInputFile final : public pbo::InputFile {
 public:
  PosixInputFile(PosixPlatform& owner, std::string path, int fd, uint64_t size,
                 PosixPlatform::FileKey key)
      : owner_(owner), path_(std::move(path)), fd_(fd), size_(size), key_(key) {}
  ~PosixInputFile() override {
    close(fd_);
    owner_.Released(key_);
  }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  size_t Pull(uint8_t* dst, size_t capacity) override {
    if (failed_) return 0;
    for (;;) {
      const ssize_t got = read(fd_, dst, capacity);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno == EINTR) continue;
      owner_.NoteFailure(path_, errno);
      failed_ = true;
      return 0;
    }
  }
  bool failed() const override { return failed_; }
  uint64_t size() const override { return size_; }

  int fd() const { return fd_; }
  void Failed(int error) {
    owner_.NoteFailure(path_, error);
    failed_ = true;
  }

 private:
  PosixPlatform& owner_;
  std::string path_;
  int fd_;
  uint64_t size_;
  PosixPlatform::FileKey key_;
  bool failed_ = false;
};

class PosixOutputFile final : public pbo::OutputFile {
 public:
  PosixOutputFile(PosixPlatform& owner, std::string path, int fd)
      : owner_(owner), path_(std::move(path)), fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool Write(const uint8_t* data, size_t n) override {
    if (fd_ < 0) return false;
    while (n > 0) {
      const ssize_t put = write(fd_, data, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Failed(put < 0 ? errno : ENOSPC);
      data += put;
      n -= static_cast<size_t>(put);
    }
    return true;
  }

  // pwrite leaves the file offset at the end, where the next Write goes.
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) override {
    if (fd_ < 0) return false;
    while (n > 0) {
      const ssize_t put = pwrite(fd_, data, n, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Failed(put < 0 ? errno : ENOSPC);
      data += put;
      n -= static_cast<size_t>(put);
      offset += static_cast<uint64_t>(put);
    }
    return true;
  }

  // The kernel copies from file to file (copy_file_range), without the bytes
  // passing through this process; where it cannot between these two files
  // (another file system, say), the copy goes through a buffer here.
  pbo::CopyOutcome CopyFrom(pbo::InputFile& source, uint64_t n,
                            uint64_t* copied) override {
    *copied = 0;
    auto* in = dynamic_cast<PosixInputFile*>(&source);
    if (in == nullptr || fd_ < 0) return pbo::CopyOutcome::kUnsupported;
    while (*copied < n) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - *copied, 1u << 30));
      const ssize_t put = copy_file_range(in->fd(), nullptr, fd_, nullptr, want, 0);
      if (put > 0) {
        *copied += static_cast<uint64_t>(put);
        continue;
      }
      if (put == 0) return pbo::CopyOutcome::kSourceEnded;
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
          errno == EOPNOTSUPP || errno == EBADF) {
        return CopyThroughBuffer(*in, n, copied);
      }
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        Failed(errno);
        return pbo::CopyOutcome::kWriteFailed;
      }
      in->Failed(errno);
      return pbo::CopyOutcome::kSourceEnded;
    }
    return pbo::CopyOutcome::kCopied;
  }

  bool Flush() override {
    if (fd_ < 0) return false;
    if (fsync(fd_) != 0) return Failed(errno);
    return true;
  }

  // False when any earlier write failed or the close reports an error
  // (a delayed write error of a network file system, for instance).
  bool Close() override {
    if (fd_ < 0) return false;
    const bool closed = close(fd_) == 0;
    if (!closed) Failed(errno);
    fd_ = -1;
    return ok_ && closed;
  }

 private:
  bool Failed(int error) {
    owner_.NoteFailure(path_, error);
    ok_ = false;
    return false;
  }

  pbo::CopyOutcome CopyThroughBuffer(PosixInputFile& in, uint64_t n, uint64_t* copied) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(n - *copied, 1u << 20)));
    while (*copied < n) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - *copied, buffer.size()));
      const size_t got = in.Pull(buffer.data(), want);
      if (got == 0) return pbo::CopyOutcome::kSourceEnded;
      if (!Write(buffer.data(), got)) return pbo::CopyOutcome::kWriteFailed;
      *copied += got;
    }
    return pbo::CopyOutcome::kCopied;
  }

  PosixPlatform& owner_;
  std::string path_;
  int fd_;
  bool ok_ = true;
};

// Makes a folder that its owner may not enter or change (read-only, as
// Windows calls it) deletable, as the library clears read-only attributes.
void MakeWritable(int dirfd, const char* name, const struct stat& st) {
  if ((st.st_mode & S_IRWXU) != S_IRWXU) {
    fchmodat(dirfd, name, (st.st_mode & 07777) | S_IRWXU, 0);
  }
}

}  // namespace

PosixPlatform::PosixPlatform() : zone_(CurrentZoneRule()) {}

bool PosixPlatform::IsFolder(const std::string& path) {
  struct stat st;
  return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixPlatform::IsFile(const std::string& path) {
  struct stat st;
  return stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Links are followed: a link to a folder is listed as a folder (marked as a
// link), a link to a file as that file. A link that leads nowhere, a pipe, a
// socket or a device is listed as an empty file marked as other.
bool PosixPlatform::ListFolder(const std::string& path,
                               std::vector<pbo::FolderItem>* items) {
  items->clear();
  DIR* dir = opendir(Native(path).c_str());
  if (dir == nullptr) {
    NoteFailure(path, errno);
    return false;
  }
  const int fd = dirfd(dir);
  while (const dirent* found = readdir(dir)) {
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    pbo::FolderItem item;
    item.name = name;
    if (S_ISLNK(st.st_mode)) {
      item.is_link = true;
      struct stat target;
      if (fstatat(fd, name, &target, 0) == 0) {
        st = target;
      } else {
        item.is_other = true;
      }
    }
    item.is_folder = S_ISDIR(st.st_mode);
    item.is_other = item.is_other || !(item.is_folder || S_ISREG(st.st_mode));
    item.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    item.last_write = FileTimeOf(st);
    items->push_back(std::move(item));
  }
  closedir(dir);
  return true;
}

bool PosixPlatform::Identity(const std::string& path, uint64_t* id) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0) return false;
  // Mix the device in so equal inode numbers on two devices stay apart.
  *id = static_cast<uint64_t>(st.st_ino) ^
        (static_cast<uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull);
  return true;
}

std::unique_ptr<pbo::InputFile> PosixPlatform::OpenRead(const std::string& path) {
  const int fd =
      open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    NoteFailure(path, errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    NoteFailure(path, error);
    return nullptr;
  }
  Blocking(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const FileKey key = KeyOf(st);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_.insert(key);
  }
  return std::make_unique<PosixInputFile>(*this, path, fd,
                                          static_cast<uint64_t>(st.st_size), key);
}

// A link in the file's place is not followed: an output file never lands
// outside the folder it is named in.
std::unique_ptr<pbo::OutputFile> PosixPlatform::CreateWrite(
    const std::string& path) {
  const int fd = open(Native(path).c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW |
                          O_NONBLOCK,
                      0666);
  if (fd < 0) {
    NoteFailure(path, errno);
    return nullptr;
  }
  return Prepared(path, fd);
}

std::unique_ptr<pbo::OutputFile> PosixPlatform::Prepared(const std::string& path, int fd) {
  // Truncated only when there is something to cut: ext4 takes a truncation
  // for a file being replaced and writes it out at its close, which would
  // cost a new file the time of its write to the disk.
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reading_.count(KeyOf(st)) != 0) error = EBUSY;
  }
  if (error == 0 && st.st_size != 0 && ftruncate(fd, 0) != 0) error = errno;
  if (error != 0) {
    close(fd);
    NoteFailure(path, error);
    return nullptr;
  }
  Blocking(fd);
  return std::make_unique<PosixOutputFile>(*this, path, fd);
}

bool PosixPlatform::RemoveFile(const std::string& path) {
  const std::string native = Native(path);
  if (IsOpenForReading(native)) {
    NoteFailure(path, EBUSY);
    return false;
  }
  if (unlink(native.c_str()) != 0) {
    NoteFailure(path, errno);
    return false;
  }
  return true;
}

bool PosixPlatform::RenameFile(const std::string& from, const std::string& to) {
  const std::string source = Native(from);
  const std::string target = Native(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: test, then rename.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
      errno = EEXIST;
    } else if (rename(source.c_str(), target.c_str()) == 0) {
      return true;
    }
  }
  NoteFailure(from, errno);
  return false;
}

// rename() replaces in one step; the folder holding the name is flushed so
// that the new name is on the disk when the call returns.
bool PosixPlatform::RenameOver(const std::string& from, const std::string& to) {
  const std::string target = Native(to);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    NoteFailure(to, EISDIR);
    return false;
  }
  if (HoldOn(to) != pbo::FileHold::kFree) {
    NoteFailure(to, EBUSY);
    return false;
  }
  if (rename(Native(from).c_str(), target.c_str()) != 0) {
    NoteFailure(from, errno);
    return false;
  }
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return true;
}

bool PosixPlatform::LinkFile(const std::string& existing, const std::string& link) {
  if (::link(Native(existing).c_str(), Native(link).c_str()) != 0) {
    NoteFailure(link, errno);
    return false;
  }
  return true;
}

// POSIX lets any file be renamed over or away; only what this process reads
// is held, as Windows holds a file opened without deletion shared.
pbo::FileHold PosixPlatform::HoldOn(const std::string& path) {
  return IsOpenForReading(Native(path)) ? pbo::FileHold::kLocked : pbo::FileHold::kFree;
}

bool PosixPlatform::CreateFolders(const std::string& path) {
  std::string native = Native(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return false;
  struct stat st;
  if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Each level from the top down; levels that exist already fail harmlessly.
  for (size_t at = native.find('/', 1); at != std::string::npos;
       at = native.find('/', at + 1)) {
    mkdir(native.substr(0, at).c_str(), 0777);
  }
  if (mkdir(native.c_str(), 0777) != 0 && errno != EEXIST) {
    NoteFailure(path, errno);
    return false;
  }
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Deletes what the folder open as `dirfd` (at `path`, library form) holds,
// without following links; files in `keep` (open for reading) stay.
// Failures leave items behind; the first link left is noted in `kept_link`.
void DeleteBelow(int dirfd, const std::string& path,
                 const std::multiset<PosixPlatform::FileKey>& keep,
                 std::string* kept_link) {
  std::vector<std::string> names;
  const int listing = dup(dirfd);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* found = readdir(dir)) {
    if (std::strcmp(found->d_name, ".") != 0 &&
        std::strcmp(found->d_name, "..") != 0) {
      names.emplace_back(found->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      MakeWritable(dirfd, name.c_str(), st);
      const int sub = openat(dirfd, name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        DeleteBelow(sub, path + "\\" + name, keep, kept_link);
        close(sub);
      }
      unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
    } else if (keep.count(KeyOf(st)) == 0) {
      if (unlinkat(dirfd, name.c_str(), 0) != 0 && S_ISLNK(st.st_mode) &&
          kept_link->empty()) {
        *kept_link = path + "\\" + name;
      }
    }
  }
}

// Opens the folders of `relative` (backslashes between parts) below the
// folder open as `dirfd`, one level at a time, never through a link, making
// the missing ones when `make` is set. @return the last folder's descriptor
// (the caller closes it), or -1.
int OpenFoldersBelow(int dirfd, const std::string& relative, bool make) {
  int fd = dup(dirfd);
  size_t start = 0;
  while (fd >= 0 && start < relative.size()) {
    size_t end = relative.find('\\', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (make) mkdirat(fd, part.c_str(), 0777);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

}  // namespace

bool PosixPlatform::DeleteTree(const std::string& path, std::string* kept_link) {
  kept_link->clear();
  const std::string native = Native(path);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) {
    // A link in the folder's place goes itself; its target stays.
    if (S_ISLNK(st.st_mode) && unlink(native.c_str()) != 0) *kept_link = path;
  } else {
    if ((st.st_mode & S_IRWXU) != S_IRWXU) {
      chmod(native.c_str(), (st.st_mode & 07777) | S_IRWXU);
    }
    const int fd = open(native.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      std::multiset<FileKey> keep;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        keep = reading_;
      }
      DeleteBelow(fd, path, keep, kept_link);
      close(fd);
    }
    rmdir(native.c_str());
  }
  return lstat(native.c_str(), &st) != 0 && errno == ENOENT;
}

// Each level is opened with O_NOFOLLOW from the one above, so a link on the
// way (left by whatever could not be deleted) is never passed through.
bool PosixPlatform::CreateFoldersBelow(const std::string& root,
                                       const std::string& relative) {
  const int top = open(Native(root).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) {
    NoteFailure(root, errno);
    return false;
  }
  const int fd = OpenFoldersBelow(top, relative, true);
  const int error = errno;
  close(top);
  if (fd < 0) {
    NoteFailure(root + "\\" + relative, error);
    return false;
  }
  close(fd);
  return true;
}

// The file is opened without following a link in its place and without
// truncating; only a plain file that this process is not reading is then
// cut to nothing (and only when it has content: see CreateWrite).
std::unique_ptr<pbo::OutputFile> PosixPlatform::CreateWriteBelow(
    const std::string& root, const std::string& relative) {
  const std::string path = root + "\\" + relative;
  const size_t cut = relative.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : relative.substr(0, cut);
  const std::string name = cut == std::string::npos ? relative : relative.substr(cut + 1);
  const int top = open(Native(root).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int dir = top < 0 ? -1 : OpenFoldersBelow(top, folder, false);
  int error = errno;
  if (top >= 0) close(top);
  if (dir < 0) {
    NoteFailure(path, error);
    return nullptr;
  }
  const int fd = openat(dir, name.c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                        0666);
  error = errno;
  close(dir);
  if (fd < 0) {
    NoteFailure(path, error);
    return nullptr;
  }
  return Prepared(path, fd);
}

int32_t PosixPlatform::FileTimeToStamp(uint64_t last_write) {
  const int64_t unix_seconds =
      static_cast<int64_t>(last_write / kTicksPerSecond) - kSecondsFrom1601To1970;
  return StampOfUnixTime(unix_seconds, zone_);
}

int32_t PosixPlatform::TimeZoneBias() { return zone_.bias_minutes; }

bool PosixPlatform::SetFileStamp(const std::string& path, int32_t stamp,
                                 int32_t bias) {
  int64_t unix_seconds = 0;
  // Out of the DOS date range the file keeps its time; that is no failure.
  if (!UnixTimeOfStamp(stamp, bias, zone_, &unix_seconds)) {
    return access(Native(path).c_str(), F_OK) == 0;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the last-access time stays
  times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, Native(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string PosixPlatform::TakeFailure(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  const bool same = failed_path_ == path ||
                    (failed_path_.compare(0, path.size(), path) == 0 &&
                     failed_path_.size() > path.size() && failed_path_[path.size()] == '.' &&
                     failed_path_.find_first_of(".\\", path.size() + 1) == std::string::npos);
  if (failed_error_ != 0 && same) text = std::strerror(failed_error_);
  failed_path_.clear();
  failed_error_ = 0;
  return text;
}

void PosixPlatform::NoteFailure(const std::string& path, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failed_path_ = path;
  failed_error_ = error;
}

void PosixPlatform::Released(const FileKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = reading_.find(key);
  if (found != reading_.end()) reading_.erase(found);
}

bool PosixPlatform::IsOpenForReading(const std::string& native_path) {
  struct stat st;
  if (stat(native_path.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return reading_.count(KeyOf(st)) != 0;
}

// The standard offset is the smaller of the offsets the zone has over the
// coming year (daylight saving only ever adds to it); the shift is what the
// offset now has on top of it.
ZoneRule CurrentZoneRule() {
  tzset();
  const time_t now = time(nullptr);
  long offsets[4] = {0, 0, 0, 0};
  for (int quarter = 0; quarter < 4; ++quarter) {
    const time_t when = now + static_cast<time_t>(quarter) * 91 * 86400;
    struct tm local;
    if (localtime_r(&when, &local) != nullptr) offsets[quarter] = local.tm_gmtoff;
  }
  long standard = offsets[0];
  for (long offset : offsets) standard = offset < standard ? offset : standard;
  ZoneRule zone;
  zone.bias_minutes = static_cast<int32_t>(-standard / 60);
  zone.shift_now_seconds = static_cast<int32_t>(offsets[0] - standard);
  return zone;
}

int32_t StampOfUnixTime(int64_t unix_seconds, const ZoneRule& zone) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(unix_seconds + zone.shift_now_seconds));
}

bool UnixTimeOfStamp(int32_t stamp, int32_t bias, const ZoneRule& zone,
                     int64_t* unix_seconds) {
  int64_t local = int64_t{stamp} - int64_t{bias} * 60;
  const int64_t year = CivilFromSeconds(local).year;
  if (year < 1980 || year > 2107) return false;
  local -= local % 2;  // DOS times count seconds in twos; local > 0 here
  *unix_seconds =
      local + int64_t{zone.bias_minutes} * 60 - zone.shift_now_seconds;
  return true;
}

}  // namespace pbo_tool
