/*
 * Simulates a file system in memory behind the pbo Platform interface, for tests. Nodes in nodes_
 * are keyed by lower-case, backslash-joined paths and hold a folder flag, display name, data,
 * identity, listing order, link target and open, dirty and hold state. Every platform call passes
 * first through Enter, which counts calls per operation, runs before_call, injects failures by
 * call number or by path, and takes the snapshot that CrashedDrive later rebuilds a drive from.
 * Input files copy a node's data when opened, while output files write straight into the node, and
 * Changed copies those writes to hard links that share its id. Progress and error calls are kept
 * as tagged text in reports.
 */
#include "support/memory_platform.h"

#include <algorithm>
#include <cstddef>

namespace pbo_test {

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    // Only ASCII A–Z change.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  parts.reserve(8);
  size_t start = 0;
  // The <= also handles the text after the last separator. Empty parts are dropped. For example,
  // "a\\.\\b\\..\\c." yields {a, c}.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const char* part = path.data() + start;
    size_t length = end - start;
    if (length == 2 && part[0] == '.' && part[1] == '.') {
      // A ".." never removes the first part, so "C:\\.." stays {"C:"}.
      if (parts.size() > 1) parts.pop_back();
    } else if (length != 1 || part[0] != '.') {
      while (length > 0 && (part[length - 1] == '.' || part[length - 1] == ' ')) --length;
      if (length > 0) parts.emplace_back(part, length);
    }
    start = end + 1;
  }
  return parts;
}

