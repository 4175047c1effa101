// Command handlers of task export and import between the general list and a document file.
#include "commands/install.h"

#include "dialogs/dialogs.h"
#include "tasks/store.h"
#include "tasks/transfer.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;

// The document is composed first; the save dialog then waits for the main thread from this pool
// thread.
Result tasks_export(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project, args.required<std::string>("project"));
  MQ_ASSIGN_OR_RETURN(const auto file_name, args.required<std::string>("fileName"));
  MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
  MQ_ASSIGN_OR_RETURN(const auto exported,
                      tasks::export_to(list, project, file_name, [&app](const std::string& suggested) {
                        return dialog::save_dialog(app.shell(), suggested);
                      }));
  if (!exported) return {};
  return nlohmann::ordered_json(*exported);
}

Result tasks_import(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project, args.required<std::string>("project"));
  MQ_ASSIGN_OR_RETURN(const auto content, args.required<std::string>("content"));
  MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
  MQ_ASSIGN_OR_RETURN(const auto imported, tasks::import_at(list, project, content));
  return nlohmann::ordered_json(imported);
}

}  // namespace

void install_task_transfer(lib::CommandTable& table) {
  table.task("tasks_export", tasks_export);
  table.task("tasks_import", tasks_import);
}

}  // namespace mq::commands
