// Member look-up in parsed JSON objects.
#include "util/json_find.h"

namespace mq::util::json {

const Value* find_member(const Value& object, std::string_view key) {
  const Object* members = object.if_object();
  if (members == nullptr) return nullptr;
  const Value* found = nullptr;
  for (const auto& member : *members) {
    if (member.key == key) found = &member.value;
  }
  return found;
}

}  // namespace mq::util::json
