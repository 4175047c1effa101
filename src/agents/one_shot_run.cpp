// One-shot formalizing: the attempt folder, the agent's start in a group of its own, the wait.
#include "agents/one_shot.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "launch/launch.h"
#include "util/fs.h"
#include "util/process_groups.h"
#include "util/process_spawn.h"
#include "util/result.h"
#include "util/uuid.h"

namespace mq::agents::one_shot {
namespace {

using std::chrono::milliseconds;
// Runs an agent program once and turns its output into an answer or an error. formalize checks its
// inputs, clears old folders, writes the prompt and empty output files into a new folder, then
// passes the command to start and the process id to wait. The way the process ended selects the
// error, or lets read_answer read the chosen file. The folder's guard lives until formalize
// returns, so error texts are taken from the files before they vanish. The process group is
// registered after the start and reported once its leader is reaped.
constexpr milliseconds poll_every{100};

// Removed when the run ends, whatever the outcome; a folder that resists is tried again a few
// times (an agent's leftover may still be closing files in it) and then left for the next run.
class AttemptFolder {
 public:
  explicit AttemptFolder(Path path) : m_path(std::move(path)) {}
  // A copy would delete the folder while the first owner still uses it.
  AttemptFolder(const AttemptFolder&) = delete;
  AttemptFolder& operator=(const AttemptFolder&) = delete;
  ~AttemptFolder() {
    // Ten tries with 50 ms pauses, so a folder that cannot be removed holds the caller for about
    // half a second besides the removal work itself.
    for (int attempt = 0; attempt < 10; ++attempt) {
      // The error_code overloads keep a failed removal from throwing out of the destructor.
      std::error_code error;
      std::filesystem::remove_all(m_path, error);
      if (!error || !std::filesystem::exists(m_path, error)) return;
      std::this_thread::sleep_for(milliseconds(50));
    }
  }
  [[nodiscard]] const Path& path() const { return m_path; }

 private:
  Path m_path;
};

// Folders left by a run that never ended (a crash); plain files stay. Failures are ignored.
void clear_leftovers(const Path& attempts) {
  std::error_code error;
  std::filesystem::directory_iterator entries(attempts, error);
  // Also the normal way out on a first run, when `attempts` does not exist yet.
  if (error) return;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return;
    std::error_code ignored;
    // Each folder here counts as a leftover, so two runs must not share `attempts` at the same
    // time: the later one would delete the folder of the earlier. Nothing in formalize takes the
    // slot; that is left to the caller's Attempt.
    if (entries->is_directory(ignored)) std::filesystem::remove_all(entries->path(), ignored);
  }
}

// Changes a file error into a CoreError, the error type formalize returns.
std::expected<void, CoreError> io(const std::expected<void, util::IoError>& done) {
  if (!done) return std::unexpected(util::to_core_error(done.error()));
  return {};
}

struct Started {
  pid_t pid = -1;
};

// The agent as the leader of a new process group, so that a stop reaches whatever it started.
// Failure: the system's text for why it could not be started.
std::expected<Started, std::string> start(const launch::Program& program, const std::vector<std::string>& args,
                                          const Path& folder, const Path& out, const Path& err,
                                          const std::optional<std::map<std::string, std::string>>& env) {
  util::process::Command command;
  if (env) {
    for (const auto& [name, value] : *env) command.env_set.emplace_back(name, value);
  }
  const std::vector<std::string> environment = util::process::detail::child_environment(command);
  std::vector<char*> envp;
  // The pointers refer to the strings in `environment`, which must stay alive and unchanged until
  // the spawn call. The cast only meets the C signature.
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<std::string> words{program.program};
  words.insert(words.end(), program.leading_args.begin(), program.leading_args.end());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Taken only after the last insert, because a growing vector moves its strings and would leave
  // these pointers dangling.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Standard input reads as end of file at once, so an agent that asks for input does not wait for
  // a person.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // There is no O_CREAT here or for standard error, so both files must exist before the start;
  // formalize writes them empty first.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_TRUNC, 0);
  // File actions run in the order they were added, so the two output paths are opened before the
  // folder changes.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask would otherwise carry over from this process into the
  // agent.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Zero makes the child's own process id its group id, which is why kill_and_reap can address the
  // group as -pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (failed != 0) return std::unexpected(util::IoError::from_os(failed).description());
  util::process_groups::add(pid);
  return Started{pid};
}

enum class Ended { exited, stopped, timed_out };
// `status` is the raw waitpid status and has meaning only when `how` is exited.
struct Waited {
  Ended how = Ended::exited;
  int status = 0;
};

// Kills first, since the waitpid that follows blocks until the leader is dead. Only the leader is
// reaped here; processes it started are not children of this one.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  util::process_groups::leader_reaped(pid);
}

