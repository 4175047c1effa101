// The thread records of a folder, read through the record catalog and put in list order.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::threads::catalog {

// Why a readable record cannot stand under the file name `file_id`: it names another id.
[[nodiscard]] std::optional<std::string> misnamed(const model::Thread& thread, std::string_view file_id);

// Every readable record of `dir` (a missing folder holds none) sorted by `createdAt`, then `id`,
// both byte by byte, records equal in both keeping the order they were read in; and the files
// that could not be read, as the record catalog lists them; a record whose id is not its file
// name counts as one of those. Fails with ioError only when an
// existing folder cannot be listed. Any thread; takes no lock.
[[nodiscard]] std::expected<mq::catalog::Loaded<model::Thread>, CoreError> load_all(
    const std::filesystem::path& dir);

}  // namespace mq::threads::catalog
