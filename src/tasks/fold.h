// The fold: the current tasks of one task-list file, computed from all of its lines.
#pragma once

#include "tasks/model.h"

#include <string_view>
#include <vector>

namespace mq::tasks {

// Folds the lines of `text` (split at "\n", one "\r" before it dropped; a last piece without
// "\n" counts) into the tasks they leave, in the order of their add lines. Every line counts for
// numbering, blank and unreadable ones included (a line that is not valid UTF-8 is unreadable);
// those are skipped silently, and so is any entry whose target task is missing, dropped or added
// later. Linear in the number of lines (each target is found by binary search, ids growing with
// the line number). Never fails.
[[nodiscard]] std::vector<ThreadTask> fold(std::string_view text);

}  // namespace mq::tasks
