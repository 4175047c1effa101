// What travels with a chain besides its specification, how far the governance checkout is behind,
// and the JSON forms of the chain preview's pieces.
#include "runs/chain.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>

#include "diagnostics/diagnostics.h"
#include "git/runner.h"
#include "util/text.h"

namespace mq::runs::chain {
namespace {

// Gathers the files a chain takes along as context, measures how far a governance checkout trails
// its upstream, and writes the preview's pieces as JSON. Git is asked through git_answer, which
// folds a failure into an empty optional, so callers fall back to an empty list or no value
// instead of reporting an error. context gets three lists of paths from names and passes each path
// to admit, which fills one shared list and one running total. Both ceilings are in bytes and
// inclusive: a file of exactly 65,536 still fits.
constexpr std::uint64_t file_ceiling = 65'536;
constexpr std::uint64_t total_ceiling = 262'144;

std::optional<std::string> git_answer(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                      std::string_view step) {
  auto answer = git::worktree::run_read(folder, arguments, step);
  if (!answer) return std::nullopt;
  return std::move(*answer);
}

}  // namespace

std::vector<std::filesystem::path> names(const std::filesystem::path& root, const std::vector<std::string>& arguments) {
  // The -c option belongs to git itself, so it has to precede the subcommand. Without it git would
  // print names with non-ASCII characters quoted and escaped, and admit would find no such file.
  std::vector<std::string> full{"-c", "core.quotePath=false"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  const auto answer = git_answer(root, full, "reading what this branch changed");
  std::vector<std::filesystem::path> out;
  if (!answer) return out;
  std::string_view rest = *answer;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline gives npos. Adding one to that would wrap to 0 and read the
    // same text again without end, so the rest is emptied instead.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = util::text::trim(line);
    if (!line.empty()) out.emplace_back(std::string(line));
  }
  return out;
}

void admit(const std::filesystem::path& path, std::vector<std::filesystem::path>& list, std::uint64_t& total) {
  // Checked before the size is counted, so a file that is both committed on the branch and edited
  // since costs its bytes once.
  if (std::find(list.begin(), list.end(), path) != list.end()) return;
  struct stat status {};
  // A diff also names deleted files; these fail stat and are dropped without a warning, as are
  // folders.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // A sum that wraps round would look small and pass, so it is pinned to a value above the
  // ceiling.
  const std::uint64_t with = total + size < total ? UINT64_MAX : total + size;
  // An omitted file leaves the total as it was, so a smaller one may still fit. With 200,000 bytes
  // taken, a file of 65,000 is refused (265,000), while a later one of 60,000 is admitted
  // (260,000).
  if (size > file_ceiling || with > total_ceiling) {
    diagnostics::warned("[chain] context omitted: " + util::text::escaped_for_log(path.string()) + " (" + std::to_string(size) +
                        " bytes) does not fit the briefing ceiling");
    return;
  }
  list.push_back(path);
  total = with;
}

std::vector<std::filesystem::path> context(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> changed;
  for (const char* trunk : {"main", "master", "develop"}) {
    for (const std::string& base : {std::string("origin/") + trunk, std::string(trunk)}) {
      // Three dots compare HEAD with the merge base, so commits made only on the trunk do not
      // count. A base that does not exist and one without differences both give an empty list, and
      // the next is tried.
      changed = names(root, {"diff", "--name-only", base + "...HEAD"});
      if (!changed.empty()) break;
    }
    if (!changed.empty()) break;
  }
  std::vector<std::filesystem::path> out;
  std::uint64_t total = 0;
  // The order is a priority under the total ceiling: what the branch committed, then uncommitted
  // changes to tracked files, then untracked files that are not ignored.
  for (const auto& list : {changed, names(root, {"diff", "--name-only", "HEAD"}),
                           names(root, {"ls-files", "--others", "--exclude-standard"})}) {
    for (const auto& name : list) admit(root / name, out, total);
  }
  return out;
}

std::optional<GovernanceBehind> governance_behind(const std::filesystem::path& governance) {
  const auto upstream = git_answer(governance, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"},
                                   "naming the governance root's upstream");
  if (!upstream) return std::nullopt;
  const auto name = util::text::trim(*upstream);
  if (name.empty()) return std::nullopt;
  const auto counted = git_answer(governance, {"rev-list", "--count", "HEAD..@{upstream}"},
                                  "counting how far the governance root is behind");
  if (!counted) return std::nullopt;
  std::string_view text = util::text::trim(*counted);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t commits = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), commits);
  // The number must fill the whole text: "12x" stops before the x and gives nothing. Zero gives
  // nothing too, so a returned value means at least one commit behind.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || commits == 0) return std::nullopt;
  return GovernanceBehind{.upstream = std::string(name), .commits = commits};
}

void to_json(nlohmann::ordered_json& json, Resumption resumption) {
  // Indexed by the enum's value, so the order must match its declaration, and a new enumerator
  // needs an entry here.
  static constexpr const char* names[] = {"fresh", "resume", "restart", "newRun"};
  json = names[static_cast<int>(resumption)];
}

void to_json(nlohmann::ordered_json& json, const PreviousRun& previous) {
  json = nlohmann::ordered_json::object();
  json["outcome"] = previous.outcome;
  if (previous.iterations) json["iterations"] = *previous.iterations;
  if (previous.finish_failed_at) json["finishFailedAt"] = *previous.finish_failed_at;
}

void to_json(nlohmann::ordered_json& json, const GovernanceBehind& behind) {
  json = nlohmann::ordered_json::object();
  json["upstream"] = behind.upstream;
  json["commits"] = behind.commits;
}

void to_json(nlohmann::ordered_json& json, const Instruction& instruction) {
  json = nlohmann::ordered_json::object();
  json["role"] = instruction.role;
  json["file"] = instruction.file.string();
}

void to_json(nlohmann::ordered_json& json, const std::optional<Degradation>& degradation) {
  if (!degradation) {
    json = nullptr;
    return;
  }
  // Any enumerator other than no_documents comes out as "entryUnavailable", so a new one needs its
  // own case.
  json = *degradation == Degradation::no_documents ? "noDocuments" : "entryUnavailable";
}

}  // namespace mq::runs::chain
