// Diffs, history and branches read from git.
#include "git/diff.h"

#include "git/runner.h"
#include "git/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace mq::git::diff {
namespace {

constexpr std::string_view unit_separator = "\x1f";

// Digits only means the value can be neither an option nor a branch name with other characters,
// nor a range. The cast is needed because isxdigit is undefined for negative char values.
bool is_commit_id(std::string_view sha) {
  return sha.size() >= 4 && sha.size() <= 40 &&
         std::ranges::all_of(sha, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// The braces become a JSON object because each element is a pair starting with a string, and
// ordered_json keeps the keys in the order written here.
nlohmann::ordered_json to_json(const Commit& commit) {
  return {{"sha", commit.sha},         {"summary", commit.summary}, {"author", commit.author},
          {"date", commit.date},       {"parents", commit.parents}, {"refs", commit.refs},
          {"body", commit.body}};
}

nlohmann::ordered_json to_json(const BranchList& branches) {
  return {{"local", branches.local}, {"remote", branches.remote}};
}

std::string bounded(std::string text) {
  if (text.size() <= diff_limit) return text;
  const std::size_t total = text.size();
  // The search covers only the first diff_limit bytes. A newline at index 10 keeps 11 bytes, and
  // no newline at all keeps none, so a line is never cut in half. The note is added on top, so the
  // result can be slightly longer than diff_limit.
  const std::size_t newline = std::string_view(text).substr(0, diff_limit).rfind('\n');
  const std::size_t kept = newline == std::string_view::npos ? 0 : newline + 1;
  text.resize(kept);
  text += fmt::format("\\ diff truncated by morvaquentis: showing the first {} of {} bytes\n",
                      kept, total);
  return text;
}

std::vector<std::string> parse_refs(std::string_view field) {
  std::vector<std::string> refs;
  if (field.empty()) return refs;
  for (std::string_view piece : text::split(field, ", ")) {
    if (piece.empty()) continue;
    // The 8 is the length of "HEAD -> ". A detached "HEAD" has no arrow and stays as an entry of
    // its own.
    if (piece.starts_with("HEAD -> ")) piece.remove_prefix(8);
    refs.emplace_back(piece);
  }
  return refs;
}

std::optional<Commit> parse_log_record(std::string_view record) {
  const std::vector<std::string_view> fields = text::split(record, unit_separator);
  // The count must match the format string in log(). A summary that itself holds U+001F gives
  // eight fields, and the record is dropped rather than read with its fields shifted.
  if (fields.size() != 7) return std::nullopt;
  Commit commit;
  commit.sha = fields[0];
  // A root commit has an empty parents field, which must give an empty list and not one empty
  // parent.
  for (std::string_view parent : text::split(fields[1], " ")) {
    parent = text::trim(parent);
    if (!parent.empty()) commit.parents.emplace_back(parent);
  }
  commit.refs = parse_refs(fields[2]);
  commit.summary = fields[3];
  commit.author = fields[4];
  commit.date = fields[5];
  commit.body = text::trim_end(fields[6]);
  return commit;
}

std::vector<Commit> parse_log(std::string_view output) {
  std::vector<Commit> commits;
  // The explicit length is required: built from the literal alone, the view would stop at the NUL
  // and be empty.
  for (std::string_view record : text::split(output, std::string_view("\0", 1))) {
    if (text::trim(record).empty()) continue;
    if (auto commit = parse_log_record(record)) commits.push_back(std::move(*commit));
  }
  return commits;
}

BranchList parse_branches(std::string_view output) {
  BranchList branches;
  for (std::string_view line : text::lines(output)) {
    const std::vector<std::string_view> pieces = text::split(line, unit_separator);
    const std::string_view name = pieces[0];
    // A second field that is not blank marks a symbolic ref such as refs/remotes/origin/HEAD,
    // which only points at another branch already in the list. Trimming lets a line that ends in a
    // carriage return still count as having no target.
    if (pieces.size() > 1 && !text::trim(pieces[1]).empty()) continue;
    if (name.starts_with("refs/heads/")) {
      // Only the prefix goes (11 characters here, 13 for remotes), so "refs/heads/feature/x"
      // becomes "feature/x" and a remote branch keeps its remote's name. Refs under other prefixes
      // are dropped.
      branches.local.emplace_back(name.substr(11));
    } else if (name.starts_with("refs/remotes/")) {
      branches.remote.emplace_back(name.substr(13));
    }
  }
  return branches;
}

std::uint32_t page_size(std::uint32_t limit) {
  // Asking git for 0 commits would print nothing, so the smallest page is one commit.
  if (limit == 0) return 1;
  return std::min(limit, log_page_max);
}

std::expected<std::string, CoreError> diff_file(const std::filesystem::path& root,
                                                const std::string& path, bool staged) {
  worktree::Command command = worktree::git(root);
  // Without this, git would expand a path such as "*.txt" as a pattern. The "--" in both branches
  // below keeps the path from being read as a revision or an option.
  worktree::literal_paths(command);
  if (staged) {
    command.args.insert(command.args.end(), {"diff", "--cached", "--", path});
  } else {
    command.args.insert(command.args.end(), {"diff", "--", path});
  }
  MQ_ASSIGN_OR_RETURN(std::string out, worktree::run(command, "reading the diff"));
  return bounded(std::move(out));
}

std::expected<std::string, CoreError> commit_diff(const std::filesystem::path& root,
                                                  const std::string& sha) {
  // Checked before git is started, because `sha` is placed where git also accepts options. The
  // empty --format= leaves out the commit header so that only the patch is returned, and the
  // closing "--" stops `sha` from being taken for a file name.
  if (!is_commit_id(sha)) return std::unexpected(git_error(fmt::format("'{}' is not a commit id", sha)));
  MQ_ASSIGN_OR_RETURN(std::string out, worktree::run_read(root, {"show", "--format=", sha, "--"},
                                                          "reading the commit"));
  return bounded(std::move(out));
}

std::expected<std::vector<Commit>, CoreError> log(const std::filesystem::path& root,
                                                  std::uint32_t limit,
                                                  const std::optional<std::string>& rev) {
  // The field order here is the order parse_log_record reads by index: id, parents, refs, summary,
  // author, date, body. The body comes last, and -z ends records with NUL because a body may hold
  // newlines. Change both places together.
  worktree::Args args = {"log", "-z", "-n", std::to_string(page_size(limit)),
                         "--format=%H%x1f%P%x1f%D%x1f%s%x1f%an%x1f%aI%x1f%b"};
  if (rev) {
    // After --end-of-options a rev that begins with "-" is read as a revision, never an option.
    args.insert(args.end(), {"--end-of-options", *rev, "--"});
  }
  MQ_ASSIGN_OR_RETURN(const std::string out, worktree::run_read(root, args, "reading the history"));
  return parse_log(out);
}

std::expected<BranchList, CoreError> branches(const std::filesystem::path& root) {
  // for-each-ref writes the separator byte as %1f, where the log format needs %x1f; both produce
  // the U+001F that the parsers split on.
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      worktree::run_read(root,
                                         {"for-each-ref", "--format=%(refname)%1f%(symref)",
                                          "refs/heads", "refs/remotes"},
                                         "listing the branches"));
  return parse_branches(out);
}

std::expected<bool, CoreError> staged(const std::filesystem::path& root) {
  // With --quiet, git diff reports through its exit code: 0 for no difference, 1 for some. That
  // makes 1 an answer here and not a failure, so the outcome is examined instead of only the
  // output.
  MQ_ASSIGN_OR_RETURN(const worktree::ToolOutcome outcome,
                      worktree::run_read_outcome(root, {"diff", "--cached", "--quiet"},
                                                 "checking the index"));
  if (outcome.code == 0) return false;
  if (outcome.code == 1) return true;
  // An outcome without an exit code equals neither 0 nor 1, so it also ends up here as an error.
  const std::string code =
      outcome.code ? std::to_string(*outcome.code) : std::string("without a code");
  return std::unexpected(
      git_error(fmt::format("checking the index exited {}: {}", code, outcome.detail)));
}

}  // namespace mq::git::diff
