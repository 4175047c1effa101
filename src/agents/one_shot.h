// One-shot prompt formalizing: an agent's program run once, without a terminal, on a prompt file,
// to rewrite a rough task description. At most one run at a time (the Formalizing slot).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/profile.h"
#include "lib/formalizing.h"
#include "util/core_error.h"

namespace mq::agents::one_shot {

using Path = std::filesystem::path;

inline constexpr std::size_t max_prompt_chars = 32'000;
inline constexpr std::size_t max_answer_chars = 32'000;
inline constexpr std::uint64_t max_answer_bytes = 1'048'576;
inline constexpr std::chrono::seconds default_time_limit{300};
inline constexpr std::size_t tail_chars = 2'000;
inline constexpr std::string_view prompt_lead = "Follow the instructions in this file: ";

// What the prompt file says besides the prompt; a blank value is dropped, a kept one is untrimmed.
struct Context {
  std::optional<std::string> project;
  std::optional<std::string> title;
  [[nodiscard]] static Context make(std::optional<std::string> project, std::optional<std::string> title);
};

// The guard of one run: holds the slot of the Formalizing state and empties it when dropped,
// however the run ended.
class Attempt {
 public:
  // formalizeBusy when a run is in flight.
  [[nodiscard]] static std::expected<Attempt, CoreError> begin(Formalizing& state);
  Attempt(Attempt&& other) noexcept;
  Attempt& operator=(Attempt&&) = delete;
  Attempt(const Attempt&) = delete;
  ~Attempt();
  [[nodiscard]] const std::atomic<bool>& cancel() const { return *m_cancel; }

 private:
  Attempt(Formalizing& state, std::shared_ptr<std::atomic<bool>> cancel) : m_state(&state), m_cancel(std::move(cancel)) {}
  Formalizing* m_state;
  std::shared_ptr<std::atomic<bool>> m_cancel;
};

// The text of `prompt.md`: the fixed instructions, the CONTEXT lines when there are any, the text
// between its two marker lines.
[[nodiscard]] std::string compose(std::string_view text, const Context& context);

// Each argument with every "{answer}" replaced by `answer_path`, then every "{prompt}" by
// `prompt_value`.
[[nodiscard]] std::vector<std::string> substitute(const std::vector<std::string>& args, std::string_view prompt_value,
                                                  std::string_view answer_path);

// The last 2000 characters of a file's text, invalid UTF-8 replaced; empty when unreadable.
[[nodiscard]] std::string tail_of(const Path& file);

// The trimmed answer of `answer_file`, or formalizeNoAnswer / formalizeAnswerTooLong / ioError.
[[nodiscard]] std::expected<std::string, CoreError> read_answer(const Path& answer_file, const Path& error_file);

// The checks a run repeats on its own inputs: formalizeEmpty, formalizeTooLong, oneShotUndeclared,
// and the profile's one-shot check (profileInvalid).
[[nodiscard]] std::expected<void, CoreError> check_text(std::string_view text);
[[nodiscard]] std::expected<void, CoreError> check_profile(const profile::AgentProfile& profile);

// The run: a fresh attempt folder under `attempts` (left-over folders there removed first), the
// agent started in its own process group with the prompt file, waited for with `cancel` polled,
// its whole group killed on a stop or when `time_limit` passes; the answer from `answer.md` when
// the arguments name it, else from the agent's standard output. The attempt folder is removed
// whatever the outcome. Blocks the calling thread for the run; any thread.
[[nodiscard]] std::expected<std::string, CoreError> formalize(const profile::AgentProfile& profile,
                                                              std::string_view text, const Context& context,
                                                              const Path& attempts, const std::atomic<bool>& cancel,
                                                              std::chrono::milliseconds time_limit);

}  // namespace mq::agents::one_shot