namespace {

// Appends a backslash (unless `key` is empty) and `part` in lower case.
void AppendPart(std::string* key, const std::string& part) {
  if (!key->empty()) *key += '\\';
  for (char c : part) *key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string key;
  key.reserve(path.size());
  // For example, "Dir\\Sub\\..\\File.TXT" becomes "dir\\file.txt".
  for (const std::string& part : SplitPath(path)) AppendPart(&key, part);
  return key;
}

namespace {

using Op = MemoryPlatform::Op;

std::string ParentKey(const std::string& key) {
  size_t cut = key.rfind('\\');
  // A key without a backslash has the empty key as its parent.
  return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

class MemoryInputFile : public pbo::InputFile {
 public:
  MemoryInputFile(MemoryPlatform& owner, MemoryPlatform::Node& node,
                 std::string key)
      : owner_(owner), node_(node), key_(std::move(key)), data_(node.data) {
    ++node_.open;
  }
  ~MemoryInputFile() override {
    --node_.open;
    owner_.Released();
  }
  uint64_t size() const override { return data_.size(); }
  bool failed() const override { return failed_; }
  size_t Pull(uint8_t* dst, size_t capacity) override {
    // The read is capped by max_pull. pos_ grows only by n, so data_.size() - pos_ never
    // underflows.
    size_t n = std::min({capacity, data_.size() - pos_, owner_.max_pull});
    // An injected fault still copies and consumes half the bytes but returns 0. failed_ stays set,
    // so every later pull also returns 0.
    if (!owner_.Enter(MemoryPlatform::kPull, key_)) {
      n /= 2;
      failed_ = true;
    }
    std::copy_n(data_.data() + pos_, n, dst);
    pos_ += n;
    return failed_ ? 0 : n;
  }

 private:
  MemoryPlatform& owner_;
  MemoryPlatform::Node& node_;
  std::string key_;
  std::vector<uint8_t> data_;  // the content when the file was opened
  size_t pos_ = 0;
  bool failed_ = false;
};

class MemoryOutputFile : public pbo::OutputFile {
 public:
  MemoryOutputFile(MemoryPlatform& owner, MemoryPlatform::Node& node,
                  std::string key)
      : owner_(owner), node_(node), key_(std::move(key)) {
    ++node_.open;
  }
  ~MemoryOutputFile() override { Release(); }
  bool Write(const uint8_t* data, size_t n) override {
    if (closed_) return false;
    bool ok = owner_.Enter(MemoryPlatform::kWrite, key_);
    // An injected fault still appends half the bytes, leaving a partial write on the node.
    node_.data.insert(node_.data.end(), data, data + (ok ? n : n / 2));
    node_.dirty = true;
    owner_.Changed(node_);
    return ok;
  }
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) override {
    if (closed_ || !owner_.Enter(MemoryPlatform::kWriteAt, key_)) return false;
    // WriteAt only overwrites bytes that already exist. A range past the end fails and changes
    // nothing.
    if (offset + n > node_.data.size()) return false;
    std::copy_n(data, n, node_.data.begin() + static_cast<ptrdiff_t>(offset));
    node_.dirty = true;
    owner_.Changed(node_);
    return true;
  }
  bool Flush() override {
    if (closed_ || !owner_.Enter(MemoryPlatform::kFlush, key_)) return false;
    // Clearing dirty is what lets the data survive CrashedDrive(true).
    node_.dirty = false;
    owner_.Changed(node_);
    return true;
  }
  // Pulls and writes in pieces, so that the faults of both apply.
  pbo::CopyOutcome CopyFrom(pbo::InputFile& source, uint64_t n,
                            uint64_t* copied) override {
    *copied = 0;
    // When direct copy is off, the caller has to copy by itself.
    if (!owner_.direct_copy) return pbo::CopyOutcome::kUnsupported;
    uint8_t piece[4096];
    while (*copied < n) {
      const size_t got = source.Pull(
          piece, static_cast<size_t>(std::min<uint64_t>(n - *copied, sizeof piece)));
      // A source that ends early leaves *copied at the bytes already written.
      if (got == 0) return pbo::CopyOutcome::kSourceEnded;
      if (!Write(piece, got)) return pbo::CopyOutcome::kWriteFailed;
      *copied += got;
    }
    return pbo::CopyOutcome::kCopied;
  }
  bool Close() override {
    if (closed_) return false;
    bool ok = owner_.Enter(MemoryPlatform::kClose, key_);
    // The handle is released even when the close fault fires.
    Release();
    return ok;
  }

 private:
  void Release() {
    // This guard keeps the destructor from releasing a second time after Close.
    if (closed_) return;
    closed_ = true;
    --node_.open;
    owner_.Released();
  }
  MemoryPlatform& owner_;
  MemoryPlatform::Node& node_;
  std::string key_;
  bool closed_ = false;
};

}  // namespace

// --- tree

std::string MemoryPlatform::Key(const std::string& path, bool follow_last) {
  // Links are followed at every part except the last, unless follow_last is set. Later parts are
  // then appended to the link's target key. With "a" linked to "x\\y", "a\\b" becomes "x\\y\\b".
  // Only 63 hops are taken, so a cycle of links ends.
  std::vector<std::string> parts = SplitPath(path);
  std::string key;
  key.reserve(path.size() + 32);
  int hops = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    AppendPart(&key, parts[i]);
    bool last = i + 1 == parts.size();
    Node* node = Find(key);
    if (node != nullptr && !node->link.empty() && (!last || follow_last) &&
        ++hops < 64) {
      key = node->link;
    }
  }
  return key;
}

MemoryPlatform::Node* MemoryPlatform::Find(const std::string& key) {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

MemoryPlatform::Node& MemoryPlatform::Make(const std::string& key,
                                           const std::string& name,
                                           bool folder) {
  Node& node = nodes_[key];
  // An existing node at the key is replaced outright, not merged.
  node = Node();
  node.folder = folder;
  node.name = name;
  node.id = next_id_;
  // The default listing order is therefore creation order.
  node.order = next_id_++;
  return node;
}

void MemoryPlatform::MakeParents(const std::string& key,
                                 const std::string& path) {
  std::vector<std::string> parts = SplitPath(path);
  std::string parent = ParentKey(key);
  std::string prefix;
  // Every missing ancestor is made a folder named from the path's own spelling. The last part is
  // left to the caller.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    AppendPart(&prefix, parts[i]);
    if (Find(prefix) == nullptr) Make(prefix, parts[i], true);
  }
}

