// Reading one development record and loading the catalog in its order.
#include "developments/catalog.h"

#include <algorithm>

namespace mq::developments::catalog {

std::optional<model::Development> read(const std::filesystem::path& dir, std::string_view id) {
  auto file = mq::catalog::inspected_file(dir, id);
  if (!file.present || !file.text) return std::nullopt;
  auto record = util::json::read_text<model::Development>(*file.text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::expected<Catalog, CoreError> load_all(const std::filesystem::path& dir) {
  auto loaded = mq::catalog::load_all<model::Development>(dir);
  if (!loaded) return loaded;
  // std::string compares through char_traits<char>, which orders bytes as unsigned values.
  std::ranges::stable_sort(loaded->records, [](const model::Development& a, const model::Development& b) {
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  return loaded;
}

}  // namespace mq::developments::catalog
