// `runs.json`: the chain-runner runs noted across executions, so that a restarted window still
// lists them (as ended) and their records stay reachable. Callers serialize (the registry writes
// only under its table lock).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "runs/registry.h"
#include "util/core_error.h"
#include "util/json_read.h"

namespace mq::runs::persisted {

using PersistedRun = registry::RunState;

struct Persisted {
  // The highest ordinal ever noted; it never decreases.
  std::uint64_t next = 0;
  std::vector<PersistedRun> runs;
  friend bool operator==(const Persisted&, const Persisted&) = default;
};

// `next` and `runs` may be missing; a run needs ordinal, threadId, kind, root and startedAt;
// `exitCode` missing or null reads as running; unknown keys are ignored.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Persisted& out);

// The file's bytes: pretty, keys in order, no final newline.
[[nodiscard]] std::string to_text(const Persisted& document);

// The document of the file; an unreadable file is empty silently, an unparsable one is empty and
// warned about ("[runs] {} is unreadable, starting fresh: {}").
[[nodiscard]] Persisted load_raw_in(const std::filesystem::path& path);
// Written through a temporary ".runs.<pid>.<counter>.tmp" beside it (util::fs::temp_name) and
// renamed over it. Failure: ioError.
[[nodiscard]] std::expected<void, CoreError> save(const std::filesystem::path& path, const Persisted& document);
// Replaces or adds the run (sorted by ordinal) and raises `next` to it; failures are warned.
void note_in(const std::filesystem::path& path, const PersistedRun& run);
// Removes the runs of that ordinal, `next` unchanged; writes only when something went.
void forget_in(const std::filesystem::path& path, std::uint64_t ordinal);

}  // namespace mq::runs::persisted
