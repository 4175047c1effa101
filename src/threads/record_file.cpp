// Reading one thread record file, and the record-file lock.
#include "threads/record_file.h"

#include "catalog/catalog.h"
#include "threads/catalog.h"

namespace mq {

std::optional<threads::model::Thread> thread_record(const std::filesystem::path& dir,
                                                    std::string_view id) {
  catalog::InspectedFile file = catalog::inspected_file(dir, id);
  if (!file.present || !file.text) return std::nullopt;
  auto record = util::json::read_text<threads::model::Thread>(*file.text);
  if (!record || threads::catalog::misnamed(*record, id)) return std::nullopt;
  return std::move(*record);
}

}  // namespace mq

namespace mq::threads {

std::unique_lock<std::mutex> hold_record_files() {
  static std::mutex record_files;
  return std::unique_lock<std::mutex>(record_files);
}

}  // namespace mq::threads
