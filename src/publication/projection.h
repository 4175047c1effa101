// The global specifications of a pushed commit as the coordination server learns of them: each
// document under specs/global/ read at that commit (never from the working tree), its declared
// acceptance criteria, and its fingerprint. Blocks its caller on git; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/core_error.h"
#include "worker/registration.h"

namespace mq::publication::projection {

struct Projected {
  std::string path;  // as git listed it
  worker::ombrisk_client::SpecToRegister spec;
  friend bool operator==(const Projected&, const Projected&) = default;
};

// The documents in git's path order; files that are not named as global specifications are
// skipped silently. gitError when listing or reading fails (nothing read is kept).
[[nodiscard]] std::expected<std::vector<Projected>, CoreError> project(const std::filesystem::path& root,
                                                                      const std::string& commit);

// The criteria a document declares: bullets beginning with a bold "CA-<digits>", continued by
// lines indented with a space. Never fails.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> declared_here(std::string_view document);

// The specification identifier a listed path declares, or empty when it is not one.
[[nodiscard]] std::string identifier_of(std::string_view listed);

}  // namespace mq::publication::projection
