// An in-memory Platform for tests: a tree of folders, files and folder links
// keyed by path (compared without case, like Windows, with "." and ".."
// resolved and trailing dots and spaces dropped from each part, as the system
// does), files with several names (hard links), with controllable listing
// order, recorded progress reports and error boxes, fault injection, and
// crashes that freeze the drive as it stands at a chosen moment.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workflow/platform.h"

namespace pbo_test {

// FILETIME of 2005-07-07 12:00:00 UTC; archive time stamp 1120737600.
constexpr uint64_t kSampleFileTime = 127652112000000000ull;

// ASCII letters of `s` in lower case; other bytes as they are.
std::string LowerAscii(std::string s);

// The parts of a path as the system resolves it: split at either slash, "."
// dropped, ".." going up (never above the first part, the drive), trailing
// dots and spaces dropped from each part, empty parts dropped; case kept.
// @return the parts in order; empty for a path of only separators and dots.
std::vector<std::string> SplitPath(const std::string& path);

// The key the platform files `path` under when no folder link lies on its
// way: SplitPath's parts lower-cased and joined by backslashes ("C:/a/./B"
// gives "c:\a\b").
std::string ResolvePath(const std::string& path);

class MemoryPlatform : public pbo::Platform {
 public:
  enum Op {
    kListFolder, kIdentity, kOpenRead, kPull, kCreateWrite, kWrite, kWriteAt,
    kFlush, kClose, kRemoveFile, kRenameFile, kRenameOver, kLinkFile, kHoldOn,
    kCreateFolders, kDeleteTree, kSetFileStamp, kOpCount
  };

  // --- building the tree (parents are created as needed)
  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, const std::string& content,
               uint64_t last_write = kSampleFileTime);
  void AddFile(const std::string& path, const std::vector<uint8_t>& content,
               uint64_t last_write = kSampleFileTime);
  // A folder link at `path` that leads to the folder `target`.
  void AddLink(const std::string& path, const std::string& target);
  // Makes the link at `path` one that cannot be removed as a link (as Wine
  // cannot remove one without following it): DeleteTree leaves it.
  void PinLink(const std::string& path);
  // Gives the folder at `path` the identity `id`, as a file system without
  // volume numbers may give two folders on different volumes one identity.
  void SetIdentity(const std::string& path, uint64_t id);
  // Makes the listing report the item's name as one that the ANSI code
  // page cannot hold (FolderItem::name_exact false).
  void SetInexactName(const std::string& path);
  // Makes the listing report `size` for a file instead of its length.
  void SetListedSize(const std::string& path, uint64_t size);
  // Lists the named items of a folder first, in this order; others follow
  // in creation order (the default listing order).
  void SetListingOrder(const std::string& folder,
                       const std::vector<std::string>& names);
  // Holds a file as another program would (every name of it): kRenameOnly
  // stands for a read-only file or one open elsewhere with deletion shared,
  // kLocked for one open elsewhere without. Neither can be removed,
  // replaced or written; a kLocked one cannot be renamed either.
  void SetHold(const std::string& path, pbo::FileHold hold);
  // False: the drive has no hard links, LinkFile always fails.
  bool hard_links = true;

  // --- inspection
  bool Exists(const std::string& path);
  std::string Content(const std::string& path);  // "" when missing
  std::vector<uint8_t> Bytes(const std::string& path);
  uint64_t LastWrite(const std::string& path);
  // Every path below `root` (files as "a\b", folders as "a\"), sorted.
  std::vector<std::string> Tree(const std::string& root);
  struct Node;
  // Calls `visit` with each path of Tree(root) and the item's node (a folder
  // link's own node, not its target's), in the same order.
  void ForEachBelow(const std::string& root,
                    const std::function<void(const std::string&, const Node&)>& visit);
  int OpenHandles() const { return open_handles_; }

  // --- fault injection
  // The nth call of `op` counted from the platform's creation fails; a
  // failing Write or Pull first moves half of its bytes (a short transfer).
  void FailCall(Op op, int nth) { fail_nth_.push_back({op, nth}); }
  // Every call of `op` on `path` fails.
  void FailPath(Op op, const std::string& path) {
    fail_path_.push_back({op, Key(path)});
  }
  int Calls(Op op) const { return calls_[op]; }
  // I/O calls of every operation so far.
  int TotalCalls() const { return total_calls_; }
  // Runs at the start of every call of an operation, before its faults.
  std::function<void(Op, const std::string&)> before_call;
  // Largest byte count one Pull returns.
  size_t max_pull = 1000;
  // Output files copy from input files themselves (OutputFile::CopyFrom),
  // as the console tool's platform does; without it they have no such copy,
  // as on Win32.
  bool direct_copy = false;