std::expected<Waited, CoreError> wait(pid_t pid, const std::atomic<bool>& cancel, milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  for (;;) {
    int status = 0;
    // Asked before the flag and the deadline, so an agent that has already finished counts as
    // exited even if a stop or the time limit came meanwhile. A result of 0 means it is still
    // running.
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) {
      util::process_groups::leader_reaped(pid);
      return Waited{Ended::exited, status};
    }
    if (reaped < 0 && errno != EINTR) {
      // Saved first, because the kill and the second waitpid may overwrite errno.
      const int error = errno;
      kill_and_reap(pid);
      return std::unexpected(CoreError::from_io(error));
    }
    if (cancel.load()) {
      kill_and_reap(pid);
      return Waited{Ended::stopped};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill_and_reap(pid);
      return Waited{Ended::timed_out};
    }
    // The last sleep is cut to the time left: a limit of 250 ms gives sleeps of about 100, 100 and
    // 50 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll_every, deadline - now));
  }
}

bool names_answer(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg.find("{answer}") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, CoreError> formalize(const profile::AgentProfile& profile, std::string_view text,
                                                const Context& context, const Path& attempts,
                                                const std::atomic<bool>& cancel, milliseconds time_limit) {
  MQ_TRY(check_text(text));
  MQ_TRY(check_profile(profile));
  clear_leftovers(attempts);
  const Path folder_path = attempts / util::uuid::new_v4();
  MQ_TRY(io(util::fs::create_folders(folder_path)));
  // Created only once the folder exists; from here on each return removes it.
  const AttemptFolder folder(folder_path);
  const Path prompt = folder.path() / "prompt.md";
  const Path answer = folder.path() / "answer.md";
  const Path out = folder.path() / "stdout.txt";
  const Path err = folder.path() / "stderr.txt";
  MQ_TRY(io(util::fs::write_file(prompt, compose(text, context))));
  const std::vector<std::string>& declared = profile.one_shot->args;
  // Decided on the declared arguments before substitution, since the placeholder is gone
  // afterwards.
  const Path& answer_file = names_answer(declared) ? answer : out;
  // The profile's ordinary arguments come first and are passed as they are; placeholders are
  // replaced only in the one-shot arguments.
  std::vector<std::string> args = profile.args;
  const auto substituted = substitute(declared, std::string(prompt_lead) + prompt.string(), answer.string());
  args.insert(args.end(), substituted.begin(), substituted.end());
  MQ_TRY(io(util::fs::write_file(out, "")));
  MQ_TRY(io(util::fs::write_file(err, "")));
  auto started = start(launch::resolve(profile.command), args, folder.path(), out, err, profile.env);
  if (!started) return std::unexpected(CoreError::formalize_not_started(started.error()));
  MQ_ASSIGN_OR_RETURN(const Waited waited, wait(started->pid, cancel, time_limit));
  switch (waited.how) {
    case Ended::stopped:
      return std::unexpected(CoreError::formalize_stopped());
    case Ended::timed_out:
      // Whole seconds, rounded down: a limit of 1500 ms is reported as 1.
      return std::unexpected(CoreError::formalize_timed_out(
          static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(time_limit).count()),
          tail_of(err)));
    case Ended::exited:
      break;
  }
  // An agent ended by a signal has no exit code, so none is reported.
  if (!WIFEXITED(waited.status)) return std::unexpected(CoreError::formalize_failed(std::nullopt, tail_of(err)));
  if (WEXITSTATUS(waited.status) != 0) {
    return std::unexpected(CoreError::formalize_failed(WEXITSTATUS(waited.status), tail_of(err)));
  }
  return read_answer(answer_file, err);
}

}  // namespace mq::agents::one_shot
