// Writing answers as JSON text.
#include "lib/outcome.h"

#include "util/json_write.h"

namespace mq::lib {

// Turns command results into JSON text through one shared writer. In done, success yields a
// default Answer, the text null, and an error converts implicitly to a Rejection.
std::string write_json(const nlohmann::ordered_json& value) { return util::json::write(value); }

std::string write_json(const nlohmann::json& value) { return util::json::write(value); }

Answer::Answer(const nlohmann::ordered_json& value) : m_text(write_json(value)) {}
Answer::Answer(const nlohmann::json& value) : m_text(write_json(value)) {}

Result done(std::expected<void, CoreError> result) {
  if (!result) return std::unexpected(std::move(result).error());
  return {};
}

}  // namespace mq::lib
