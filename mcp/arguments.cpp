// Argument readers, checks and the translation of store errors for the task-list tools.
#include "mcp/arguments.h"

#include "tasks/writers.h"
#include "util/text.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <cstdlib>

namespace mq::mcp::tools {
namespace {

// Treats a null value like an absent one, so optional arguments may be sent as null. The pointer
// refers into args and is good only as long as args lives unchanged.
const Json* member(const Json& args, std::string_view name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

// Works for any list whose elements tasks::name_of accepts, which lets priorities and states share
// it.
template <class Names>
std::string joined(const Names& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += tasks::name_of(name);
  }
  return out;
}

ToolError invalid(std::string message) { return fail("invalid_arguments", std::move(message)); }

}  // namespace

ToolError fail(std::string_view kind, std::string message) {
  return ToolError{.kind = std::string(kind), .message = std::move(message)};
}

// Returns a pointer and not a copy: to the caller's own value, which must outlive its use, or to a
// shared empty object when no arguments were given. The readers below can then work on an object
// in either case.
std::expected<const Json*, ToolError> arguments(const Json& given,
                                                std::initializer_list<std::string_view> names) {
  // Static because its address is returned and has to stay valid after the call.
  static const Json empty = Json::object();
  if (given.is_null()) return &empty;
  if (!given.is_object()) return std::unexpected(invalid("arguments must be an object"));
  // An nlohmann::json object iterates its keys in ascending byte order.
  for (const auto& [key, value] : given.items()) {
    bool known = false;
    for (std::string_view name : names) known = known || name == key;
    if (known) continue;
    // Only the first unknown key is reported, with the names in the order the tool listed them. If
    // a tool takes limit and include_done, {"limt":5} gives "unknown argument 'limt'; this tool
    // takes limit, include_done".
    std::string taken;
    for (std::string_view name : names) {
      if (!taken.empty()) taken += ", ";
      taken += name;
    }
    return std::unexpected(
        invalid(fmt::format("unknown argument '{}'; this tool takes {}", key, taken)));
  }
  return &given;
}

// Has three outcomes: an empty optional for absent or null, the number if it lies between 1 and
// max, and an error for anything else. So 0, -1, 2.0 and "5" are all refused.
std::expected<std::optional<std::uint64_t>, ToolError> integer_field(const Json& args,
                                                                     std::string_view name,
                                                                     std::uint64_t max) {
  const Json* value = member(args, name);
  if (value == nullptr) return std::nullopt;
  // Only a whole number without sign, fraction or exponent parses as unsigned.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    // Zero is refused here although it parses as unsigned. A whole number too large for 64 bits
    // never gets this far, as the JSON library parses it as floating point.
    if (number >= 1 && number <= max) return number;
  }
  return std::unexpected(
      invalid(fmt::format("'{}' must be an integer between {} and {}", name, 1, max)));
}

std::expected<std::uint64_t, ToolError> required_integer(const Json& args, std::string_view name,
                                                         std::uint64_t max) {
  auto value = integer_field(args, name, max);
  if (!value) return std::unexpected(std::move(value.error()));
  // The outer level of value holds the error and the inner one tells whether the argument was
  // there, so a missing argument becomes an error only at this point.
  if (!*value) return std::unexpected(invalid(fmt::format("'{}' is required", name)));
  return **value;
}

// Checks presence and type only; an empty string passes and is left to checks such as
// checked_title.
std::expected<std::string, ToolError> required_string(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return std::unexpected(invalid(fmt::format("'{}' is required", name)));
  if (!value->is_string()) {
    return std::unexpected(invalid(fmt::format("'{}' must be a string", name)));
  }
  return value->get<std::string>();
}

std::expected<std::optional<std::string>, ToolError> string_field(const Json& args,
                                                                  std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    return std::unexpected(invalid(fmt::format("'{}' must be a string", name)));
  }
  return value->get<std::string>();
}

