// Statements, launched developments of tasks, role-thread names and roots as thread roots.
#include "developments/derived.h"

#include <algorithm>

#include "developments/catalog.h"
#include "paths/paths.h"
#include "tasks/lookups.h"
#include "tasks/store.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::developments {

// Derives labels and links from development records. statement_of works on records the caller
// already holds, while launched_of_task reads the task list and then the catalog from disk on each
// call. role_thread_name is pure text work that walks the name by decoded UTF-8 steps. A missing
// match is no error in these functions: they fall back to a plainer value or to none.
Statement statement_of(const threads::model::Thread& thread, const std::vector<model::Development>& developments) {
  Statement out{thread.name, thread.description};
  if (!thread.development_id) return out;
  auto found = std::ranges::find_if(developments, [&](const model::Development& d) { return d.id == *thread.development_id; });
  if (found == developments.end()) return out;
  const auto trimmed = util::text::trim(found->name);
  if (!trimmed.empty()) out.statement = std::string(trimmed);
  return out;
}

std::expected<std::optional<std::string>, CoreError> launched_of_task(std::uint64_t task) {
  MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
  const auto found = tasks::task_at(list, task);
  if (!found || !found->development) return std::optional<std::string>();
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  // The task stores just an id, so the record has to be looked up to learn whether the development
  // has roots.
  MQ_ASSIGN_OR_RETURN(const auto catalog, catalog::load_all(dir));
  auto record = std::ranges::find_if(catalog.records, [&](const model::Development& d) { return d.id == *found->development; });
  // An id whose record is gone, unreadable or without roots answers none, not an error.
  if (record == catalog.records.end() || !record->roots || record->roots->empty()) return std::optional<std::string>();
  return std::optional<std::string>(*found->development);
}

std::string role_thread_name(std::string_view display, std::string_view role, std::string_view development_name) {
  std::string name(display.empty() ? role : display);
  std::string words;
  int kept = 0;
  std::string_view rest = util::text::trim_start(development_name);
  while (kept < 4 && !rest.empty()) {
    // The word runs to the first white space character (ill-formed bytes belong to the word).
    std::size_t end = 0;
    while (end < rest.size()) {
      const auto step = util::utf8::decode_step(rest.substr(end));
      if (step.valid && util::text::is_white_space(step.scalar)) break;
      end += step.length;
    }
    if (!words.empty()) words += ' ';
    words.append(rest.substr(0, end));
    ++kept;
    rest = util::text::trim_start(rest.substr(end));
  }
  if (!words.empty()) name += " " + words;
  return name;
}

}  // namespace mq::developments