  // --- crashes
  // Freezes a picture of the drive once `n` I/O calls (of all operations,
  // counted from the platform's creation) have been made, as a process
  // killed at that moment leaves it: nothing closed, nothing cleaned up.
  // The running workflow goes on unaware. 0 takes it at once.
  void CrashAfter(int n);
  // The drive of the picture (or of now, when the nth call never came) as a
  // fresh platform: no file open, no faults, no reports. With `power_loss`
  // each file written since its last Flush is found empty, as the system
  // may leave data it had not yet put on the disk; names made, renamed and
  // removed stay as they were (they are written through).
  MemoryPlatform CrashedDrive(bool power_loss) const;

  // --- reporting, recorded as "range 0 1000", "pos 250", "text 25 %",
  // "pump" and "box <text>" in call order
  std::vector<std::string> reports;
  std::vector<std::string> boxes;
  std::vector<std::string> Texts() const;  // the label texts in order
  std::vector<int> Positions() const;      // the bar positions in order
  int32_t bias = 0;                        // TimeZoneBias()

  // --- Platform
  bool IsFolder(const std::string& path) override;
  bool IsFile(const std::string& path) override;
  bool ListFolder(const std::string& path,
                  std::vector<pbo::FolderItem>* items) override;
  bool Identity(const std::string& path, uint64_t* id) override;
  std::unique_ptr<pbo::InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<pbo::OutputFile> CreateWrite(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool RenameOver(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& existing, const std::string& link) override;
  pbo::FileHold HoldOn(const std::string& path) override;
  bool CreateFolders(const std::string& path) override;
  bool DeleteTree(const std::string& path, std::string* kept_link) override;
  bool CreateFoldersBelow(const std::string& root,
                          const std::string& relative) override;
  std::unique_ptr<pbo::OutputFile> CreateWriteBelow(
      const std::string& root, const std::string& relative) override;
  int32_t FileTimeToStamp(uint64_t last_write) override;
  int32_t TimeZoneBias() override { return bias; }
  bool SetFileStamp(const std::string& path, int32_t stamp,
                    int32_t bias_minutes) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void SetProgressText(const std::string& text) override;
  void PumpMessages() override { reports.push_back("pump"); }
  void ErrorBox(const std::string& text) override;

  // Used by the file objects.
  struct Node {
    bool folder = false;
    std::string link;  // canonical key of the target, for a folder link
    std::string name;  // the item's own name as created
    std::vector<uint8_t> data;
    uint64_t last_write = 0;
    uint64_t listed_size = UINT64_MAX;  // UINT64_MAX: the data's length
    uint64_t id = 0;     // the same for every name of one file
    uint64_t order = 0;
    int open = 0;        // handles of this platform open on it
    bool linked = false;  // has had more than one name
    bool dirty = false;   // written since its last Flush
    bool pinned = false;  // a link DeleteTree cannot remove (see PinLink)
    bool name_exact = true;  // see SetInexactName
    pbo::FileHold hold = pbo::FileHold::kFree;  // see SetHold
  };
  Node* Find(const std::string& key);
  bool Enter(Op op, const std::string& path);  // counts; false when failing
  void Released() { --open_handles_; }
  // Hands a change of a file's data, time or state to its other names.
  void Changed(const Node& node);

 private:
  // Canonical key: parts lower-cased, joined by backslashes; links on the
  // way are followed, and the last part too when follow_last is set.
  std::string Key(const std::string& path, bool follow_last = true);
  Node& Make(const std::string& key, const std::string& name, bool folder);
  void MakeParents(const std::string& key, const std::string& path);
  // True when a handle of this platform is open on any name of the file.
  bool InUse(const Node& node) const;
  // True when a file can be removed or replaced: not held, not in use.
  bool Free(const Node& node) const { return node.hold == pbo::FileHold::kFree && !InUse(node); }
  void TakePicture();
  // RenameFile (op kRenameFile) or RenameOver (kRenameOver).
  bool Rename(Op op, const std::string& from, const std::string& to);
  // The file `key` (parent present) emptied or made, open for writing.
  std::unique_ptr<pbo::OutputFile> OpenForWrite(const std::string& key,
                                                const std::string& name);
  // The key of `root` when it is a folder and no link itself.
  bool PlainFolder(const std::string& root, std::string* key);
  // Walks the folder parts of `relative` from the key `base` (a plain
  // folder), following links, making missing folders when `make` is set.
  // @return false when a part is missing (without `make`), no folder, or
  //         (through a link) not below `base`; *key is the last folder.
  bool WalkBelow(const std::string& base, const std::vector<std::string>& parts,
                 bool make, std::string* key);
  // The path of a key with each part's name as created ("C:\Tmp\a").
  std::string Display(const std::string& key);

  std::map<std::string, Node> nodes_;
  uint64_t next_id_ = 1;
  std::array<int, kOpCount> calls_{};
  std::vector<std::pair<Op, int>> fail_nth_;
  std::vector<std::pair<Op, std::string>> fail_path_;
  int open_handles_ = 0;
  int total_calls_ = 0;
  int crash_after_ = -1;
  bool pictured_ = false;
  std::map<std::string, Node> picture_;
};

}  // namespace pbo_test
