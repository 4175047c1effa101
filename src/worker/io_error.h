// The I/O failure the work-source code reports with a text of its own.
#pragma once

#include "util/core_error.h"

#include <string>
#include <utility>

namespace mq::worker {

[[nodiscard]] inline CoreError io(std::string text) { return CoreError::from_io(std::move(text)); }

}  // namespace mq::worker
