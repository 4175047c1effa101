// Preparing a child's environment, locating its program and starting it with posix_spawn.
#include "util/process_spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns a Command into a running child: spawn checks the working folder, builds the environment,
// finds the program, opens the pipes and hands everything to posix_spawn. The environment must
// come before the program search, because the search uses the PATH the child will see, not this
// process's. A failed step returns a SpawnError at once; the descriptors and spawn objects belong
// to local owners, so early returns need no cleanup code. On success only this process's pipe ends
// leave in Spawned, while the child's ends close here, without which the readers would never see
// end of file.
extern char** environ;

namespace mq::util::process::detail {
namespace {

// Used by execvp when PATH is unset.
constexpr std::string_view default_search_path = "/bin:/usr/bin";

// Without a '=' find gives npos, which min cuts to the full length: "PATH=/bin" gives "PATH", and
// "PATH" gives itself.
std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, std::min(entry.find('='), entry.size()));
}

SpawnError spawn_error(SpawnFailure kind, int error_number) {
  return SpawnError{.kind = kind, .io = IoError::from_os(error_number)};
}

// Maps the result of posix_spawn. ENOTDIR means that a path runs through something that is not a
// folder, so there is no such program either.
SpawnFailure classify_exec_error(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return SpawnFailure::not_found;
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
      return SpawnFailure::not_executable;
    default:
      return SpawnFailure::other;
  }
}

