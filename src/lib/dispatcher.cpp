// Dispatching command requests.
#include "lib/dispatcher.h"

#include "util/json_convert.h"
#include "util/json_parse.h"

#include <fmt/format.h>

#include <exception>

namespace mq::lib {

std::expected<util::json::Value, std::string> arguments_from_text(std::string_view text) {
  auto document = util::json::parse(text);
  if (!document) return std::unexpected(document.error().text());
  return util::json::from_nlohmann(util::json::to_sorted_json(document->root()));
}

std::expected<util::json::Value, std::string> arguments_from_json(
    const nlohmann::ordered_json& arguments) {
  // Conversion recurses: refuse what the reader would refuse anyway before walking it.
  if (util::json::nesting_depth(arguments) > util::json::max_nesting_depth) {
    return std::unexpected("recursion limit exceeded");
  }
  return util::json::from_nlohmann(nlohmann::json(arguments));
}

CommandRequest make_request(std::string name, const nlohmann::ordered_json& arguments,
                            std::unique_ptr<Responder> responder) {
  CommandRequest request{.name = std::move(name), .responder = std::move(responder)};
  if (auto value = arguments_from_json(arguments)) {
    request.arguments = std::move(*value);
  } else {
    request.unreadable_arguments = std::move(value.error());
  }
  return request;
}

std::string not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

void run_command(const CommandTable::Entry& entry, App& app, const util::json::Value& arguments,
                 Responder& responder) {
  std::optional<Result> outcome;
  try {
    outcome.emplace(entry.handler(app, Args(entry.name, arguments)));
  } catch (const std::exception& error) {
    // Handlers return errors as values; an exception here is a bug or a library surprise, and it
    // must not end the process or leave the page waiting.
    outcome.emplace(std::unexpected(Rejection::text(
        fmt::format("command {} failed unexpectedly: {}", entry.name, error.what()))));
  }
  if (outcome->has_value()) {
    responder.resolve(std::move(**outcome).text());
  } else {
    responder.reject(std::move(outcome->error()).value());
  }
}

bool Dispatcher::dispatch(CommandRequest& request) const {
  const CommandTable::Entry* entry = m_table->find(request.name);
  if (entry == nullptr) return false;
  if (request.unreadable_arguments) {
    request.responder->reject(nlohmann::ordered_json(fmt::format(
        "invalid args for command `{}`: {}", entry->name, *request.unreadable_arguments)));
    return true;
  }
  if (entry->execution == Execution::in_call) {
    run_command(*entry, *m_app, request.arguments, *request.responder);
    return true;
  }
  // The job owns the request; the pool keeps it alive until the answer is sent.
  auto job = std::make_shared<CommandRequest>(std::move(request));
  App* app = m_app;
  const bool queued = m_pool->submit([entry, app, job] {
    run_command(*entry, *app, job->arguments, *job->responder);
  });
  if (!queued) {
    job->responder->reject(nlohmann::ordered_json(
        fmt::format("command {} could not be started: no worker thread", entry->name)));
  }
  return true;
}

}  // namespace mq::lib
