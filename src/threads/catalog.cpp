// Loading the thread catalog in list order.
#include "threads/catalog.h"

#include <algorithm>

namespace mq::threads::catalog {

std::expected<mq::catalog::Loaded<model::Thread>, CoreError> load_all(const std::filesystem::path& dir) {
  auto loaded = mq::catalog::load_all<model::Thread>(dir);
  if (!loaded) return loaded;
  // std::string compares through char_traits<char>, which orders bytes as unsigned values.
  std::ranges::stable_sort(loaded->records, [](const model::Thread& a, const model::Thread& b) {
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.id < b.id;
  });
  return loaded;
}

}  // namespace mq::threads::catalog
