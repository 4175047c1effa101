// The residence of a governance root's work.
#include "worker/select.h"

#include <cerrno>

#include "projects/topology.h"

namespace mq::worker::select {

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
