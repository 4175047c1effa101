// Where a governance root's work lives, as its topology file declares it. The worker picks its work
// source by it under the name it is known by; it sits here because the topology file, below the
// worker, reads and writes it.
#pragma once

#include <string_view>

#include "util/json.h"

namespace mq::worker::select {

// In the forge, tracked with git and local leases (github), or on the coordination server
// (ombrisk). Travels as "github" or "ombrisk".
enum class Residence { github, ombrisk };

[[nodiscard]] std::string_view to_string(Residence residence);
// Exactly "github" or "ombrisk"; any other value is refused with the reader's message.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Residence& out);

}  // namespace mq::worker::select
