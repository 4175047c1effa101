// `runs.json`: the chain-runner runs noted across executions, so that a restarted window still
// lists them (as ended) and their records stay reachable. Callers serialize (the registry writes
// only under its table lock).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runs/registry.h"
#include "util/core_error.h"
#include "util/json_read.h"

namespace mq::runs::persisted {

using PersistedRun = registry::RunState;

// Keys of other versions, written back after the known ones.
using Kept = std::map<std::string, nlohmann::ordered_json>;

struct Persisted {
  // The highest ordinal ever noted; it never decreases.
  std::uint64_t next = 0;
  std::vector<PersistedRun> runs;
  Kept extra;                                  // of the file
  std::map<std::uint64_t, Kept> run_extra;     // of each run, by ordinal
  // The file holds something that reading left out (a run, or all of it): before it is written
  // over, it is set aside. `left_out` says which runs and why.
  bool incomplete = false;
  std::vector<std::string> left_out;
  // Why the file's `next` could not be read; then `next` counts only the runs.
  std::optional<std::string> bad_next;
  friend bool operator==(const Persisted&, const Persisted&) = default;
};

// `next` and `runs` may be missing; a run needs ordinal, threadId, kind, root and startedAt;
// `exitCode` missing or null reads as running; unknown keys are kept. No ordinal nor `next` may
// pass registry::max_ordinal. A run that cannot be read, or whose ordinal an earlier run of the
// file has, is left out ("run {n} (ordinal {o}): {why}" in `left_out`), its ordinal (when it has
// one) still counted in `next` so that it is not handed out again, and the document marked
// incomplete. A `next` that cannot be read is left out too (`bad_next`, incomplete): the runs
// alone count.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Persisted& out);

// The file's bytes: pretty, keys in order, no final newline.
[[nodiscard]] std::string to_text(const Persisted& document);

// The highest ordinal the document holds or has handed out: no new run may take it or one below.
[[nodiscard]] std::uint64_t highest_taken(const Persisted& document);

// The document of the file; a missing file is empty silently, and a leading byte order mark is
// read past. A file that exists but cannot be read as a whole (not readable, not UTF-8, not JSON,
// not such a document) is empty and incomplete, and warned about ("[runs] {} is unreadable,
// starting fresh: {}"); each run left out is warned about ("[runs] {} keeps a run that cannot be
// read, left out: {}"), and so is a `next` left out ("[runs] {} holds a next that cannot be read,
// counting on from its runs: {}").
[[nodiscard]] Persisted load_raw_in(const std::filesystem::path& path);
// Written through a temporary ".runs.<pid>.<counter>.tmp" beside it (util::fs::temp_name) and
// renamed over it. Failure: ioError.
[[nodiscard]] std::expected<void, CoreError> save(const std::filesystem::path& path, const Persisted& document);
// Replaces or adds the run (sorted by ordinal) and raises `next` to it; failures are warned. A
// file read incomplete is first kept aside (`<file>.unreadable-<UTC time>`, warned; the file stays
// in place until the new one replaces it); when it cannot be, nothing is written.
void note_in(const std::filesystem::path& path, const PersistedRun& run);
// Notes a run new to the file as note_in does, under its ordinal, or, when the file already holds
// that ordinal or counted past it (another writer, a hand edit), under the one after
// highest_taken. Answers the ordinal it took; ioError when none up to registry::max_ordinal is
// left (nothing written then).
[[nodiscard]] std::expected<std::uint64_t, CoreError> note_new_in(const std::filesystem::path& path, PersistedRun run);
// ioError: every ordinal up to registry::max_ordinal is taken.
[[nodiscard]] CoreError no_ordinal_left();
// Removes the runs of that ordinal, `next` unchanged; writes only when something went, setting an
// incomplete file aside first as note_in does.
void forget_in(const std::filesystem::path& path, std::uint64_t ordinal);

}  // namespace mq::runs::persisted
