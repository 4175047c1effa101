// The thread catalog reload's reporting.
#include "catalog/reload.h"

#include "diagnostics/diagnostics.h"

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

}  // namespace mq::catalog
