// The CoreError values the task-list code raises, made in one place.
#pragma once

#include "util/core_error.h"

#include <string>
#include <system_error>

namespace mq::tasks::failure {

[[nodiscard]] CoreError no_home_dir();
[[nodiscard]] CoreError thread_not_found(std::string thread_id);
[[nodiscard]] CoreError io(std::error_code error);
[[nodiscard]] CoreError text_invalid(std::string message);
[[nodiscard]] CoreError description_invalid(std::string message);
[[nodiscard]] CoreError identifiers_invalid(std::string message);
[[nodiscard]] CoreError priority_invalid(std::string message);

}  // namespace mq::tasks::failure
