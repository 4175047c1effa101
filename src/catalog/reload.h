// The thread catalog reload as the window sees it: its warnings, its event and its answer.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"

namespace mq::catalog {

// What a reload of the thread registry gave back.
struct Reloaded {
  std::vector<nlohmann::ordered_json> threads;  // wire form, in the registry's order
  std::vector<std::string> changed_ids;         // sorted, without duplicates
  std::vector<Broken> broken;
};

// Broadcasts an event; nothing on success, the shell's error text otherwise.
using Emit = std::function<std::optional<std::string>(std::string_view event, nlohmann::ordered_json payload)>;

// After a reload: warns "[catalog] '{file}' could not be read: {message}" for each broken file,
// emits catalog_changed {"threadIds"} when threads changed (a failed emission is warned), and
// gives the answer, the list of threads.
[[nodiscard]] nlohmann::ordered_json announce_reload(const Reloaded& reloaded, const Emit& emit);

}  // namespace mq::catalog
