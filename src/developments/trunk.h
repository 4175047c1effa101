// A governed repository's trunk and where its name came from, as a launch plans it. The records
// keep the projects names the rest of the system knows them by; they sit here because the
// development launch, below the projects, takes them.
#pragma once

#include <string>

#include "util/core_error_trunk_source.h"

namespace mq::projects {

struct Trunk {
  std::string branch;
  TrunkSource source = TrunkSource::default_;
  friend bool operator==(const Trunk&, const Trunk&) = default;
};

struct PlannedTrunk {
  std::string repository;
  Trunk trunk;
  friend bool operator==(const PlannedTrunk&, const PlannedTrunk&) = default;
};

}  // namespace mq::projects
