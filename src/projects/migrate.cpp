// Moving embedded development records into the catalog.
#include "projects/migrate.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "threads/model.h"

namespace mq::developments::migrate {

// Empties the embedded list and puts back only the records whose write failed, so a later call on
// the same state tries those again. An id joins the state's list only once the catalog holds its
// record.
bool move_to_catalog(projects::machine::MachineState& state, const std::filesystem::path& dir) {
  if (state.developments.empty()) return false;
  auto embedded = std::move(state.developments);
  state.developments.clear();
  bool moved = false;
  for (auto& record : embedded) {
    // The catalog's copy wins without comparison.
    if (!catalog::read(dir, record.id)) {
      if (record.created_at.empty()) record.created_at = threads::model::now_iso8601();
      if (auto written = mq::catalog::write(dir, record.id, record); !written) {
        diagnostics::warned("[developments] '" + record.id +
                            "' could not be moved to the catalog and stays in the project: " +
                            written.error().to_string());
        state.developments.push_back(std::move(record));
        continue;
      }
    }
    // The state may list the id already, beside the embedded record. A second entry would show the
    // development twice, since compose adds one development for each listed id it can read.
    if (std::ranges::find(state.development_ids, record.id) == state.development_ids.end()) {
      state.development_ids.push_back(record.id);
    }
    moved = true;
  }
  return moved;
}

}  // namespace mq::developments::migrate
