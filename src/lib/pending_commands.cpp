// Not-implemented handlers, with argument taking for the in-call commands.
#include "lib/pending_commands.h"

#include "lib/arg_records.h"
#include "util/core_error.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace mq::lib {
namespace {

// Builds handlers that answer not implemented. In-call commands describe their arguments as a list
// of Param; the installed handler takes them in that order, returns the first rejection, and
// reports the command as not implemented only when all were taken.
enum class Type : std::uint8_t { text, u16, size, prompt, request };
enum class Presence : std::uint8_t { required, optional };

struct Param {
  std::string_view key;
  Type type;
  Presence presence = Presence::required;
};

// The value taken is discarded; only whether it could be read as T matters.
template <class T>
std::expected<void, Rejection> take_as(const Args& args, const Param& param) {
  if (param.presence == Presence::optional) {
    auto value = args.optional<T>(param.key);
    if (!value) return std::unexpected(std::move(value.error()));
    return {};
  }
  auto value = args.required<T>(param.key);
  if (!value) return std::unexpected(std::move(value.error()));
  return {};
}

// Maps the runtime tag to the C++ type that take_as needs at compile time, so a new Type needs a
// case here.
std::expected<void, Rejection> take(const Args& args, const Param& param) {
  switch (param.type) {
    case Type::text: return take_as<std::string>(args, param);
    case Type::u16: return take_as<std::uint16_t>(args, param);
    case Type::size: return take_as<SizeArg>(args, param);
    case Type::prompt: return take_as<SubmittedPrompt>(args, param);
    case Type::request: return take_as<RequestDeclaration>(args, param);
  }
  return {};
}

Rejection not_implemented(std::string_view command) {
  return Rejection(CoreError::not_implemented(std::string(command)));
}

void pending_in_call(CommandTable& table, std::string_view name, std::initializer_list<Param> params) {
  // The parameters are copied into a vector because an initializer list's array ends with the
  // call. The name stays a view, so its text must outlive the handler, as the literals below do.
  table.in_call(name, [name, params = std::vector<Param>(params)](App&, const Args& args) -> Result {
    for (const Param& param : params) {
      if (auto taken = take(args, param); !taken) return std::unexpected(std::move(taken.error()));
    }
    return std::unexpected(not_implemented(name));
  });
}

}  // namespace

Handler not_implemented_handler(std::string_view command) {
  // Arguments are not looked at, and the captured view needs text that outlives the handler.
  return [command](App&, const Args&) -> Result { return std::unexpected(not_implemented(command)); };
}

void install_pending_commands(CommandTable& table) {
  pending_in_call(table, "thread_open", {{"id", Type::text}});
  pending_in_call(table, "request_history_load", {{"threadId", Type::text}});
}

}  // namespace mq::lib
