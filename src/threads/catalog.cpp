// Loading the thread catalog in list order.
#include "threads/catalog.h"

#include <fmt/format.h>

#include <algorithm>

namespace mq::threads::catalog {

std::optional<std::string> misnamed(const model::Thread& thread, std::string_view file_id) {
  if (thread.id == file_id) return std::nullopt;
  return fmt::format("the record names the id '{}', which is not its file name", thread.id);
}

std::expected<mq::catalog::Loaded<model::Thread>, CoreError> load_all(const std::filesystem::path& dir) {
  auto files = mq::catalog::record_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));
  mq::catalog::Loaded<model::Thread> loaded;
  for (auto& file : *files) {
    if (!file.text) {
      loaded.broken.push_back({file.id, file.path, std::move(file.text.error())});
      continue;
    }
    auto record = util::json::read_text<model::Thread>(*file.text);
    if (!record) {
      loaded.broken.push_back({file.id, file.path, record.error().text()});
      continue;
    }
    // A record under another id's file name would have its rename or deletion touch a file that
    // is not its own: it is shown as unreadable and left alone.
    if (auto wrong = misnamed(*record, file.id)) {
      loaded.broken.push_back({file.id, file.path, std::move(*wrong)});
      continue;
    }
    loaded.records.push_back(std::move(*record));
  }
  mq::catalog::sort_broken(loaded.broken);
  // std::string compares through char_traits<char>, which orders bytes as unsigned values.
  std::ranges::stable_sort(loaded.records, [](const model::Thread& a, const model::Thread& b) {
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  return loaded;
}

}  // namespace mq::threads::catalog
