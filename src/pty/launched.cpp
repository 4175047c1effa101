// The launched roots.
#include "pty/launched.h"

#include <mutex>

#include "paths/paths.h"
#include "pty/text_set_file.h"
#include "util/utf8.h"

namespace mq::pty::launched {
namespace {

// Keeps a set of folder texts in one JSON file, under the key given here. Marking a folder loads
// the whole set, adds to it and saves it again, while a lookup loads the file afresh and takes no
// lock. Both convert the path in the same way, so a marked folder is found again.
constexpr pty::text_set_file::Shape shape{
    .key = "used", .expecting = "struct Launched", .area = "[launched]", .temp_stem = "launched"};

std::mutex& changes() {
  static std::mutex lock;
  return lock;
}

std::string text_of(const std::filesystem::path& root) { return util::utf8::decode_lossy(root.native()); }

}  // namespace

std::expected<std::filesystem::path, CoreError> path() {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(std::move(home).error());
  return *home / "launched.json";
}

Launched load_from(const std::filesystem::path& file) { return Launched{.used = pty::text_set_file::load(file, shape)}; }

std::expected<void, CoreError> mark_in(const std::filesystem::path& file, const std::filesystem::path& root) {
  // Held from load to save: two threads that both loaded {a} and added b and c would otherwise
  // each save a set without the other's folder.
  std::lock_guard guard(changes());
  Launched set = load_from(file);
  if (!set.used.insert(text_of(root)).second) return {};
  return pty::text_set_file::save(file, shape, set.used);
}

bool seen_in(const std::filesystem::path& file, const std::filesystem::path& root) {
  return load_from(file).used.contains(text_of(root));
}

}  // namespace mq::pty::launched
