// Where git integration reports a non-fatal failure: one warning line.
#pragma once

#include <string_view>

namespace mq::git {

// A warning line ("[git] ...", "[ipc] ...") on standard error and in the diagnostics log.
void warned(std::string_view line);

}  // namespace mq::git