void MemoryPlatform::AddFolder(const std::string& path) {
  std::string key = Key(path);
  MakeParents(key, path);
  // A node that already exists is left as it is.
  if (Find(key) == nullptr) Make(key, SplitPath(path).back(), true);
}

void MemoryPlatform::AddFile(const std::string& path,
                             const std::string& content, uint64_t last_write) {
  AddFile(path, std::vector<uint8_t>(content.begin(), content.end()),
          last_write);
}

void MemoryPlatform::AddFile(const std::string& path,
                             const std::vector<uint8_t>& content,
                             uint64_t last_write) {
  std::string key = Key(path);
  MakeParents(key, path);
  // Any node already at the key is replaced, including its id.
  Node& node = Make(key, SplitPath(path).back(), false);
  node.data = content;
  node.last_write = last_write;
}

void MemoryPlatform::AddLink(const std::string& path,
                             const std::string& target) {
  // Passing false here creates the link node itself instead of resolving through it. The target is
  // resolved now and stored as a key.
  std::string key = Key(path, false);
  MakeParents(key, path);
  // Link nodes are folder nodes.
  Make(key, SplitPath(path).back(), true).link = Key(target);
}

void MemoryPlatform::PinLink(const std::string& path) {
  if (Node* node = Find(Key(path, false))) node->pinned = true;
}

void MemoryPlatform::SetIdentity(const std::string& path, uint64_t id) {
  if (Node* node = Find(Key(path))) node->id = id;
}

void MemoryPlatform::SetInexactName(const std::string& path) {
  if (Node* node = Find(Key(path, false))) node->name_exact = false;
}

