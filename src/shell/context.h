// The application context: what the window is started with, checked once before it opens.
#pragma once

#include "shell/embedded_assets.h"

#include <expected>
#include <string>

namespace mq::shell {

struct AppContext {
  std::span<const EmbeddedAsset> assets;
  std::string content_security_policy;  // header text for every app:// response
};

// Checks the table (sorted, holds the page) and builds the policy header.
[[nodiscard]] std::expected<AppContext, std::string> build_app_context(
    std::span<const EmbeddedAsset> assets, std::string_view policy_sources);

// Builds the context of the compiled-in assets on a thread of its own with an 8 MiB stack and
// waits for it. Never returns on failure: a thread that cannot start is fatal, and a context that
// cannot be built is reported on standard error and ends the process with status 101.
[[nodiscard]] AppContext generate_app_context();

}  // namespace mq::shell