// Absent and null both read as false, so a flag is on only when the caller sends true. Strings and
// numbers such as 1 are errors, not converted.
std::expected<bool, ToolError> boolean_field(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return false;
  if (!value->is_boolean()) {
    return std::unexpected(invalid(fmt::format("'{}' must be a boolean", name)));
  }
  return value->get<bool>();
}

std::expected<PriorityChange, ToolError> priority_field(const Json& args) {
  // Looks the key up directly and not through member, because null has a meaning of its own here:
  // an absent key gives a default PriorityChange, while null gives one that carries an empty
  // priority.
  const auto it = args.find("priority");
  if (it == args.end()) return PriorityChange{};
  if (it->is_null()) return PriorityChange{std::optional<tasks::TaskPriority>{}};
  if (it->is_string()) {
    // An unknown name falls through to the same error as a value of the wrong type, and that error
    // lists the accepted names.
    if (auto priority = tasks::priority_named(it->get_ref<const std::string&>())) {
      return PriorityChange{priority};
    }
  }
  return std::unexpected(
      invalid(fmt::format("'priority' must be one of {}", priority_names())));
}

std::string priority_names() { return joined(tasks::all_priorities); }
std::string state_names() { return joined(tasks::all_states); }

// Returns the trimmed title, which is what callers should store. The length limit applies after
// trimming, so blanks around the text do not count: "  Fix  " becomes "Fix" with 3 characters.
std::expected<std::string, ToolError> checked_title(std::string_view title) {
  const std::string_view trimmed = util::text::trim(title);
  if (trimmed.empty()) {
    return std::unexpected(fail("invalid_title", "title must not be empty after trimming"));
  }
  const std::size_t count = util::utf8::count_chars(trimmed);
  if (count > tasks::max_text_chars) {
    return std::unexpected(
        fail("invalid_title", fmt::format("title must be at most {} characters (got {})",
                                          tasks::max_text_chars, count)));
  }
  return std::string(trimmed);
}

// Unlike a title, a description is not trimmed: an empty one passes, and blanks at its ends count
// towards the limit.
std::expected<void, ToolError> checked_description(std::string_view description) {
  const std::size_t count = util::utf8::count_chars(description);
  if (count > tasks::max_description_chars) {
    return std::unexpected(fail(
        "invalid_description", fmt::format("description must be at most {} characters (got {})",
                                           tasks::max_description_chars, count)));
  }
  return {};
}

std::optional<std::string> project_of(const std::optional<std::string>& given) {
  // An empty string means no project and does not fall back to the environment; only an argument
  // that was not given does.
  if (given) return given->empty() ? std::nullopt : given;
  const char* variable = std::getenv("MORVAQUENTIS_PROJECT");
  // An unset or empty variable, or one that is not valid UTF-8, counts as no project and is not
  // reported as an error.
  if (variable == nullptr || *variable == '\0' || !util::utf8::is_valid(variable)) {
    return std::nullopt;
  }
  // Copied because the buffer belongs to the environment and a later change to the variable may
  // invalidate it.
  return std::string(variable);
}

// Turns the store's error kinds into the smaller set the tools report. The kinds are matched as
// text, so one renamed in the store would silently end in the general answer at the bottom.
ToolError translated(const CoreError& error) {
  const std::string_view kind = error.kind();
  if (kind == "noHomeDir") {
    return fail("store_unavailable",
                "the home folder could not be resolved, so the task list has no path");
  }
  // Uses the same kind as checked_title, so a caller sees invalid_title whether the check here or
  // the store refused the text. The description case below does likewise.
  if (kind == "taskTextInvalid") {
    return fail("invalid_title",
                fmt::format("title must be at most {} characters", tasks::max_text_chars));
  }
  if (kind == "taskDescriptionInvalid") {
    return fail("invalid_description", fmt::format("description must be at most {} characters",
                                                   tasks::max_description_chars));
  }
  if (kind == "ioError") {
    return fail("store_unavailable",
                fmt::format("the task list could not be read or written: {}", error.to_string()));
  }
  // Takes every kind not named above and leaves the store's own message out of the answer.
  return fail("store_unavailable", "the task list is not available right now");
}

}  // namespace mq::mcp::tools
