// The warning outlet of git integration: the diagnostics log's warning entry point.
#include "git/warn.h"

#include "diagnostics/diagnostics.h"

namespace mq::git {

void warned(std::string_view line) { diagnostics::warned(line); }

}  // namespace mq::git
