// The residence of a governance root's work.
#include "worker/select.h"

#include <array>
#include <cerrno>

#include "projects/topology.h"

namespace mq::worker::select {
namespace {

constexpr std::array<std::string_view, 2> residence_names = {"github", "ombrisk"};

}  // namespace

std::string_view to_string(Residence residence) { return residence_names[static_cast<std::size_t>(residence)]; }

util::json::Status read_json(util::json::Node node, Residence& out) {
  auto index = util::json::read_unit_variant(node, residence_names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Residence>(*index);
  return {};
}

std::expected<Residence, CoreError> residence_of(const std::filesystem::path& root) {
  // The projects' reading of the file decides; only its failures are worded for the worker here.
  auto topology = projects::topology::read_at(root);
  if (!topology) {
    const auto* reason = topology.error().text("reason");
    return std::unexpected(CoreError::from_io(reason != nullptr ? *reason : topology.error().to_string()));
  }
  if (topology->residence) return *topology->residence;
  return std::unexpected(CoreError::from_io(topology->path + " declares residence '" + topology->declared.value_or("") +
                                            "', and the only two are 'github' and 'ombrisk'"));
}

}  // namespace mq::worker::select
