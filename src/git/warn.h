// Where git integration reports a non-fatal failure: one warning line.
#pragma once

#include <string_view>

namespace mq::git {

// Writes one warning line ("[git] ...") to standard error. Stands in for the diagnostics log's
// warning entry point until that is in the tree; every warning of this module passes here.
void warned(std::string_view line);

}  // namespace mq::git
