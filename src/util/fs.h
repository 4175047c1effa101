// File helpers: reading whole files, atomic replace through a hidden temporary, line appends.
#pragma once

#include "util/fs_error.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace mq::util::fs {

// The whole content of a file. Failure: the errno of open or read (EISDIR for a folder).
// Any thread may call.
[[nodiscard]] std::expected<std::string, IoError> read_file(const std::filesystem::path& path);

// The rest of an open file's content, from its current position to its end. Failure: the errno
// of read.
[[nodiscard]] std::expected<std::string, IoError> read_all(int fd);

// A fresh temporary file name: "." + stem + "." + process id + "." + counter + suffix, for
// example ".state.json.4711.0.tmp". The counter is one process-wide number taken atomically on
// each call (starting at 0), so two writers in one process never share a name. Thread-safe.
[[nodiscard]] std::string temp_name(std::string_view stem, std::string_view suffix = ".tmp");

struct ReplaceOptions {
  // Stem of the temporary's name; the target's file name when absent (some records name their
  // temporaries after the record id instead).
  std::optional<std::string> temp_stem;
  std::string temp_suffix = ".tmp";
  // Permission bits of the new file. When absent: the target's current bits when it exists and
  // `keep_target_mode` is set, else 0666 less the process's umask.
  std::optional<mode_t> mode;
  bool keep_target_mode = true;
  // Flush the temporary to stable storage before the rename, so that a crash leaves either the
  // old or the new content, never an empty file.
  bool flush = true;
};

// Replaces `target` with `bytes`: writes them to a temporary beside it (see temp_name), then
// renames it over the target, so readers see the old or the new content and never a mix.
// The target's folder must exist. Failure: the errno of the failed step; the temporary is removed
// whatever failed and the target is left as it was. Any thread may call; concurrent replaces of
// one target end with one writer's complete content. The first replace of a target in a process
// also removes that target's temporaries left by writers that no longer run (killed part-way).
[[nodiscard]] std::expected<void, IoError> replace_file(const std::filesystem::path& target,
                                                        std::string_view bytes,
                                                        const ReplaceOptions& options = {});

// Writes `bytes` over `path` in place (created with 0666 less the umask, else truncated), for
// the few files that are not replaced atomically. A failure part-way leaves a partial file.
// Failure: the errno of open or write.
[[nodiscard]] std::expected<void, IoError> write_file(const std::filesystem::path& path,
                                                      std::string_view bytes);

// True when the open file has bytes and its last one is not a line feed: an append cut short
// (a kill, a full disk) left a partial line there. The descriptor must be readable; false when
// the file cannot be examined.
[[nodiscard]] bool ends_mid_line(int fd);

// Appends `line` and a line feed to `path` (created with 0666 less the umask when missing) with
// a single write to a descriptor opened with O_APPEND, so lines of concurrent appenders (threads
// or processes) never interleave. When the file ends mid-line, a line feed goes first, so the
// new line is not glued to the partial one; the look at the end and the write happen under an
// exclusive flock, so a line another appender is still writing is not taken for a partial one.
// `line` should not itself contain a line feed.
// Failure: the errno of open or write (a short write is completed, which only a full disk
// interrupts).
[[nodiscard]] std::expected<void, IoError> append_line(const std::filesystem::path& path,
                                                       std::string_view line);

// Creates `folder` and its missing parents (mode 0777 less the umask). An existing folder is
// fine. Failure: the errno of the step that failed (EEXIST when a non-folder is in the way).
[[nodiscard]] std::expected<void, IoError> create_folders(const std::filesystem::path& folder);

}  // namespace mq::util::fs
