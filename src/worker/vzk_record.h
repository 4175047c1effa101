// Where the chain runner keeps its record of a run in the folder it worked in (`.vzk/`), and the
// reading of one of its JSON files. The run dossier (runs) and the delivery of a finished lease
// (here) both read them; they keep the runs names the system knows them by.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace mq::runs {

// The record folder of `root`: the greatest name (byte by byte) among `.vzk/runs/*` holding a
// `state.json` file, else `.vzk/run/` when it is a folder, else none.
[[nodiscard]] std::optional<std::filesystem::path> vzk_record(const std::filesystem::path& root);

}  // namespace mq::runs

namespace mq::runs::dossier {

// The whole file as one JSON value; none on any failure.
[[nodiscard]] std::optional<nlohmann::json> read_json(const std::filesystem::path& file);

}  // namespace mq::runs::dossier
