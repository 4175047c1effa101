// Building the served command table: the dispatcher's own handlers, then every subsystem's.
#include "lib/table_setup.h"

#include "commands/install.h"
#include "lib/formalizing.h"
#include "lib/results.h"

namespace mq::lib {
namespace {

// Answered by the dispatcher itself, inside the call, so that it reaches a formalizing attempt
// running on the pool at once.
Result prompt_formalize_stop(App& app, const Args&) {
  const bool stopped = app.get<agents::one_shot::Formalizing>().prompt_formalize_stop();
  return nlohmann::ordered_json(PromptFormalizeStopped{.stopped = stopped});
}

}  // namespace

std::unique_ptr<CommandTable> build_command_table() {
  auto table = std::make_unique<CommandTable>();
  table->in_call("prompt_formalize_stop", prompt_formalize_stop);
  commands::install_all(*table);
  return table;
}

}  // namespace mq::lib
