// The thread catalog reload's reporting, and the thread ids that the catalog holds on disk.
#include "catalog/reload.h"

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"

namespace mq::catalog {

nlohmann::ordered_json announce_reload(const Reloaded& reloaded, const Emit& emit) {
  for (const Broken& broken : reloaded.broken) {
    diagnostics::warned("[catalog] '" + broken.file + "' could not be read: " + broken.message);
  }
  if (!reloaded.changed_ids.empty()) {
    if (auto failed = emit("catalog_changed", {{"threadIds", reloaded.changed_ids}})) {
      diagnostics::warned("[ipc] catalog_changed could not be emitted: " + *failed);
    }
  }
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const auto& thread : reloaded.threads) answer.push_back(thread);
  return answer;
}

std::set<std::string> thread_ids_on_disk() {
  std::set<std::string> ids;
  auto folder = paths::threads_dir();
  if (!folder) return ids;
  auto files = record_files(*folder);
  if (!files) return ids;
  for (const auto& file : *files) {
    if (!file.text) continue;
    auto document = util::json::parse(*file.text);
    if (!document) continue;
    const util::json::Object* object = document->root().if_object();
    if (object == nullptr) continue;
    for (const auto& member : *object) {
      if (member.key == "id" && member.value.if_string() != nullptr) ids.insert(*member.value.if_string());
    }
  }
  return ids;
}

}  // namespace mq::catalog
