// The process-wide cache of governance models, one per governance root, kept until the root's
// model files change (a fingerprint of their names, sizes and times) or someone invalidates it.
#pragma once

#include "governance/model/model.h"
#include "util/core_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace mq::governance {

using ModelResult = std::expected<std::optional<model::GovernanceModel>, CoreError>;

struct Entry {
  // Absent when none of the model files could be read.
  std::optional<std::uint64_t> fingerprint;
  // Absent: the engine said the root is not governed.
  std::optional<model::GovernanceModel> model;
};

// The key a root is cached under: its components, so "a//b/", "a/./b" and "a/b" are one root;
// ".." and links are not resolved, so two spellings of one folder are two roots.
[[nodiscard]] std::string root_key(const std::filesystem::path& root);
// Two roots compared as cache keys.
[[nodiscard]] bool same_root(const std::filesystem::path& a, const std::filesystem::path& b);

// The fingerprint of the root's model files: `project-model.yaml`, then everything below `model`
// and `features`, in byte order of names, depth first, following links (a folder already on the
// current path is not entered again). Each file adds its path relative to the root, its size and
// its modification time; contents are not read. None when no file could be read.
[[nodiscard]] std::optional<std::uint64_t> fingerprint(const std::filesystem::path& root);

class Cache {
 public:
  using Source = std::function<ModelResult(const std::filesystem::path& root)>;

  // Models come from `governance::engine::model`.
  Cache();
  // Models come from `source` (tests).
  explicit Cache(Source source);

  // The root's model from the cache while its fingerprint is unchanged, else from the engine,
  // run without the lock; an error is returned and nothing stored. Any thread; blocks while the
  // engine runs.
  [[nodiscard]] ModelResult model(const std::filesystem::path& root);
  // Forgets the root's entry. Any thread; never fails.
  void invalidate(const std::filesystem::path& root);

 private:
  const Source m_source;
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::map<std::string, Entry> m_entries;
};

}  // namespace mq::governance
