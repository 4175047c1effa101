// A level's criterion from the engine's specification levels.
#include "governance/engine/briefing.h"

#include "governance/engine/spec_levels.h"
#include "util/result.h"

namespace mq::governance::engine {

// Loads the levels for the language and returns the briefing of the first exact id match, so an
// unknown level is an empty success, distinct from a load that failed.
std::expected<std::optional<std::string>, CoreError> briefing_for(std::string_view level,
                                                                  const std::optional<std::string>& language) {
  MQ_ASSIGN_OR_RETURN(const auto levels, spec_levels(language));
  for (const auto& candidate : levels.levels) {
    if (candidate.id == level) return std::optional<std::string>(candidate.briefing);
  }
  return std::optional<std::string>();
}

}  // namespace mq::governance::engine
