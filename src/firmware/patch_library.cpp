#include "firmware/patch_library.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/markup.h"
#include "firmware/description_library.h"
#include "firmware/description_lines.h"
#include "firmware/image_session.h"
#include "firmware/patch_archive.h"
#include "platform/cp1251.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// The pack files read and unpacked on threads of their own ahead of the parse, which takes them
// one by one in their order: unpacking is most of a load, and the parse and the reports see the
// files as a read in turn would. At most kAheadPerWorker files per worker wait to be taken. With
// no worker (a single file, one processor, or no thread to be had) each file is read when it is
// taken.
class PackReadAhead {
 public:
  struct Read {
    Status status;
    PackFileTexts texts;
  };

  explicit PackReadAhead(const std::vector<fs::path>& files)
      : files_(files), done_(files.size()), workerCount_(WorkerCount(files.size())),
        ahead_(kAheadPerWorker * workerCount_) {
    workers_.reserve(workerCount_);
    try {
      for (std::size_t i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer workers, or none.
    }
  }
  // A file being read is finished and dropped; the rest are not read.
  ~PackReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  PackReadAhead(const PackReadAhead&) = delete;
  PackReadAhead& operator=(const PackReadAhead&) = delete;

  // File i, the one after the last taken.
  Read Take(std::size_t i) {
    if (workers_.empty()) return ReadOne(files_[i]);
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[i].has_value(); });
    Done done = std::move(*done_[i]);
    done_[i].reset();
    taken_ = i + 1;
    lock.unlock();
    room_.notify_all();
    if (done.failure) std::rethrow_exception(done.failure);
    return std::move(done.read);
  }

 private:
  static constexpr std::size_t kMaxWorkers = 4;
  static constexpr std::size_t kAheadPerWorker = 4;

  struct Done {
    Read read;
    std::exception_ptr failure;  // what the read threw, thrown again where it is taken
  };

  // The calling thread parses: the workers take the other processors.
  static std::size_t WorkerCount(std::size_t files) {
    const unsigned processors = std::thread::hardware_concurrency();
    return files < 2 || processors < 2 ? 0 : std::min({kMaxWorkers, files, std::size_t{processors - 1}});
  }

  static Read ReadOne(const fs::path& file) {
    Read read;
    read.status = ReadPackFile(file, read.texts);
    return read;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] { return stop_ || next_ >= files_.size() || next_ < taken_ + ahead_; });
      if (stop_ || next_ >= files_.size()) return;
      const std::size_t i = next_++;
      lock.unlock();
      Done done;
      try {
        done.read = ReadOne(files_[i]);
      } catch (...) {
        done.failure = std::current_exception();
      }
      lock.lock();
      done_[i] = std::move(done);
      ready_.notify_one();
    }
  }

  const std::vector<fs::path>& files_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a file is read
  std::condition_variable room_;   // a file is taken, or the workers stop
  std::vector<std::optional<Done>> done_;
  std::size_t next_ = 0;   // the next file for a worker
  std::size_t taken_ = 0;  // the files the parse has taken
  const std::size_t workerCount_;
  const std::size_t ahead_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Default captions of untitled resource-map entries, each followed by " " and a counter.
constexpr std::string_view kMapGroupWord = "Group";
constexpr std::string_view kMapImageWord = "Image";
// Resource-map lines beyond this would read as pack values in the 32-bit node form.
constexpr std::size_t kMaxResmapLines = 0x8000;

ResourceNodeId AddNode(ResourceTreeModel& tree, ResourceNodeId parent, std::string caption, ResourceNodeData data) {
  const auto id = static_cast<ResourceNodeId>(tree.nodes.size());
  ResourceNode node;
  node.caption = std::move(caption);
  node.data = data;
  node.parent = parent;
  tree.nodes.push_back(std::move(node));
  if (parent != kNoNode) tree.nodes[static_cast<std::size_t>(parent)].children.push_back(id);
  return id;
}

// The child of `node` (the top level for kNoNode) captioned `caption` that `accept` takes.
template <typename Accept>
ResourceNodeId FindChild(const ResourceTreeModel& tree, ResourceNodeId node, std::string_view caption,
                         Accept accept) {
  if (node == kNoNode) {
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
      const ResourceNode& n = tree.nodes[i];
      if (n.parent == kNoNode && n.caption == caption && accept(n)) return static_cast<ResourceNodeId>(i);
    }
    return kNoNode;
  }
  for (const ResourceNodeId child : tree.nodes[static_cast<std::size_t>(node)].children) {
    const ResourceNode& n = tree.nodes[static_cast<std::size_t>(child)];
    if (n.caption == caption && accept(n)) return child;
  }
  return kNoNode;
}

