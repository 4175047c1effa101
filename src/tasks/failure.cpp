// The CoreError values of the task-list code.
#include "tasks/failure.h"

namespace mq::tasks::failure {

// Each function forwards to one CoreError factory under a name the task-list code uses. Strings
// arrive by value and are moved on, the error code is passed as it is, and no argument is checked
// or changed on the way.
CoreError no_home_dir() { return CoreError::no_home_dir(); }
CoreError thread_not_found(std::string thread_id) {
  return CoreError::thread_not_found(std::move(thread_id));
}
CoreError io(std::error_code error) { return CoreError::from_io(error); }
CoreError text_invalid(std::string message) {
  return CoreError::task_text_invalid(std::move(message));
}
CoreError description_invalid(std::string message) {
  return CoreError::task_description_invalid(std::move(message));
}
CoreError identifiers_invalid(std::string message) {
  return CoreError::task_identifiers_invalid(std::move(message));
}
CoreError priority_invalid(std::string message) {
  return CoreError::task_priority_invalid(std::move(message));
}

}  // namespace mq::tasks::failure
