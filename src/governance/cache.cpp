// The governance model cache and the fingerprint of a root's model files.
#include "governance/cache.h"

#include "governance/engine/model_query.h"
#include "util/siphash.h"
#include "util/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace mq::governance {
namespace fs = std::filesystem;

// Answers requests for a root's governance model from memory while a hash over the root's model
// files stays the same. Cache::model computes the fingerprint and the key first, looks in the map,
// and on a miss calls the source and stores a successful answer under that key. The Walker behind
// the fingerprint carries one hasher through the whole walk, so the order in which entries are fed
// is part of the result. The mutex covers only the map; the file walk and the source run outside
// it.
std::string root_key(const fs::path& root) {
  const std::string& text = root.native();
  std::string key;
  if (text.starts_with('/')) key.push_back('/');
  bool first = true;
  std::string_view rest = text;
  for (;;) {
    auto slash = rest.find('/');
    // Without a further slash this takes the whole rest, so the last component is handled before
    // the loop ends. "/w//./gov/" splits into "", "w", "", ".", "gov", "" and gives "/w/gov".
    auto part = rest.substr(0, slash);
    // A leading "." stays ("./a" is not "a"); elsewhere "." adds nothing.
    const bool keep = !part.empty() && (part != "." || (first && !text.starts_with('/')));
    if (keep) {
      if (!key.empty() && key.back() != '/') key += '/';
      key += part;
    }
    first = false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return key;
}

bool same_root(const fs::path& a, const fs::path& b) { return root_key(a) == root_key(b); }

namespace {

__extension__ typedef unsigned __int128 Nanoseconds;

// Metadata only, one stat per entry, relative to an open folder: a hit's whole cost is this walk.
class Walker {
 public:
  void feed_file(const struct stat& info, std::string_view relative) {
    m_seen = true;
    m_hasher.write(util::utf8::decode_lossy(relative));
    // The byte 0xff never occurs in UTF-8, so it marks where the path ends and the size begins.
    m_hasher.write(std::string_view("\xff", 1));
    m_hasher.write_u64(static_cast<std::uint64_t>(info.st_size));
    // A time before 1970 would wrap in the unsigned arithmetic below, so such a file counts by
    // path and size only.
    if (info.st_mtim.tv_sec < 0) return;
    // Widened to 128 bits before multiplying so the product cannot overflow: 1000 s and 5 ns give
    // 1000000000005.
    Nanoseconds nanos = static_cast<Nanoseconds>(info.st_mtim.tv_sec) * 1'000'000'000u +
                        static_cast<Nanoseconds>(info.st_mtim.tv_nsec);
    m_hasher.write_u128(static_cast<std::uint64_t>(nanos), static_cast<std::uint64_t>(nanos >> 64));
  }

  // Feeds or walks `name` inside the open folder `parent` (links followed); an entry whose
  // metadata cannot be read is skipped.
  void visit(int parent, const char* name, const std::string& relative) {
    struct stat info {};
    if (::fstatat(parent, name, &info, 0) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
      feed_file(info, relative);
      return;
    }
    walk(parent, name, info, relative);
  }

  void walk(int parent, const char* name, const struct stat& info, const std::string& relative) {
    // A link back to a folder being walked would recurse without end.
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    if (std::find(m_path.begin(), m_path.end(), id) != m_path.end()) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // On success the stream owns the descriptor and closedir closes it; on failure it must be
    // closed by hand.
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
      ::close(fd);
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      names.emplace_back(entry_name);
    }
    // readdir promises no order, and an unsorted walk could hash the same tree differently.
    std::sort(names.begin(), names.end());
    // Holds only the folders from the start of the walk down to this one, so a folder reached by
    // two separate links is walked under both paths.
    m_path.push_back(id);
    std::string child_relative = relative;
    child_relative.push_back('/');
    const std::size_t stem = child_relative.size();
    for (const auto& child : names) {
      // Cuts back to the parent's prefix: "model/a" becomes "model/" before "b" is added.
      child_relative.resize(stem);
      child_relative.append(child);
      visit(::dirfd(folder), child.c_str(), child_relative);
    }
    m_path.pop_back();
    ::closedir(folder);
  }

  [[nodiscard]] std::optional<std::uint64_t> result() const {
    if (!m_seen) return std::nullopt;
    return m_hasher.finish();
  }

 private:
  util::SipHasher13 m_hasher;
  bool m_seen = false;
  std::vector<std::pair<dev_t, ino_t>> m_path;
};

}  // namespace

std::optional<std::uint64_t> fingerprint(const fs::path& root) {
  Walker walker;
  const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return std::nullopt;
  struct stat info {};
  if (::fstatat(folder, "project-model.yaml", &info, 0) == 0) walker.feed_file(info, "project-model.yaml");
  for (const char* name : {"model", "features"}) {
    if (::fstatat(folder, name, &info, 0) == 0 && S_ISDIR(info.st_mode)) walker.walk(folder, name, info, name);
  }
  ::close(folder);
  return walker.result();
}

Cache::Cache() : Cache(Source([](const fs::path& root) { return engine::model(root); })) {}

Cache::Cache(Source source) : m_source(std::move(source)) {}

ModelResult Cache::model(const fs::path& root) {
  // Taken before the source runs: if a file changes during the run, the entry carries the older
  // fingerprint and the next call misses.
  const auto print = fingerprint(root);
  const auto key = root_key(root);
  {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    // Two absent fingerprints compare equal, so a root without model files is answered from the
    // cache too.
    if (found != m_entries.end() && found->second.fingerprint == print) return found->second.model;
  }
  auto fresh = m_source(root);
  if (!fresh) return fresh;
  std::lock_guard lock(m_mutex);
  // Must overwrite, since a stale entry may still sit under this key.
  m_entries.insert_or_assign(key, Entry{.fingerprint = print, .model = *fresh});
  return fresh;
}

void Cache::invalidate(const fs::path& root) {
  std::lock_guard lock(m_mutex);
  m_entries.erase(root_key(root));
}

}  // namespace mq::governance
