// Reading one thread record file, and the record-file lock with the records deletions took.
#include "threads/record_file.h"

#include <set>
#include <string>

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
namespace {

std::mutex record_files;
// The record files that deletions took, by path. Guarded by record_files. An entry is never
// dropped: a writer may have looked its thread up just before the listed copy went, and would
// otherwise write that copy back as a new file.
std::set<std::string, std::less<>> taken;

std::string taken_key(const std::filesystem::path& dir, std::string_view id) {
  return (dir / (std::string(id) + ".json")).lexically_normal().string();
}

}  // namespace

std::expected<std::optional<model::Thread>, CoreError> HeldRecordFiles::reread(const std::filesystem::path& dir,
                                                                              std::string_view id) const {
  if (taken.contains(taken_key(dir, id))) return std::unexpected(CoreError::thread_not_found(std::string(id)));
  return thread_record(dir, id);
}

std::expected<void, CoreError> HeldRecordFiles::remove_for_good(const std::filesystem::path& dir,
                                                                std::string_view id) {
  auto [at, marked] = taken.insert(taken_key(dir, id));
  auto removed = mq::catalog::remove(dir, id);
  if (!removed && marked) taken.erase(at);
  return removed;
}

HeldRecordFiles hold_record_files() { return HeldRecordFiles(std::unique_lock<std::mutex>(record_files)); }

}  // namespace mq::threads
