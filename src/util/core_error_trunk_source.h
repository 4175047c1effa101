// Where a development's trunk name came from; carried by the trunkMissing error and used by projects.
#pragma once

#include <string_view>

namespace mq::projects {

enum class TrunkSource {
  model,
  project,
  default_,  // no model or project named one; the fallback name was used
};

// "model", "project" or "default": the word shown in messages and written in error data.
[[nodiscard]] constexpr std::string_view trunk_source_word(TrunkSource source) {
  switch (source) {
    case TrunkSource::model:
      return "model";
    case TrunkSource::project:
      return "project";
    case TrunkSource::default_:
      return "default";
  }
  return "default";
}

}  // namespace mq::projects
