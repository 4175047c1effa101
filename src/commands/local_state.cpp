// Command handlers of local state and diagnostics: the log, the catalog reload, UI state,
// preferences, language packs, files inside a root and the native dialogs.
#include "commands/install.h"

#include <set>

#include "catalog/reload.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/reading.h"
#include "dialogs/dialogs.h"
#include "files/files.h"
#include "languages/languages.h"
#include "paths/paths.h"
#include "preferences/preferences.h"
#include "threads/registry.h"
#include "uistate/uistate.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using Json = nlohmann::ordered_json;

// Binds the commands for diagnostics, the catalog, saved state, languages, files and dialogs to
// the code that does the work. The handlers keep no state of their own: they read arguments, call
// one subsystem and turn its result into JSON, while the thread registry, the shell and the
// resource folder come from the app. A failing step returns its error at once through the MQ
// macros, and commands with nothing to report answer null. An optional text that is empty becomes
// a JSON null.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

void install_diagnostics(lib::CommandTable& table) {
  table.task("diagnostics_record", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto records, args.required<std::vector<diagnostics::Record>>("records"));
    // The session registry belongs to the agent sessions; until it is registered no agent
    // session can be live.
    diagnostics::from_interface(records, 0);
    return {};
  });
  table.task("diagnostics_days", [](lib::App&, const lib::Args&) -> lib::Result {
    return Json(diagnostics::days());
  });
  // All three arguments may be left out; read_page receives them as empty optionals and settles
  // what that means.
  table.task("diagnostics_read", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto day, args.optional<std::string>("day"));
    MQ_ASSIGN_OR_RETURN(auto before, args.optional<std::uint64_t>("before"));
    MQ_ASSIGN_OR_RETURN(auto limit, args.optional<std::uint64_t>("limit"));
    MQ_ASSIGN_OR_RETURN(auto page, diagnostics::read_page(day, before, limit));
    return diagnostics::to_json(page);
  });
}

void install_catalog(lib::CommandTable& table) {
  // The only command here installed with in_call; the others are tasks.
  table.in_call("catalog_reload", [](lib::App& app, const lib::Args&) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(const auto folder, paths::threads_dir());
    MQ_ASSIGN_OR_RETURN(auto fresh, app.get<threads::registry::ThreadRegistry>().reload(folder));
    // Only the changed ids and the problems are moved out of the reload result. Its threads stay
    // in place, because the loop below still converts them one by one.
    catalog::Reloaded reloaded{
        .threads = {}, .changed_ids = std::move(fresh.changed), .broken = std::move(fresh.problems)};
    for (const auto& thread : fresh.threads) reloaded.threads.push_back(threads::model::to_json(thread));
    // The locks are released: the warnings and the event may take their time.
    return catalog::announce_reload(reloaded, [&app](std::string_view event, Json payload) {
      return app.emit(event, std::move(payload));
    });
  });
}

void install_state_files(lib::CommandTable& table) {
  table.task("ui_state_load", [](lib::App& app, const lib::Args&) -> lib::Result {
    // The registry is read, and its lock released, before the file is.
    MQ_ASSIGN_OR_RETURN(const auto listed, app.get<threads::registry::ThreadRegistry>().list());
    // The saved UI state is pruned against these ids. If the registry cannot be listed, the
    // handler has already returned, so the state is never pruned against an empty set by mistake.
    std::set<std::string> known;
    for (const auto& thread : listed) known.insert(thread.id);
    // The pruned state goes only into the answer; this handler does not save it.
    return uistate::to_json(uistate::prune(uistate::load(), known));
  });
  table.task("ui_state_save", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto state, args.required<uistate::UiState>("state"));
    MQ_TRY(uistate::save(state));
    return {};
  });
  table.task("preferences_load", [](lib::App&, const lib::Args&) -> lib::Result {
    // Missing values are resolved on each load and not written back from here.
    return preferences::to_json(preferences::with_missing_resolved(preferences::load()));
  });
  table.task("preferences_save", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto record, args.required<preferences::Preferences>("preferences"));
    MQ_TRY(preferences::save(record));
    return {};
  });
}

