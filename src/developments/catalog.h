// The developments catalog: one record file per development in `<engine home>/developments`.
// Keeps no state and takes no lock; any thread may call. Every write is an atomic rename, so a
// reader sees a whole old or a whole new record.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "catalog/catalog.h"
#include "developments/model.h"
#include "util/core_error.h"

namespace mq::developments::catalog {

// The readable records, oldest first, and the files that could not be used.
using Catalog = mq::catalog::Loaded<model::Development>;

// The record of `<dir>/<id>.json`; none when the file is missing, is not UTF-8 text, does not
// parse, or the id cannot name a file. Nothing is logged; the id inside is not compared.
[[nodiscard]] std::optional<model::Development> read(const std::filesystem::path& dir, std::string_view id);

// Every readable record of `dir`, sorted by `createdAt`, then `id` (byte order, stable), and the
// unreadable files sorted by name. A missing folder is an empty catalog; only a folder that
// exists and cannot be listed fails (ioError).
[[nodiscard]] std::expected<Catalog, CoreError> load_all(const std::filesystem::path& dir);

}  // namespace mq::developments::catalog
