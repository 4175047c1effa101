// The residence's travelling words.
#include "projects/residence.h"

#include <array>

namespace mq::worker::select {
namespace {

// Maps each Residence to its text and back through one table, indexed by the enumerator's value,
// so the order must match the enum: index 0 is github and index 1 is ombrisk.
constexpr std::array<std::string_view, 2> residence_names = {"github", "ombrisk"};

}  // namespace

std::string_view to_string(Residence residence) { return residence_names[static_cast<std::size_t>(residence)]; }

util::json::Status read_json(util::json::Node node, Residence& out) {
  auto index = util::json::read_unit_variant(node, residence_names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Residence>(*index);
  return {};
}

}  // namespace mq::worker::select
