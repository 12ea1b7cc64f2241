/*
 * Runs the pbo binary at PBO_TOOL_PATH in a forked child and collects its exit status and
 * everything it writes, through two pipes or with standard error on a pseudo-terminal, and adds
 * small file helpers for scratch folders. Pbo and PboOnTerminal share one order: Start forks and
 * redirects, the parent closes its copies of the write ends, Drain reads until every stream ends,
 * and only then Wait reaps the child.
 */
#include "cli_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace cli_test {
namespace {

// Starts pbo in a child whose standard output goes to `out_fd` and standard
// error to `err_fd`, standard input from /dev/null. Every other descriptor
// of the test is close-on-exec.
pid_t Start(const std::vector<std::string>& args, const std::string& cwd,
            const std::string& tz, int out_fd, int err_fd) {
  std::vector<std::string> argv_text = {PBO_TOOL_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into argv_text, which is not resized afterwards, so they stay valid across
  // fork and into execv.
  for (std::string& a : argv_text) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 leaves the new descriptors without close-on-exec, so only these copies of the O_CLOEXEC
    // pipe ends survive execv.
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    // A failed chdir and a failed execv both end the child with 127, so the test sees status 127
    // in either case.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    setenv("TZ", tz.empty() ? "UTC" : tz.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1, the same value Result holds before any run.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the given descriptors until each ends (EOF, or EIO on a terminal
// whose other side has closed).
void Drain(std::vector<std::pair<int, std::string*>> sources) {
  while (!sources.empty()) {
    std::vector<pollfd> polls;
    for (auto& s : sources) polls.push_back({s.first, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) return;
    // Walks backwards so erasing entry i leaves the indices still to visit unchanged.
    for (size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(sources[i].first, buffer, sizeof buffer);
      if (n > 0) {
        sources[i].second->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(sources[i].first);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

}  // namespace

Result Pbo(const std::vector<std::string>& args, const std::string& cwd,
           const std::string& tz) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = Start(args, cwd, tz, out[1], err[1]);
  // Without closing the parent's write ends the read ends never reach end of file and Drain would
  // block forever.
  close(out[1]);
  close(err[1]);
  Result result;
  // Both streams are read together before waiting, so a child blocked on a full pipe is never
  // waited for.
  Drain({{out[0], &result.out}, {err[0], &result.err}});
  result.status = Wait(pid);
  return result;
}

Result PboOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = Start(args, "", "UTC", out[1], slave);
  close(out[1]);
  // The parent's slave copy is closed so the master reports EIO once the child exits.
  close(slave);
  Result result;
  Drain({{out[0], &result.out}, {master, &result.err}});
  result.status = Wait(pid);
  return result;
}

void WriteFile(const std::string& path, const std::string& content, int64_t mtime) {
  // Makes each parent folder in turn, errors ignored; starting at 1 avoids an empty name, so
  // "/t/x/a.txt" makes "/t" then "/t/x".
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0777);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, content.data(), content.size()) !=
                    static_cast<ssize_t>(content.size())) {
    throw std::runtime_error("cannot write " + path);
  }
  close(fd);
  if (mtime != -1) {
    // UTIME_OMIT leaves the access time as it is; the modification time gets whole seconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& content,
               int64_t mtime) {
  WriteFile(path, std::string(content.begin(), content.end()), mtime);
}

std::string ReadFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
  close(fd);
  return content;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int64_t ModificationTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> paths;
  std::function<void(const std::string&)> walk = [&](const std::string& below) {
    const std::string folder = below.empty() ? root : root + "/" + below;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* found = readdir(dir)) {
      const std::string name = found->d_name;
      if (name == "." || name == "..") continue;
      const std::string relative = below.empty() ? name : below + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link to a folder is listed as a file and never walked
      // into.
      if (lstat((root + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        paths.push_back(relative + "/");
        walk(relative);
      } else {
        paths.push_back(relative);
      }
    }
    closedir(dir);
  };
  walk("");
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // A final line end adds no empty line: "a\n\nb" gives "a", "", "b" and "a\n" gives only "a".
    start = end + 1;
  }
  return lines;
}

}  // namespace cli_test
