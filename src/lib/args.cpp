// Argument lookup and the dispatcher's rejection texts.
#include "lib/args.h"

#include <fmt/format.h>

namespace mq::lib {

// Finds keys by scanning the argument object and words the rejections; `missing` passes its
// sentence to `invalid` as the reason, so the key appears twice in that text.
const util::json::Value* Args::find(std::string_view key) const {
  const util::json::Object* object = m_arguments->if_object();
  if (object == nullptr) return nullptr;
  const util::json::Value* found = nullptr;
  for (const util::json::Member& member : *object) {
    // The scan goes on after a match, so {"a":1,"a":2} gives 2.
    if (member.key == key) found = &member.value;
  }
  return found;
}

Rejection Args::missing(std::string_view key) const {
  return invalid(key, fmt::format("command {} missing required key {}", m_command, key));
}

Rejection Args::invalid(std::string_view key, std::string_view reason) const {
  return Rejection::text(
      fmt::format("invalid args `{}` for command `{}`: {}", key, m_command, reason));
}

}  // namespace mq::lib
