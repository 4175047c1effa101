// The thread catalog reload's reporting.
#include "catalog/reload.h"

#include "diagnostics/diagnostics.h"
#include "util/text.h"

namespace mq::catalog {

nlohmann::ordered_json announce_reload(const Reloaded& reloaded, const Emit& emit) {
  for (const Broken& broken : reloaded.broken) {
    // A record's file name is anyone's choice: it must not start a log line of its own.
    diagnostics::warned("[catalog] '" + util::text::escaped_for_log(broken.file) +
                        "' could not be read: " + util::text::escaped_for_log(broken.message));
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