// Rebuilds a path from a key using each prefix's stored display name. A part with no node falls
// back to the key's own text.
std::string MemoryPlatform::Display(const std::string& key) {
  std::string out;
  std::string prefix;
  for (size_t start = 0; start <= key.size();) {
    size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    prefix = key.substr(0, end);
    Node* node = Find(prefix);
    if (!out.empty()) out += '\\';
    out += node != nullptr ? node->name : key.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

void MemoryPlatform::SetListedSize(const std::string& path, uint64_t size) {
  if (Node* node = Find(Key(path))) node->listed_size = size;
}

void MemoryPlatform::SetListingOrder(const std::string& folder,
                                     const std::vector<std::string>& names) {
  std::string key = Key(folder);
  uint64_t order = 0;
  for (const std::string& name : names) {
    // Names with no node are skipped and use no number. Children left unnamed keep their earlier
    // order values.
    if (Node* node = Find(key + "\\" + LowerAscii(name))) node->order = order++;
  }
}

bool MemoryPlatform::Exists(const std::string& path) {
  return Find(Key(path)) != nullptr;
}

std::string MemoryPlatform::Content(const std::string& path) {
  std::vector<uint8_t> bytes = Bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> MemoryPlatform::Bytes(const std::string& path) {
  Node* node = Find(Key(path));
  return node == nullptr ? std::vector<uint8_t>() : node->data;
}

uint64_t MemoryPlatform::LastWrite(const std::string& path) {
  Node* node = Find(Key(path));
  return node == nullptr ? 0 : node->last_write;
}

std::vector<std::string> MemoryPlatform::Tree(const std::string& root) {
  std::vector<std::string> out;
  ForEachBelow(root, [&out](const std::string& rel, const Node&) { out.push_back(rel); });
  return out;
}

void MemoryPlatform::ForEachBelow(
    const std::string& root,
    const std::function<void(const std::string&, const Node&)>& visit) {
  // The trailing separator keeps "a\\bc" from counting as below "a\\b". Folders are reported with
  // a trailing backslash.
  const std::string prefix = Key(root) + "\\";
  for (const auto& [key, node] : nodes_) {
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    visit(key.substr(prefix.size()) + (node.folder ? "\\" : ""), node);
  }
}

bool MemoryPlatform::Enter(Op op, const std::string& path) {
  // The snapshot is taken once, at the start of call crash_after_ + 1, before that call has any
  // effect. It therefore holds the state after exactly crash_after_ calls.
  if (++total_calls_ == crash_after_ + 1 && !pictured_) TakePicture();
  // Each operation counts from 1, and fail_nth_ entries match that count.
  int n = ++calls_[op];
  if (before_call) before_call(op, path);
  for (const auto& [fop, nth] : fail_nth_) {
    if (fop == op && nth == n) return false;
  }
  for (const auto& [fop, key] : fail_path_) {
    // Paths are compared after resolution, so any spelling of the same file fails.
    if (fop == op && key == Key(path)) return false;
  }
  return true;
}

bool MemoryPlatform::InUse(const Node& node) const {
  // An unlinked node counts only its own handles. A linked one is in use while any file sharing
  // its id is open.
  if (!node.linked) return node.open > 0;
  for (const auto& [key, other] : nodes_) {
    if (other.id == node.id && !other.folder && other.open > 0) return true;
  }
  return false;
}

void MemoryPlatform::Changed(const Node& node) {
  if (!node.linked) return;
  for (auto& [key, other] : nodes_) {
    // Everything but the name and the open count is copied, and folders are skipped.
    if (&other == &node || other.id != node.id || other.folder) continue;
    other.data = node.data;
    other.last_write = node.last_write;
    other.dirty = node.dirty;
    other.hold = node.hold;
  }
}

void MemoryPlatform::SetHold(const std::string& path, pbo::FileHold hold) {
  if (Node* node = Find(Key(path))) {
    node->hold = hold;
    Changed(*node);
  }
}

// --- crashes

void MemoryPlatform::TakePicture() {
  picture_ = nodes_;
  pictured_ = true;
}

void MemoryPlatform::CrashAfter(int n) {
  crash_after_ = n;
  // If n calls have already passed, the picture is taken at once.
  if (total_calls_ >= n) TakePicture();
}

MemoryPlatform MemoryPlatform::CrashedDrive(bool power_loss) const {
  MemoryPlatform drive;
  drive.nodes_ = pictured_ ? picture_ : nodes_;
  drive.next_id_ = next_id_;
  drive.hard_links = hard_links;
  drive.max_pull = max_pull;
  drive.bias = bias;
  for (auto& [key, node] : drive.nodes_) {
    // No handles survive a crash. On power loss, any file written but not flushed loses its data.
    node.open = 0;
    if (power_loss && node.dirty) node.data.clear();
    node.dirty = false;
  }
  return drive;
}

// --- Platform: queries

bool MemoryPlatform::IsFolder(const std::string& path) {
  Node* node = Find(Key(path));
  // An empty path is never a folder, whatever nodes exist.
  return !path.empty() && node != nullptr && node->folder;
}

bool MemoryPlatform::IsFile(const std::string& path) {
  Node* node = Find(Key(path));
  return !path.empty() && node != nullptr && !node->folder;
}

bool MemoryPlatform::ListFolder(const std::string& path,
                                std::vector<pbo::FolderItem>* items) {
  items->clear();
  std::string key = Key(path);
  Node* folder = Find(key);
  // Enter comes first, so calls on missing folders are still counted and can still be failed.
  if (!Enter(kListFolder, path) || folder == nullptr || !folder->folder) {
    return false;
  }
  std::vector<const Node*> children;
  std::string prefix = key + "\\";
  for (const auto& [k, node] : nodes_) {
    if (k.compare(0, prefix.size(), prefix) == 0 &&
        k.find('\\', prefix.size()) == std::string::npos) {
      children.push_back(&node);
    }
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const Node* a, const Node* b) { return a->order < b->order; });
  for (const Node* node : children) {
    pbo::FolderItem item;
    item.name = node->name;
    item.is_folder = node->folder;
    item.is_link = !node->link.empty();
    item.name_exact = node->name_exact;
    // UINT64_MAX means no listed size was set, so the real data size is reported.
    item.size = node->listed_size != UINT64_MAX ? node->listed_size
                                                : node->data.size();
    item.last_write = node->last_write;
    items->push_back(item);
  }
  return true;
}

bool MemoryPlatform::Identity(const std::string& path, uint64_t* id) {
  Node* node = Find(Key(path));
  if (!Enter(kIdentity, path) || node == nullptr) return false;
  *id = node->id;
  return true;
}

// --- Platform: files

std::unique_ptr<pbo::InputFile> MemoryPlatform::OpenRead(
    const std::string& path) {
  std::string key = Key(path);
  Node* node = Find(key);
  // Enter runs before the checks, so a call on a missing file is still counted.
  if (!Enter(kOpenRead, path) || node == nullptr || node->folder) return nullptr;
  ++open_handles_;
  return std::make_unique<MemoryInputFile>(*this, *node, key);
}

std::unique_ptr<pbo::OutputFile> MemoryPlatform::CreateWrite(
    const std::string& path) {
  std::string key = Key(path);
  Node* parent = Find(ParentKey(key));
  Node* node = Find(key);
  if (!Enter(kCreateWrite, path) || key.empty() || parent == nullptr ||
      !parent->folder || (node != nullptr && (node->folder || !Free(*node)))) {
    return nullptr;
  }
  return OpenForWrite(key, SplitPath(path).back());
}

std::unique_ptr<pbo::OutputFile> MemoryPlatform::OpenForWrite(const std::string& key,
                                                              const std::string& name) {
  Node* node = Find(key);
  if (node == nullptr) node = &Make(key, name, false);
  // Existing content is truncated, and Changed passes the empty content on to any links.
  node->data.clear();
  node->last_write = kSampleFileTime + 1;  // "now"
  node->dirty = true;
  Changed(*node);
  ++open_handles_;
  return std::make_unique<MemoryOutputFile>(*this, *node, key);
}

bool MemoryPlatform::RemoveFile(const std::string& path) {
  // Without following the last part, a link itself is the target. Since links are folder nodes,
  // RemoveFile refuses them.
  std::string key = Key(path, false);
  Node* node = Find(key);
  if (!Enter(kRemoveFile, path) || node == nullptr || node->folder ||
      !Free(*node)) {
    return false;
  }
  nodes_.erase(key);
  return true;
}

bool MemoryPlatform::RenameFile(const std::string& from, const std::string& to) {
  return Rename(kRenameFile, from, to);
}

bool MemoryPlatform::RenameOver(const std::string& from, const std::string& to) {
  return Rename(kRenameOver, from, to);
}

bool MemoryPlatform::Rename(Op op, const std::string& from, const std::string& to) {
  std::string from_key = Key(from, false);
  std::string to_key = Key(to, false);
  Node* node = Find(from_key);
  Node* target = Find(to_key);
  Node* parent = Find(ParentKey(to_key));
  if (!Enter(op, from) || node == nullptr || node->folder || InUse(*node) ||
      node->hold == pbo::FileHold::kLocked || parent == nullptr ||
      !parent->folder || from_key == to_key) {
    return false;
  }
  // Only a replacing rename takes a name that is in use, and only from a
  // file nothing holds.
  if (target != nullptr &&
      (op != kRenameOver || target->folder || !Free(*target))) {
    return false;
  }
  // The moved node keeps its id, data and hold, and takes its name as `to` spells it.
  Node moved = *node;
  moved.name = SplitPath(to).back();
  nodes_.erase(from_key);
  nodes_[to_key] = moved;
  return true;
}

bool MemoryPlatform::LinkFile(const std::string& existing, const std::string& link) {
  std::string key = Key(existing, false);
  std::string link_key = Key(link, false);
  Node* node = Find(key);
  Node* parent = Find(ParentKey(link_key));
  if (!Enter(kLinkFile, existing) || !hard_links || node == nullptr ||
      node->folder || Find(link_key) != nullptr || parent == nullptr ||
      !parent->folder) {
    return false;
  }
  // The source is marked before it is copied, so both nodes share the flag and the id. Changed and
  // InUse then treat them as one file.
  node->linked = true;
  Node second = *node;
  second.name = SplitPath(link).back();
  second.open = 0;
  nodes_[link_key] = second;
  return true;
}

pbo::FileHold MemoryPlatform::HoldOn(const std::string& path) {
  Node* node = Find(Key(path, false));
  // An injected fault reports the file as locked, and a missing file as free.
  if (!Enter(kHoldOn, path)) return pbo::FileHold::kLocked;
  if (node == nullptr) return pbo::FileHold::kFree;
  // This platform's own handles share nothing.
  return InUse(*node) ? pbo::FileHold::kLocked : node->hold;
}

// --- Platform: folders

bool MemoryPlatform::CreateFolders(const std::string& path) {
  if (!Enter(kCreateFolders, path)) return false;
  std::vector<std::string> parts = SplitPath(path);
  std::string key;
  for (const std::string& part : parts) {
    AppendPart(&key, part);
    Node* node = Find(key);
    if (node == nullptr) {
      Make(key, part, true);
    } else if (!node->link.empty()) {
      // An existing link redirects the parts that follow to its target.
      key = node->link;
    } else if (!node->folder) {
      // A file in the way fails, and folders created before it remain.
      return false;
    }
  }
  // An empty path fails, after it has been counted.
  return !parts.empty();
}

bool MemoryPlatform::DeleteTree(const std::string& path, std::string* kept_link) {
  kept_link->clear();
  std::string key = Key(path, false);
  Node* node = Find(key);
  if (!Enter(kDeleteTree, path) || node == nullptr || !node->folder) {
    // A missing folder counts as deleted. An existing non-folder fails.
    return node == nullptr;
  }
  if (!node->link.empty()) {  // the folder itself is a link: it goes alone
    if (node->pinned) {
      *kept_link = path;
      return false;
    }
    nodes_.erase(key);
    return true;
  }
  // Below a real folder, links are removed as items (their targets' contents
  // lie under other keys); an open file and a pinned link stay, and so do
  // the folders on their way.
  std::string prefix = key + "\\";
  std::vector<std::string> kept;
  for (const auto& [k, n] : nodes_) {
    if (k.compare(0, prefix.size(), prefix) != 0) continue;
    const bool pinned = !n.link.empty() && n.pinned;
    // The first pinned link found is reported as the caller's path followed by the display names
    // below it.
    if (pinned && kept_link->empty()) *kept_link = path + Display(k).substr(Display(key).size());
    // The trailing backslash makes holds_kept match by prefix.
    if (pinned || (!n.folder && n.open > 0)) kept.push_back(k + "\\");
  }
  auto holds_kept = [&kept](const std::string& k) {
    for (const std::string& stay : kept) {
      // An item stays if it is kept or is a folder on the way to a kept one. For example, a kept
      // "r\\a\\f\\" holds both "r\\a" and "r\\a\\f".
      if (stay.compare(0, k.size() + 1, k + "\\") == 0) return true;
    }
    return false;
  };
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const bool inside = it->first.compare(0, prefix.size(), prefix) == 0;
    it = inside && !holds_kept(it->first) ? nodes_.erase(it) : std::next(it);
  }
  // If anything stayed, the root stays too and the call fails.
  if (!kept.empty()) return false;
  nodes_.erase(key);
  return true;
}

bool MemoryPlatform::PlainFolder(const std::string& root, std::string* key) {
  *key = Key(root, false);
  Node* node = Find(*key);
  // The root must be a real folder, not a link.
  return !root.empty() && node != nullptr && node->folder && node->link.empty();
}

bool MemoryPlatform::WalkBelow(const std::string& base, const std::vector<std::string>& parts,
                               bool make, std::string* key) {
  *key = base;
  for (const std::string& part : parts) {
    AppendPart(key, part);
    Node* node = Find(*key);
    if (node == nullptr) {
      if (!make) return false;
      node = &Make(*key, part, true);
    }
    if (!node->link.empty()) {
      // A link places what lies beyond it where it leads.
      *key = node->link;
      node = Find(*key);
      // A link is followed only when its target lies under base, so nothing escapes the root.
      if (node == nullptr || key->compare(0, base.size() + 1, base + "\\") != 0) {
        return false;
      }
    }
    // A file in the path fails the walk.
    if (!node->folder) return false;
  }
  return true;
}

bool MemoryPlatform::CreateFoldersBelow(const std::string& root,
                                        const std::string& relative) {
  std::string base, key;
  return Enter(kCreateFolders, root + "\\" + relative) && PlainFolder(root, &base) &&
         WalkBelow(base, SplitPath(relative), true, &key);
}

std::unique_ptr<pbo::OutputFile> MemoryPlatform::CreateWriteBelow(
    const std::string& root, const std::string& relative) {
  std::string base, folder;
  std::vector<std::string> parts = SplitPath(relative);
  if (!Enter(kCreateWrite, root + "\\" + relative) || !PlainFolder(root, &base) ||
      parts.empty()) {
    return nullptr;
  }
  const std::string name = parts.back();
  parts.pop_back();
  // Folders on the way must already exist; only the file is created.
  if (!WalkBelow(base, parts, false, &folder)) return nullptr;
  std::string key = folder;
  AppendPart(&key, name);
  Node* node = Find(key);
  // A folder or a link takes the name, or the file is held.
  if (node != nullptr && (node->folder || !Free(*node))) return nullptr;
  return OpenForWrite(key, name);
}

// --- Platform: times (UTC throughout; no daylight saving)

namespace {
constexpr int64_t kUnixEpochAsFileTimeSeconds = 11644473600;

int64_t YearOfUnixSeconds(int64_t seconds) {
  // Days to civil year (proleptic Gregorian), after H. Hinnant's algorithm.
  int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  // Months after the tenth, January and February, belong to the next civil year.
  return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}
}  // namespace

int32_t MemoryPlatform::FileTimeToStamp(uint64_t last_write) {
  // The file time counts 100 ns ticks, so dividing by 10^7 gives seconds. Subtracting the epoch
  // offset gives Unix seconds: 11644473600 * 10^7 maps to 0.
  int64_t seconds = static_cast<int64_t>(last_write / 10000000) -
                    kUnixEpochAsFileTimeSeconds;
  return static_cast<int32_t>(seconds);
}

bool MemoryPlatform::SetFileStamp(const std::string& path, int32_t stamp,
                                  int32_t bias_minutes) {
  Node* node = Find(Key(path));
  if (!Enter(kSetFileStamp, path) || node == nullptr || node->folder) return false;
  // Local time is the stamp minus the bias in seconds. A bias of -60 adds 3600.
  int64_t local = int64_t{stamp} - int64_t{bias_minutes} * 60;
  int64_t year = YearOfUnixSeconds(local);
  // Only years 1980 to 2107, the range of DOS dates, are accepted.
  if (year < 1980 || year > 2107) return false;
  // Local is positive past the year check, so this rounds down: 61 becomes 60.
  local -= local % 2;  // DOS times count seconds in twos
  int64_t utc = local + int64_t{bias_minutes} * 60;
  node->last_write =
      static_cast<uint64_t>(utc + kUnixEpochAsFileTimeSeconds) * 10000000;
  return true;
}

// --- Platform: reporting

void MemoryPlatform::SetProgressRange(int low, int high) {
  reports.push_back("range " + std::to_string(low) + " " + std::to_string(high));
}

void MemoryPlatform::SetProgressPos(int pos) {
  reports.push_back("pos " + std::to_string(pos));
}

void MemoryPlatform::SetProgressText(const std::string& text) {
  reports.push_back("text " + text);
}

void MemoryPlatform::ErrorBox(const std::string& text) {
  reports.push_back("box " + text);
  // Error text goes both into the ordered reports and into boxes.
  boxes.push_back(text);
}

std::vector<std::string> MemoryPlatform::Texts() const {
  std::vector<std::string> out;
  for (const std::string& r : reports) {
    // Only "text " reports are returned, with the tag removed.
    if (r.compare(0, 5, "text ") == 0) out.push_back(r.substr(5));
  }
  return out;
}

std::vector<int> MemoryPlatform::Positions() const {
  std::vector<int> out;
  for (const std::string& r : reports) {
    // The tag is removed and the number parsed back.
    if (r.compare(0, 4, "pos ") == 0) out.push_back(std::stoi(r.substr(4)));
  }
  return out;
}

}  // namespace pbo_test
