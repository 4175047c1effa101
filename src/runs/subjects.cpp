// Thread roots, run subjects and the subject file.
#include "runs/subjects.h"

#include <algorithm>

#include "developments/catalog.h"
#include "developments/derived.h"
#include "paths/paths.h"
#include "threads/registry.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::runs {
namespace {

using threads::model::Role;
using threads::model::Root;

}  // namespace

// Puts a text on one line: each stretch of white space becomes a single space and both ends are
// trimmed, so "  fix\n\t the  bug " becomes "fix the bug". It decodes UTF-8 step by step so that
// white space outside ASCII counts too, and copies everything else byte for byte.
std::string joined_words(std::string_view text) {
  std::string out;
  bool gap = false;
  while (!text.empty()) {
    const auto step = util::utf8::decode_step(text);
    const auto piece = text.substr(0, step.length);
    text.remove_prefix(step.length);
    if (util::text::is_white_space(step.scalar)) {
      gap = true;
      continue;
    }
    // The space is written only when another word follows. That drops white space at the end, and
    // the check for empty output drops it at the start.
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += piece;
  }
  return out;
}

namespace {

// Spelled out as ASCII ranges so that the answer does not depend on the locale, as `isalnum`
// would.
bool kept_in_stem(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

std::expected<ThreadRoots, CoreError> tuple_of(const threads::registry::ThreadRegistry& registry,
                                               const std::string& thread_id) {
  MQ_ASSIGN_OR_RETURN(auto thread, registry.get(thread_id));
  // A thread without a development uses its own roots, and the developments folder is not even
  // looked up.
  if (!thread.development_id) return ThreadRoots{.thread = thread, .developments = {}, .roots = thread.roots};
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  return roots_of(std::move(thread), dir);
}

// A development's roots replace those of the thread; the two are never merged. `developments`
// receives the whole catalog, not only the matching record.
std::expected<ThreadRoots, CoreError> roots_of(threads::model::Thread thread,
                                               const std::filesystem::path& developments_dir) {
  ThreadRoots out{.thread = std::move(thread), .developments = {}, .roots = {}};
  // The thread's own roots are the fallback, also when the catalog does not hold the development
  // it names.
  out.roots = out.thread.roots;
  if (!out.thread.development_id) return out;
  MQ_ASSIGN_OR_RETURN(auto catalog, developments::catalog::load_all(developments_dir));
  out.developments = std::move(catalog.records);
  for (const auto& development : out.developments) {
    if (development.id != *out.thread.development_id) continue;
    // Cleared before the copy, so a matching development without roots gives an empty list and not
    // the thread's roots.
    out.roots.clear();
    for (const auto& root : development.roots.value_or(std::vector<developments::model::DevelopmentRoot>{})) {
      out.roots.push_back(Root{.repo = root.repo, .worktree = root.worktree, .role = root.role});
    }
    break;
  }
  return out;
}

std::expected<std::filesystem::path, CoreError> governance_root(const std::vector<Root>& roots) {
  for (const auto& root : roots) {
    if (root.role == Role::governance) return std::filesystem::path(root.worktree);
  }
  return std::unexpected(CoreError::root_missing_no_governance());
}

// Demands exactly one governed root. None and several are separate errors, because picking the
// first of several could run in, or reset, the wrong worktree.
std::expected<Root, CoreError> the_governed_root(const std::vector<Root>& roots) {
  const auto first = std::find_if(roots.begin(), roots.end(), [](const Root& r) { return r.role == Role::governed; });
  if (first == roots.end()) return std::unexpected(CoreError::governed_root_missing());
  if (std::any_of(std::next(first), roots.end(), [](const Root& r) { return r.role == Role::governed; })) {
    return std::unexpected(CoreError::governed_root_ambiguous());
  }
  return *first;
}

// No value means that there is nothing to write, which is the case for a resumed run and for other
// kinds than `vzk`. Otherwise the statement goes on one line, and a description that is not blank
// follows after an empty line with its inner line breaks kept.
std::optional<std::string> task_for(commands::RunKind kind, commands::RunMode mode,
                                    const threads::model::Thread& thread,
                                    const std::vector<developments::model::Development>& developments) {
  if (kind != commands::RunKind::vzk || mode == commands::RunMode::resume) return std::nullopt;
  const auto statement = developments::statement_of(thread, developments);
  const std::string words = joined_words(statement.statement);
  const auto trimmed = util::text::trim(statement.description);
  if (trimmed.empty()) return words;
  return words + "\n\n" + std::string(trimmed);
}

// Sets the parts below the identifier, each after an empty line, and skips blank ones along with
// their separator. `ID-1` with the text `Do x`, no description and the dependencies `a` and `b`
// gives "ID-1\n\nDo x\n\na\nb".
std::string requirement_body(const std::string& identifier, const std::string& task_text,
                             const std::string& task_description, const DeclaredByModel& declared) {
  auto join = [](const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
    return out;
  };
  std::string out = identifier;
  for (const std::string& part : {task_text, task_description, declared.summary, declared.spec,
                                  join(declared.depends_on), join(declared.owns_resources)}) {
    // Only the end is trimmed, so a part that starts with indentation keeps it.
    const auto kept = util::text::trim_end(part);
    if (kept.empty()) continue;
    out += "\n\n";
    out += kept;
  }
  return out;
}

std::optional<std::string> Subject::requirement(const threads::model::Thread& thread,
                                                const std::vector<developments::model::Development>& developments) const {
  // Without a task the thread's own statement is used. Chain mode is passed because `task_for`
  // always gives a text for it.
  if (!task) return task_for(commands::RunKind::vzk, commands::RunMode::chain, thread, developments);
  return requirement_body(task->identifier, task->text, task->description, task->declared);
}

// Builds a file name without separators from the identifier: each character outside the kept set
// becomes one underscore. For thread `t1`, `A/é.2` gives `t1-A__.2`. The thread id itself goes in
// unchanged.
std::string subject_file_stem(const std::string& thread_id, const std::optional<std::string>& identifier) {
  if (!identifier) return thread_id;
  std::string cleaned;
  std::string_view rest = *identifier;
  while (!rest.empty()) {
    const auto step = util::utf8::decode_step(rest);
    // The length check makes a character of several bytes count once, so `é` gives one underscore
    // and not two.
    const bool single = step.length == 1 && kept_in_stem(rest.front());
    cleaned += single ? rest.front() : '_';
    rest.remove_prefix(step.length);
  }
  return thread_id + "-" + cleaned;
}

// The folder is created first, since the file cannot be written without it. Both failures become
// the same error, which names the file's path and the cause.
std::expected<void, CoreError> write_task(const std::filesystem::path& path, const std::string& text) {
  auto unwritable = [&](const util::IoError& error) {
    return std::unexpected(CoreError::requirement_unwritable(path.string(), error.description()));
  };
  if (auto made = util::fs::create_folders(path.parent_path()); !made) return unwritable(made.error());
  if (auto written = util::fs::write_file(path, text); !written) return unwritable(written.error());
  return {};
}

}  // namespace mq::runs
