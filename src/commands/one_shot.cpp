// Command handler of one-shot prompt formalizing (its stop is answered by the dispatcher itself).
#include "commands/install.h"

#include "agents/one_shot.h"
#include "agents/store.h"
#include "lib/formalizing.h"
#include "lib/results.h"
#include "paths/paths.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;

// Runs on the pool for as long as the agent takes (up to the time limit); the pool grows a
// thread for it, so other commands keep being answered meanwhile.
Result prompt_formalize(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto profile_id, args.required<std::string>("profileId"));
  MQ_ASSIGN_OR_RETURN(const auto text, args.required<std::string>("text"));
  MQ_ASSIGN_OR_RETURN(auto title, args.optional<std::string>("title"));
  MQ_ASSIGN_OR_RETURN(auto project, args.optional<std::string>("project"));
  MQ_TRY(agents::one_shot::check_text(text));
  MQ_ASSIGN_OR_RETURN(const auto profile, agents::profile::load(profile_id));
  MQ_TRY(agents::one_shot::check_profile(profile));
  MQ_ASSIGN_OR_RETURN(const auto attempt,
                      agents::one_shot::Attempt::begin(app.get<agents::one_shot::Formalizing>()));
  MQ_ASSIGN_OR_RETURN(const auto home, paths::morvaquentis_home());
  const auto context = agents::one_shot::Context::make(std::move(project), std::move(title));
  MQ_ASSIGN_OR_RETURN(auto answer, agents::one_shot::formalize(profile, text, context, home / "formalize",
                                                               attempt.cancel(), agents::one_shot::default_time_limit));
  return nlohmann::ordered_json(lib::PromptFormalized{std::move(answer)});
}

}  // namespace

void install_one_shot(lib::CommandTable& table) { table.task("prompt_formalize", prompt_formalize); }

}  // namespace mq::commands
