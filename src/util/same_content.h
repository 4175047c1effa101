// Recognising a record that a folder of kept copies already holds, so that keeping it again after
// an interruption adds no second copy.
#pragma once

#include "util/copy_tree.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace mq::util::fs {

// Whether `copy` holds what keep_copy of `from` holds: the same kind of entry at every name, the
// same bytes in every file, the same target in every link, the same names in every folder, what a
// copy leaves out for holding nothing (named pipes, sockets, devices) aside. Links are never
// followed. Anything that cannot be read, or lies deeper than a copy goes, counts as different.
[[nodiscard]] bool same_content(const std::filesystem::path& from, const std::filesystem::path& copy);

// The kept copy in `folder` (an entry under its final name) that holds the same as `from`, if any.
[[nodiscard]] std::optional<std::filesystem::path> kept_copy_of(const std::filesystem::path& from,
                                                                const std::filesystem::path& folder);

// keep_copy, unless `folder` already holds a kept copy of the same content: then nothing is written
// and the result names that copy, with `earlier` set.
[[nodiscard]] std::expected<KeptCopy, IoError> keep_copy_once(const std::filesystem::path& from,
                                                              const std::filesystem::path& folder,
                                                              const std::string& name);

}  // namespace mq::util::fs
