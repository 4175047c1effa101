// Readers of the argument records.
#include "lib/arg_records.h"

#include <array>

namespace mq::request_history {
namespace {
// Turns JSON nodes into argument records, each reader filling `out` and reporting failure through
// its Status. The record readers name their required fields in order, and a `via` field goes on to
// the reader for its own enum type. The names below must stay in the order of the enumerators of
// Via, because both directions work by position: "specify" has index 2, which casts to
// Via::specify, and to_string indexes the array with the same number.
constexpr std::array<std::string_view, 5> via_names = {"manual", "thread_prompt", "specify",
                                                       "automatic", "user"};
}  // namespace

std::string_view to_string(Via via) { return via_names[static_cast<std::size_t>(via)]; }

util::json::Status read_json(util::json::Node node, Via& out) {
  auto index = util::json::read_unit_variant(node, via_names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Via>(*index);
  return {};
}

}  // namespace mq::request_history

namespace mq::lib {

util::json::Status read_json(util::json::Node node, SizeArg& out) {
  return util::json::ObjectReader(node, "struct SizeArg")
      .required("cols", out.cols)
      .required("rows", out.rows)
      .accept_array_form()
      .read();
}

util::json::Status read_json(util::json::Node node, SubmittedPromptVia& out) {
  // With a single name, a successful read can only mean index 0, so the enumerator is assigned
  // directly instead of being cast from the index.
  constexpr std::array<std::string_view, 1> names = {"user"};
  auto index = util::json::read_unit_variant(node, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = SubmittedPromptVia::user;
  return {};
}

util::json::Status read_json(util::json::Node node, SubmittedPrompt& out) {
  return util::json::ObjectReader(node, "struct SubmittedPrompt")
      .required("text", out.text)
      .required("via", out.via)
      .accept_array_form()
      .read();
}

util::json::Status read_json(util::json::Node node, RequestDeclaration& out) {
  return util::json::ObjectReader(node, "struct RequestDeclaration")
      .required("text", out.text)
      .required("via", out.via)
      .accept_array_form()
      .read();
}

}  // namespace mq::lib