// The children of every node by caption, for a tree that only grows while the patch nodes are
// built: a look-up costs the same however many packs share a folder.
class ChildIndex {
 public:
  explicit ChildIndex(const ResourceTreeModel& tree) : tree_(tree) {}
  // The first child of `node` captioned `caption`.
  ResourceNodeId First(ResourceNodeId node, std::string_view caption) {
    Entry* e = Find(node, caption);
    return e ? e->children.front() : kNoNode;
  }
  // The first such child that is still a folder (a folder may become a pack, never back).
  ResourceNodeId FirstFolder(ResourceNodeId node, std::string_view caption) {
    Entry* e = Find(node, caption);
    if (!e) return kNoNode;
    while (e->folderAt < e->children.size() &&
           tree_.nodes[static_cast<std::size_t>(e->children[e->folderAt])].data.patchKind != PatchNodeKind::Folder) {
      ++e->folderAt;
    }
    return e->folderAt < e->children.size() ? e->children[e->folderAt] : kNoNode;
  }

 private:
  struct Entry {
    std::vector<ResourceNodeId> children;  // in the order they were added
    std::size_t folderAt = 0;
  };
  static std::string Key(ResourceNodeId node, std::string_view caption) {
    return std::to_string(node) + '/' + std::string(caption);
  }
  Entry* Find(ResourceNodeId node, std::string_view caption) {
    for (; seen_ < tree_.nodes.size(); ++seen_) {
      const ResourceNode& n = tree_.nodes[seen_];
      entries_[Key(n.parent, n.caption)].children.push_back(static_cast<ResourceNodeId>(seen_));
    }
    const auto it = entries_.find(Key(node, caption));
    return it == entries_.end() ? nullptr : &it->second;
  }
  const ResourceTreeModel& tree_;
  std::size_t seen_ = 0;
  std::unordered_map<std::string, Entry> entries_;
};

// Descends `path` ("/" or "\" between the parts) from `node`, making the folders that are missing.
template <typename Find>
ResourceNodeId EnsurePath(ResourceTreeModel& tree, ResourceNodeId node, std::string_view path, Find find) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  std::string_view rest = normal;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty()) continue;
    const ResourceNodeId child = find(node, part);
    node = child != kNoNode ? child
                            : AddNode(tree, node, std::string(part), ResourceNodeData::PatchNode(PatchNodeKind::Folder));
  }
  return node;
}

std::string CountedWord(std::string_view word, std::uint64_t n) { return std::string(word) + " " + std::to_string(n); }

ResourceNodeId EnsureRoot(PatchLibrary& library, ResourceTreeModel& tree, bool updates) {
  if (library.patchesRoot == kNoNode) {
    library.patchesRoot = AddNode(tree, kNoNode, std::string(kPatchesRootCaption),
                                  ResourceNodeData::PatchNode(PatchNodeKind::PatchesRoot));
  }
  if (updates && library.updatesRoot == kNoNode) {
    library.updatesRoot = AddNode(tree, kNoNode, std::string(kUpdatesRootCaption),
                                  ResourceNodeData::PatchNode(PatchNodeKind::UpdatesRoot));
  }
  return updates ? library.updatesRoot : library.patchesRoot;
}

// The pack's resource-map lines as nodes below its node.
void AddResourceMap(PatchLibrary& library, ResourceTreeModel& tree, const PatchPack& pack, ResourceNodeId packNode) {
  std::vector<ResourceNodeId> stack{packNode};
  std::uint64_t groups = 0, images = 0;
  for (const std::string& line : pack.resmap) {
    if (library.resmapLines.size() >= kMaxResmapLines) {
      library.skipped.push_back("\"" + Cp1251ToUtf8(pack.title) + "\": too many resource-map lines; the rest are not shown");
      return;
    }
    const auto r = static_cast<std::uint32_t>(library.resmapLines.size());
    library.resmapLines.push_back(line);
    if (!IsDataLine(line)) continue;
    const ResourceNodeData value = ResourceNodeData::PatchNode(PatchNodeKind::ResourceMapLine, r);
    if (ContainsIgnoringCase(line, "</group>")) {
      if (stack.size() > 1) stack.pop_back();
      images = 0;
    } else if (ContainsIgnoringCase(line, "<group")) {
      std::string title = GetTagAttr(line, "title");
      if (title.empty()) title = CountedWord(kMapGroupWord, ++groups);
      stack.push_back(AddNode(tree, stack.back(), std::move(title), value));
    } else if (ContainsIgnoringCase(line, "<img ")) {
      std::string title = GetTagAttr(line, "title");
      if (title.empty()) title = CountedWord(kMapImageWord, ++images);
      AddNode(tree, stack.back(), std::move(title), value);
    }
  }
}

}  // namespace

