// Choosing the work source of a chain.
#pragma once

#include <expected>
#include <filesystem>

#include "util/core_error.h"
#include "worker/git_source.h"
#include "worker/select.h"

namespace mq::worker::select {

// The work source of a chain, by the residence of its governance root: the local source (lease
// files, specification frozen from git) for github, the coordination-server source for ombrisk,
// from the preferences' server address, worker credential and domains. ioError when the
// residence cannot be read, the server is not declared, the credential cannot be read or is
// empty, or the address would carry the credential in the clear; noHomeDir. The credential never
// stands in a message.
[[nodiscard]] std::expected<Source, CoreError> source_for(const std::filesystem::path& root,
                                                          const std::filesystem::path& repository,
                                                          const std::filesystem::path& worktree, git::Work work);

}  // namespace mq::worker::select
