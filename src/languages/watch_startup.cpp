// Start-up of the languages folder's watcher: the folder made, the watcher kept in shared state.
#include "diagnostics/diagnostics.h"
#include "languages/languages.h"
#include "languages/watch.h"
#include "lib/app.h"
#include "util/fs.h"

namespace mq {

void watch_languages(lib::App& app) {
  auto folder = languages::languages_dir();
  if (!folder) return;
  if (!util::fs::create_folders(*folder)) return;
  auto watcher = languages::start_watcher(*folder, [&app] { return app.emit("languages_changed", nullptr); });
  if (!watcher) {
    diagnostics::warned("[languages] the directory could not be watched: " + watcher.error().to_string());
    return;
  }
  app.get<WatchedLanguages>().store(std::move(*watcher));
}

}  // namespace mq