void install_languages(lib::CommandTable& table) {
  table.task("languages_list", [](lib::App& app, const lib::Args&) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto folder, languages::languages_dir());
    const auto shipped = languages::shipped_languages_dir(app.resource_dir());
    // Without a shipped folder the id list is empty and the language folder is still listed, so
    // its absence is no error for this command.
    const auto ids = shipped ? languages::shipped_ids(*shipped) : std::vector<std::string>{};
    Json list = Json::array();
    for (const auto& summary : languages::list_in(folder, ids)) list.push_back(languages::to_json(summary));
    return list;
  });
  // Reads the pack from the language folder only; the shipped folder is not consulted here.
  table.task("language_load", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto id, args.required<std::string>("id"));
    MQ_ASSIGN_OR_RETURN(auto folder, languages::languages_dir());
    MQ_ASSIGN_OR_RETURN(auto pack, languages::load_from(folder, id));
    return languages::to_json(pack);
  });
  table.task("language_get", [](lib::App&, const lib::Args&) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto file, languages::choice_file());
    // When no language has been chosen the id is an empty string, not null, so the caller always
    // finds text under that key.
    return Json{{"id", languages::chosen_at(file).value_or("")}};
  });
  table.task("language_set", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto id, args.required<std::string>("id"));
    MQ_ASSIGN_OR_RETURN(auto file, languages::choice_file());
    MQ_TRY(languages::choose_at(file, id));
    return {};
  });
  table.task("languages_restore_defaults", [](lib::App& app, const lib::Args&) -> lib::Result {
    const auto shipped = languages::shipped_languages_dir(app.resource_dir());
    // Here, unlike in languages_list, a missing shipped folder is an error, since there is nothing
    // to restore from. The check comes before seeding, so nothing is copied in that case.
    if (!shipped) return std::unexpected(CoreError::not_implemented("no shipped language directory was found"));
    MQ_ASSIGN_OR_RETURN(auto folder, languages::languages_dir());
    MQ_ASSIGN_OR_RETURN(auto restored, languages::seed_into(*shipped, folder));
    return Json{{"restored", restored}};
  });
}

// In these handlers fs is the project's own namespace with tree and edit, not a short name for
// std::filesystem. Root and path are passed on as two values and are not joined here.
void install_files(lib::CommandTable& table) {
  table.task("fs_list", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto root, args.required<std::string>("root"));
    MQ_ASSIGN_OR_RETURN(auto path, args.required<std::string>("path"));
    MQ_ASSIGN_OR_RETURN(auto entries, fs::tree::list(root, path));
    // Starting from an array makes a folder without entries answer [] and not null.
    Json list = Json::array();
    for (const auto& entry : entries) list.push_back(fs::tree::to_json(entry));
    return list;
  });
  table.task("fs_read", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto root, args.required<std::string>("root"));
    MQ_ASSIGN_OR_RETURN(auto path, args.required<std::string>("path"));
    MQ_ASSIGN_OR_RETURN(auto content, fs::edit::read(root, path));
    return Json{{"content", std::move(content)}};
  });
  table.task("fs_write", [](lib::App&, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto root, args.required<std::string>("root"));
    MQ_ASSIGN_OR_RETURN(auto path, args.required<std::string>("path"));
    // The content is a required argument, so emptying a file takes an explicit empty string.
    MQ_ASSIGN_OR_RETURN(auto content, args.required<std::string>("content"));
    MQ_TRY(fs::edit::write(root, path, content));
    return {};
  });
}

void install_dialogs(lib::CommandTable& table) {
  table.task("pick_folder", [](lib::App& app, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto title, args.optional<std::string>("title"));
    MQ_ASSIGN_OR_RETURN(auto path, dialog::pick_folder(app.shell(), title));
    // With no folder chosen the answer is still an object, {"path":null}; pick_file_path does the
    // same.
    return Json{{"path", optional_text(path)}};
  });
  table.task("pick_file_path", [](lib::App& app, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto title, args.optional<std::string>("title"));
    MQ_ASSIGN_OR_RETURN(auto extensions, args.optional<std::vector<std::string>>("extensions"));
    MQ_ASSIGN_OR_RETURN(auto path, dialog::pick_file_path(app.shell(), title, extensions));
    return Json{{"path", optional_text(path)}};
  });
  table.task("pick_file", [](lib::App& app, const lib::Args& args) -> lib::Result {
    MQ_ASSIGN_OR_RETURN(auto title, args.optional<std::string>("title"));
    MQ_ASSIGN_OR_RETURN(auto extensions, args.optional<std::vector<std::string>>("extensions"));
    MQ_ASSIGN_OR_RETURN(auto picked, dialog::pick_file(app.shell(), title, extensions));
    // Here the whole answer is null when nothing was picked, unlike the two path commands above.
    // The check also guards the dereference that follows.
    if (!picked) return {};
    return dialog::to_json(*picked);
  });
}

}  // namespace

// The helpers install different command names, so their order has no effect on the table; a new
// group of local commands must be added to this list to take effect.
void install_local_state(lib::CommandTable& table) {
  install_diagnostics(table);
  install_catalog(table);
  install_state_files(table);
  install_languages(table);
  install_files(table);
  install_dialogs(table);
}

}  // namespace mq::commands
