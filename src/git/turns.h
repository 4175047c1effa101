// Write turns: one lock per folder path, so that two writes on one folder never interleave.
//
// Lock order: the table's own lock is released before a turn is waited for, and no operation
// takes two turns, so turns cannot deadlock among themselves. Work run under a turn must not ask
// for the same turn again: it calls the held variants of the writes, which take a `Held`.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

namespace mq::git::write {

using Turn = std::mutex;

// The turn of a folder, created on first use and kept for the life of the process. The key
// compares component by component: "a//b/", "a/./b" and "a/b" share one turn; a link or a relative
// spelling of the same folder does not. Any thread.
[[nodiscard]] std::shared_ptr<Turn> turn_for(const std::filesystem::path& path);

// Proof that the caller holds the turn of `root`, handed to work run by `holding`; the held
// variants of the writes take it instead of a bare root.
class Held {
 public:
  [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
  // The proof for a folder that the holder made under this turn and nobody else knows yet (a
  // fresh worktree of the root): its writes run under this turn and take none of their own.
  [[nodiscard]] Held made_under(std::filesystem::path folder) const { return Held(std::move(folder)); }

 private:
  explicit Held(std::filesystem::path root) : m_root(std::move(root)) {}
  std::filesystem::path m_root;

  template <typename Work>
  friend auto holding(const std::filesystem::path& root, Work&& work);
};

// Takes the turn of `root`, runs `work(held)`, and releases the turn however the work ends.
// Blocks while another write holds the turn.
template <typename Work>
auto holding(const std::filesystem::path& root, Work&& work) {
  const std::shared_ptr<Turn> turn = turn_for(root);
  std::lock_guard lock(*turn);
  const Held held(root);
  return std::forward<Work>(work)(held);
}

}  // namespace mq::git::write
