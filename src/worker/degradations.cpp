// Degradations of a governance root's work source.
#include "worker/degradations.h"

#include "worker/select.h"

namespace mq::worker {

std::vector<std::string> degradations_of(const std::optional<std::filesystem::path>& governance, git::Ask ask,
                                         std::chrono::milliseconds limit) {
  // The whole answer without a governance root, and the base list for a root whose residence is
  // not ombrisk.
  std::vector<std::string> local{"noConcurrency", "noAutomaticMachineRecovery", "noSharedVisibility"};
  if (!governance) return local;
  const auto residence = select::residence_of(*governance);
  // This list replaces the local one and returns before ask is used.
  if (residence && *residence == select::Residence::ombrisk) {
    return {"noServerNoWork", "specificationLivesOnTheServer", "retryFromScratch", "undeclaredFindingsStayLocal",
            "noRoleInstructions"};
  }
  // The only use of ask, so it can be moved; limit is passed along with it.
  if (!git::serves_role_instructions(*governance, std::move(ask), limit)) local.push_back("noRoleInstructions");
  return local;
}

}  // namespace mq::worker
