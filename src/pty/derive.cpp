// The task-identifier derivation.
#include "pty/derive.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <pthread.h>

#include <system_error>
#include <thread>

#include "diagnostics/diagnostics.h"
#include "governance/engine/tasks.h"
#include "paths/paths.h"
#include "pty/governance_root.h"
#include "tasks/lookups.h"
#include "tasks/store.h"
#include "tasks/writers.h"
#include "threads/catalog.h"

namespace mq::pty::session {
namespace {

// The reason the derivation stops, or none when it went on to the engine.
std::optional<std::string> derive(std::string_view thread_id) {
  // The checks run from local files towards the engine, and the first miss returns its reason for
  // the caller to warn about. The engine is thus not asked when the thread, task or development
  // already rules the derivation out.
  const auto development = development_of_thread(thread_id);
  if (!development) return "no pertenece a ningún development";
  const auto folder = tasks::tasks_dir();
  if (!folder) return "no se pudo localizar la lista de la aplicación";
  const auto general = *folder / "app.jsonl";
  const auto task = tasks::task_of_development(general, *development);
  if (!task) return fmt::format("ninguna tarea de la lista anota el development '{}'", *development);
  const auto developments = paths::developments_dir();
  const auto root = developments ? governance_root_of(*developments, *development) : std::nullopt;
  if (!root) return fmt::format("el development '{}' no se pudo leer o no declara raíz de gobierno", *development);
  auto pieces = pieces_of(*root);
  if (!pieces) {
    // A miss without an error means that the engine answered and no task declares the branch; with
    // an error, there was no usable answer.
    const PieceMiss& miss = pieces.error();
    if (!miss.error) {
      return fmt::format("no declara artefacto y ninguna tarea del modelo declara la rama '{}'", miss.branch);
    }
    return fmt::format("no declara artefacto y el motor no contestó por la rama '{}': {}", miss.branch,
                       miss.error->to_string());
  }
  // Identifiers belong to one piece, so several are reported instead of picking one: F1 and F2 on
  // g1 end here with both names in the reason.
  if (pieces->size() != 1) {
    return fmt::format("no declara artefacto y la rama '{}' la declaran {} piezas distintas ({}): no se elige",
                       root->branch, pieces->size(), fmt::join(*pieces, ", "));
  }
  const std::string& piece = pieces->front();
  auto ids = governance::engine::launchable(root->path, piece);
  if (!ids) {
    // Warned here in its own words; returning none keeps the caller from adding a second warning.
    diagnostics::warned(fmt::format("[tasks] no se pudo derivar el conjunto lanzable de '{}' para el hilo '{}': {}",
                                    piece, thread_id, ids.error().to_string()));
    return std::nullopt;
  }
  // With nothing launchable, the identifiers already recorded stay as they are, silently.
  if (ids->empty()) return std::nullopt;
  if (auto set = tasks::set_identifiers_at(general, *task, *ids); !set) {
    diagnostics::warned(fmt::format("[tasks] no se pudieron afirmar los identificadores de la tarea {}: {}", *task,
                                    set.error().to_string()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> development_of_thread(std::string_view thread_id) {
  const auto folder = paths::threads_dir();
  if (!folder) return std::nullopt;
  const auto loaded = threads::catalog::load_all(*folder);
  if (!loaded) return std::nullopt;
  // A record without a development and a missing record both give none, so callers cannot tell
  // them apart.
  for (const auto& record : loaded->records) {
    if (record.id == thread_id) return record.development_id;
  }
  return std::nullopt;
}

void derive_identifiers_now(std::string_view thread_id) {
  if (auto reason = derive(thread_id)) {
    diagnostics::warned(fmt::format("[tasks] no se derivan identificadores para el hilo '{}': {}", thread_id, *reason));
  }
}

void derive_identifiers(std::string_view thread_id) {
  // The std::thread constructor throws when no thread can be created; catching it lets the agent's
  // start or stop go on with a warning.
  try {
    // The id is copied because the caller's view may be gone when the detached thread runs. The
    // thread name is cut to 15 characters, the most Linux accepts; a longer one would be refused.
    std::thread([id = std::string(thread_id)] {
      ::pthread_setname_np(::pthread_self(), "derive-identifi");
      derive_identifiers_now(id);
    }).detach();
  } catch (const std::system_error&) {
    diagnostics::warned("[tasks] no se pudo lanzar la derivación de identificadores");
  }
}

}  // namespace mq::pty::session
