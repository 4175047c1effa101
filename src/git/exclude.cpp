// Appending lines to a repository's ignore files, and marking the application's own folders.
#include "git/runner.h"
#include "git/text.h"
#include "git/write.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace mq::git::write {
namespace {

std::string reason_of(const std::error_code& error) { return error.message(); }

std::expected<std::filesystem::path, CoreError> exclude_file(const std::filesystem::path& root,
                                                             ExcludeScope scope) {
  if (scope == ExcludeScope::repository) return root / ".gitignore";
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      worktree::run_read(root, {"rev-parse", "--git-path", "info/exclude"},
                                         "locating the exclude file"));
  const std::filesystem::path file(std::string(text::trim(out)));
  return file.is_absolute() ? file : root / file;
}

// Whether the file's content ends in a line feed; a missing file counts as empty. A file that is
// not text is refused rather than touched.
std::expected<bool, CoreError> needs_line_feed(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !error) return false;
    return std::unexpected(git_error(fmt::format("reading {}: {}", file.string(),
                                                 std::strerror(errno))));
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::unexpected(git_error(fmt::format("reading {}: could not be read", file.string())));
  }
  if (text::decode(content) != content || content.find('\0') != std::string::npos) {
    return std::unexpected(git_error(
        fmt::format("reading {}: it is not text, so it was left as it is", file.string())));
  }
  return !content.empty() && content.back() != '\n';
}

// Appends without rewriting: what the file held stays whatever happens to this write.
std::expected<void, CoreError> append(const std::filesystem::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::unexpected(git_error(fmt::format("writing {}: {}", file.string(), std::strerror(errno))));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return std::unexpected(git_error(fmt::format("writing {}: {}", file.string(), std::strerror(saved))));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    return std::unexpected(git_error(fmt::format("writing {}: {}", file.string(), std::strerror(errno))));
  }
  return {};
}

}  // namespace

util::json::Status read_json(util::json::Node node, ExcludeScope& out) {
  std::string text;
  if (auto status = util::json::read_json(node, text); !status) return status;
  if (auto scope = exclude_scope_from(text)) {
    out = *scope;
    return {};
  }
  static constexpr std::string_view variants[] = {"local", "repository"};
  return std::unexpected(util::json::unknown_variant(node, variants));
}

std::expected<std::string, CoreError> literal_ignore_line(std::string_view path) {
  if (path.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(git_error(fmt::format(
        "'{}' holds a line break, so no ignore line can name it; nothing was written", path)));
  }
  // Git trims blanks at the end of a line unless they are escaped.
  const std::size_t kept_end = path.find_last_not_of(' ') + 1;
  std::string line = "/";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (std::string_view("\\*?[!#").find(c) != std::string_view::npos || i >= kept_end) {
      line.push_back('\\');
    }
    line.push_back(c);
  }
  return line;
}

std::expected<void, CoreError> exclude(const std::filesystem::path& root, const std::string& line,
                                       ExcludeScope scope) {
  return holding(root, [&](const Held&) -> std::expected<void, CoreError> {
    MQ_ASSIGN_OR_RETURN(const std::filesystem::path file, exclude_file(root, scope));
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
      return std::unexpected(
          git_error(fmt::format("preparing {}: {}", file.string(), reason_of(error))));
    }
    MQ_ASSIGN_OR_RETURN(const bool line_feed_first, needs_line_feed(file));
    std::string bytes = line_feed_first ? "\n" : "";
    bytes += line;
    bytes.push_back('\n');
    return append(file, bytes);
  });
}

std::expected<void, CoreError> exclude_ours(const std::filesystem::path& root) {
  // The worktree slots sit in the checkout that holds the project (for an imported project, the
  // governance repository's own); info/exclude is shared by all of a repository's worktrees, so
  // marking it from any slot keeps that checkout clean.
  //
  // The records a reset retired or is deleting stay beside ".vzk" under their own names until it
  // finishes, or until the next reset after one cut short: they are the program's too, and must
  // never show as untracked work nor be staged with it. Each is asked about by a name it gives.
  struct Ours {
    std::string line;
    std::string probe;
  };
  const std::vector<Ours> ours{
      {"/.vzk/", ".vzk/"},
      {"/.agent/", ".agent/"},
      {"/.worktrees/", ".worktrees/"},
      {fmt::format("/{}*", retired_record_prefix), fmt::format("{}0", retired_record_prefix)},
      {fmt::format("/{}*", deleted_record_prefix), fmt::format("{}0", deleted_record_prefix)},
  };
  for (const auto& [entry, stripped] : ours) {
    worktree::Command command = worktree::git(root);
    command.args.insert(command.args.end(), {"check-ignore", "-q", "--", stripped});
    auto output = util::process::run(command);
    if (!output) {
      return std::unexpected(git_error(fmt::format("could not run git (asking about {}): {}",
                                                   stripped, output.error().io.description())));
    }
    const auto code = output->termination.exit_code;
    if (code == 0) continue;
    if (code != 1) {
      return std::unexpected(git_error(fmt::format("asking whether git ignores {}: {}", stripped,
                                                   text::decode_trimmed(output->err))));
    }
    MQ_TRY(exclude(root, entry, ExcludeScope::local));
  }
  return {};
}

}  // namespace mq::git::write