// posix_spawn's own chdir failure would read as a missing program, so the folder is checked
// first; a folder removed between this check and the spawn still fails, just less clearly.
std::expected<void, SpawnError> check_working_folder(const Command& command) {
  if (!command.working_folder) {
    return {};
  }
  struct stat info {};
  // stat follows symbolic links, so a link to a folder is accepted.
  if (::stat(command.working_folder->c_str(), &info) != 0) {
    return std::unexpected(spawn_error(SpawnFailure::bad_working_folder, errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(spawn_error(SpawnFailure::bad_working_folder, ENOTDIR));
  }
  return {};
}

// Frees posix_spawn's attribute and file-action objects on every path.
class SpawnSetup {
 public:
  // Each init is recorded separately, because only an initialised object may be destroyed; if one
  // of the two fails, the destructor still frees the other.
  SpawnSetup() {
    m_actions_ready = ::posix_spawn_file_actions_init(&m_actions) == 0;
    m_attributes_ready = ::posix_spawnattr_init(&m_attributes) == 0;
  }
  ~SpawnSetup() {
    if (m_actions_ready) {
      ::posix_spawn_file_actions_destroy(&m_actions);
    }
    if (m_attributes_ready) {
      ::posix_spawnattr_destroy(&m_attributes);
    }
  }
  // A copy would make two destructors free the same objects.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  [[nodiscard]] bool ready() const { return m_actions_ready && m_attributes_ready; }
  posix_spawn_file_actions_t* actions() { return &m_actions; }
  posix_spawnattr_t* attributes() { return &m_attributes; }

 private:
  posix_spawn_file_actions_t m_actions{};
  posix_spawnattr_t m_attributes{};
  bool m_actions_ready = false;
  bool m_attributes_ready = false;
};

// Every call returns 0 or an error number; the first error wins.
int first_error(std::initializer_list<int> results) {
  // The calls have all run before the list gets here, so an early failure does not skip later
  // ones; {0, 22, 12} gives 22.
  for (const int result : results) {
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

int configure(SpawnSetup& setup, const Command& command, int stdin_fd, int out_fd, int err_fd) {
  sigset_t all_signals;
  sigfillset(&all_signals);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  // A process group of its own lets a stop reach grandchildren too (sh -c, git's helpers), which
  // would otherwise keep the pipes open. Signals this process ignores (SIGPIPE) would stay
  // ignored across exec, so every disposition goes back to the default.
  const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  // Group 0 makes the child's own pid its group number, so a signal to -pid reaches the whole
  // group. The empty mask keeps signals blocked in the calling thread from staying blocked in the
  // child.
  int result = first_error({
      ::posix_spawnattr_setflags(setup.attributes(), flags),
      ::posix_spawnattr_setpgroup(setup.attributes(), 0),
      ::posix_spawnattr_setsigdefault(setup.attributes(), &all_signals),
      ::posix_spawnattr_setsigmask(setup.attributes(), &no_signals),
      // dup2 clears close-on-exec on the copies, even when source and target are the same.
      ::posix_spawn_file_actions_adddup2(setup.actions(), stdin_fd, STDIN_FILENO),
      ::posix_spawn_file_actions_adddup2(setup.actions(), out_fd, STDOUT_FILENO),
      ::posix_spawn_file_actions_adddup2(setup.actions(), err_fd, STDERR_FILENO),
  });
  // As a file action the folder change happens in the child alone. It precedes exec, so a relative
  // program path containing '/' is resolved from the new folder.
  if (result == 0 && command.working_folder) {
    result = ::posix_spawn_file_actions_addchdir_np(setup.actions(),
                                                    command.working_folder->c_str());
  }
  return result;
}

// The pointers lead into `texts`, which must outlive them unchanged. The closing nullptr marks the
// end of the array for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string_view search_path_of(const std::vector<std::string>& environment) {
  for (const auto& entry : environment) {
    if (entry_name(entry) == "PATH") {
      // Skips the five characters of "PATH=". The view points into `environment`. An empty value
      // is returned as it is, not replaced by the default, and locate_program reads it as the
      // current folder.
      return std::string_view(entry).substr(5);
    }
  }
  return default_search_path;
}

std::vector<std::string> child_environment(const Command& command) {
  const auto is_replaced = [&](std::string_view name) {
    return std::ranges::find(command.env_remove, name) != command.env_remove.end() ||
           std::ranges::any_of(command.env_set,
                               [&](const auto& pair) { return pair.first == name; });
  };
  std::vector<std::string> environment;
  // environ itself can be null, for example after clearenv.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!is_replaced(entry_name(*entry))) {
      environment.emplace_back(*entry);
    }
  }
  for (const auto& [name, value] : command.env_set) {
    // A later addition of the same name wins.
    std::erase_if(environment, [&](const std::string& entry) { return entry_name(entry) == name; });
    environment.push_back(name + "=" + value);
  }
  return environment;
}

std::expected<std::string, SpawnError> locate_program(const std::string& program,
                                                      std::string_view search_path) {
  // Joined to a folder, an empty name would give "/bin/", which exists, and the error would
  // wrongly become not_executable.
  if (program.empty()) {
    return std::unexpected(spawn_error(SpawnFailure::not_found, ENOENT));
  }
  // Not checked here: posix_spawn fails on a bad path and classify_exec_error names the reason.
  if (program.find('/') != std::string::npos) {
    return program;
  }
  // An unusable match does not end the search, since a later folder may hold a usable one; it only
  // changes the final error. For "ls", the path "/a::/b" tries "/a/ls", "ls" and "/b/ls".
  bool found_unusable = false;
  while (true) {
    const std::size_t colon = search_path.find(':');
    const std::string_view folder = search_path.substr(0, colon);
    std::string candidate = folder.empty() ? program : std::string(folder) + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0) {
      // Folders usually carry execute permission too, so access alone would accept them.
      if (S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
      found_unusable = true;
    }
    if (colon == std::string_view::npos) {
      break;
    }
    search_path.remove_prefix(colon + 1);
  }
  if (found_unusable) {
    return std::unexpected(spawn_error(SpawnFailure::not_executable, EACCES));
  }
  return std::unexpected(spawn_error(SpawnFailure::not_found, ENOENT));
}

std::expected<Spawned, SpawnError> spawn(const Command& command) {
  const auto fail_other = [](const IoError& io) {
    return std::unexpected(SpawnError{.kind = SpawnFailure::other, .io = io});
  };
  if (auto checked = check_working_folder(command); !checked) {
    return std::unexpected(checked.error());
  }
  std::vector<std::string> environment = child_environment(command);
  auto path = locate_program(command.program, search_path_of(environment));
  if (!path) {
    return std::unexpected(path.error());
  }

  Spawned spawned;
  UniqueFd stdin_child;
  if (command.stdin_bytes) {
    auto input = make_pipe();
    if (!input) {
      return fail_other(input.error());
    }
    // Only this process's end is nonblocking, so feeding input cannot stall the caller; the
    // child's end stays an ordinary blocking one.
    if (auto nonblocking = set_nonblocking(input->write.get()); !nonblocking) {
      return fail_other(nonblocking.error());
    }
    stdin_child = std::move(input->read);
    spawned.stdin_write = std::move(input->write);
  } else {
    auto null_input = open_fd("/dev/null", O_RDONLY);
    if (!null_input) {
      return fail_other(null_input.error());
    }
    stdin_child = std::move(*null_input);
  }
  auto out = make_pipe();
  // When the first pipe fails its error is passed on as the second's, so one check covers both.
  auto err = out ? make_pipe() : std::expected<Pipe, IoError>(std::unexpected(out.error()));
  if (!err) {
    return fail_other(err.error());
  }

  SpawnSetup setup;
  if (!setup.ready()) {
    return std::unexpected(spawn_error(SpawnFailure::other, ENOMEM));
  }
  if (const int result =
          configure(setup, command, stdin_child.get(), out->write.get(), err->write.get());
      result != 0) {
    return std::unexpected(spawn_error(SpawnFailure::other, result));
  }

  std::vector<std::string> argument_texts;
  argument_texts.reserve(command.args.size() + 1);
  // argv[0] is the name as given, while the file executed is the located `path`.
  argument_texts.push_back(command.program);
  argument_texts.insert(argument_texts.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv = pointers_to(argument_texts);
  std::vector<char*> envp = pointers_to(environment);

  // glibc's posix_spawn reports a failed exec as its own result, so no error pipe is needed.
  const int result = ::posix_spawn(&spawned.pid, path->c_str(), setup.actions(),
                                   setup.attributes(), argv.data(), envp.data());
  // posix_spawn returns the error number itself, so errno is not read.
  if (result != 0) {
    return std::unexpected(spawn_error(classify_exec_error(result), result));
  }
  spawned.out_read = std::move(out->read);
  spawned.err_read = std::move(err->read);
  return spawned;
}

}  // namespace mq::util::process::detail