std::string PatchLoadReport::Message() const {
  if (skipped.empty()) return {};
  std::string text = "These patch pack files could not be read and were skipped:";
  for (const std::string& s : skipped) text += "\n- " + s;
  return text;
}

PatchLoadReport LoadPatchLibrary(PatchLibrary& library, const PatchLoadRequest& request) {
  PatchLoadReport report;
  library.packs.clear();
  library.resmapLines.clear();
  library.skipped.clear();
  library.currentPack = -1;
  library.patchesRoot = library.updatesRoot = kNoNode;

  const fs::path folder = request.programFolder / library.folder;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return report;

  std::vector<fs::path> all, unlisted;
  FindFilesRecursive(folder, all, "*", &unlisted);
  for (const fs::path& f : unlisted) library.skipped.push_back(QuotedPath(f) + ": the folder cannot be listed");
  std::vector<fs::path> files;
  for (fs::path& f : all)
    if (PackFileKindOf(f) != PackFileKind::None) files.push_back(std::move(f));

  ProgressSink* progress = request.progress;
  if (progress) progress->Show(0, 100);
  if (request.view) request.view->SetStatusText(1, "Loading patch packs...");
  PackReadAhead reads(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path& file = files[i];
    const PackReadAhead::Read read = reads.Take(i);
    if (!read.status) {
      library.skipped.push_back(QuotedPath(file) + ": " + read.status.message);
    } else {
      ++report.files;
      for (const std::string& note : read.texts.notes) library.skipped.push_back(QuotedPath(file) + ": " + note);
      for (const std::string& text : read.texts.texts) {
        report.packs += ParsePatchPackText(library, text, request.firmwareId, file);
      }
    }
    if (progress) {
      progress->Set(static_cast<long long>(((i + 1) * 100 + files.size() / 2) / files.size()));
      progress->Pump();
      // Stopped: the packs read so far are whole and stay; the rest are left for the next load.
      if (progress->Cancelled() && i + 1 < files.size()) {
        library.skipped.push_back("The loading was stopped; " + std::to_string(files.size() - i - 1) +
                                  " pack files were not read.");
        break;
      }
    }
  }
  ResolveSupersession(library);
  if (request.view) request.view->SetStatusText(1, "");
  if (progress) progress->Hide();
  report.skipped = library.skipped;
  return report;
}

ResourceNodeId EnsureTreePath(ResourceTreeModel& tree, ResourceNodeId node, std::string_view path) {
  return EnsurePath(tree, node, path, [&tree](ResourceNodeId parent, std::string_view part) {
    return FindChild(tree, parent, part, [](const ResourceNode&) { return true; });
  });
}

void RemovePatchNodes(ResourceTreeModel& tree) {
  const auto first = std::find_if(tree.nodes.begin(), tree.nodes.end(),
                                  [](const ResourceNode& n) { return n.data.patchKind != PatchNodeKind::None; });
  const auto cut = static_cast<ResourceNodeId>(first - tree.nodes.begin());
  tree.nodes.erase(first, tree.nodes.end());
  for (ResourceNode& n : tree.nodes) std::erase_if(n.children, [cut](ResourceNodeId c) { return c >= cut; });
}

void BuildPatchTree(PatchLibrary& library, ResourceTreeModel& tree) {
  RemovePatchNodes(tree);
  library.patchesRoot = library.updatesRoot = kNoNode;
  library.resmapLines.clear();
  ChildIndex children(tree);
  auto child = [&children](ResourceNodeId parent, std::string_view part) { return children.First(parent, part); };
  for (std::size_t i = 0; i < library.packs.size(); ++i) {
    PatchPack& pack = library.packs[i];
    pack.node = kNoNode;
    if (!pack.forFirmware) continue;
    const auto index = static_cast<std::uint32_t>(i);
    const ResourceNodeId folder = EnsurePath(tree, EnsureRoot(library, tree, pack.superseded), pack.group, child);
    const std::string caption = pack.superseded ? pack.title + " v" + pack.version : pack.title;
    // A folder made earlier for packs grouped below this one becomes its node; another pack's
    // node is never shared.
    ResourceNodeId node = children.FirstFolder(folder, caption);
    const ResourceNodeData value = ResourceNodeData::PatchNode(PatchNodeKind::Pack, index);
    if (node == kNoNode) {
      node = AddNode(tree, folder, caption, value);
    } else {
      tree.nodes[static_cast<std::size_t>(node)].data = value;
    }
    pack.node = node;
    if (!pack.options.empty()) {
      AddNode(tree, node, std::string(kOptionsCaption), ResourceNodeData::PatchNode(PatchNodeKind::Options, index));
    }
    AddResourceMap(library, tree, pack, node);
  }
}

}  // namespace korvan
