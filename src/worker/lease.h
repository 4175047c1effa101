// Lease files: the lease a work source holds for a place, on disk in `<application home>/work`,
// keyed by the place's path; the per-process instance id written into them; the worker id that
// names this installation to the coordination server; the FNV-1a digest used for keys.
//
// No lock guards the files; any thread may call.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/core_error.h"
#include "util/json_read.h"

namespace mq::worker::lease {

struct SpecRef {
  std::string repository;
  std::string commit;
  std::string path;
  friend bool operator==(const SpecRef&, const SpecRef&) = default;
};

struct LeaseFile {
  std::string lease_id;
  std::string task_id;
  std::string run_id;
  std::string owner_instance;
  std::string taken_at;
  std::string heartbeat;
  std::string delivery_key;
  std::string base;
  std::string worktree;
  std::string repo;  // empty when the file has none
  std::optional<std::string> expires_at;
  std::optional<std::string> spec_hash;
  std::optional<SpecRef> spec_ref;
  friend bool operator==(const LeaseFile&, const LeaseFile&) = default;
};

[[nodiscard]] util::json::Status read_json(util::json::Node node, SpecRef& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, LeaseFile& out);
// Pretty, keys in order, optional keys left out when absent, no final newline.
[[nodiscard]] std::string to_text(const LeaseFile& lease);

// FNV-1a 64-bit, as 16 lower-case hexadecimal digits.
[[nodiscard]] std::string digest(std::string_view bytes);

// The path resolved as far as it exists (links, "." and ".." resolved; the missing rest kept as
// written), as text, lower-cased. Resolving the existing part keeps the key of a place the same
// before and after its last folders are made.
[[nodiscard]] std::string key_text(const std::filesystem::path& path);
[[nodiscard]] std::string key_for(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path path_for(const std::filesystem::path& folder, const std::filesystem::path& path);

// None when there is no file. ioError: unreadable, or "the lease at {} cannot be read, so it is not
// safe to claim: {}".
[[nodiscard]] std::expected<std::optional<LeaseFile>, CoreError> read(const std::filesystem::path& folder,
                                                                      const std::filesystem::path& path);
// Replaced whole, so that a crash never leaves half a lease that would block the place.
[[nodiscard]] std::expected<void, CoreError> write(const std::filesystem::path& folder, const std::filesystem::path& path,
                                                   const LeaseFile& lease);
// A missing file counts as removed.
[[nodiscard]] std::expected<void, CoreError> remove(const std::filesystem::path& folder, const std::filesystem::path& path);

// How long a lease of another process may go without a heartbeat before a claim takes it over.
[[nodiscard]] std::chrono::seconds& stale_after();
// A lease left by a process that is gone: another instance's, its heartbeat older than
// stale_after(). A heartbeat that does not read as a time keeps the lease in flight.
[[nodiscard]] bool stale(const LeaseFile& held);
// Warns "[worker] a stale lease of '{task}' (last heartbeat {heartbeat}) was taken over"; both come
// from the lease file, so they are escaped for the log.
void warn_taken_over(const LeaseFile& held);

// Made once per process, on first use (a version 4 UUID).
[[nodiscard]] const std::string& instance_id();

}  // namespace mq::worker::lease

namespace mq::worker::identity {

// "morvaquentis-" and the digest of the folder's key text.
[[nodiscard]] std::string worker_id(const std::filesystem::path& folder);

}  // namespace mq::worker::identity
