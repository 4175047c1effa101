// Read-only views of a repository: file and commit patches, a page of history, the branch list,
// and whether anything is staged. Each runs one git command and blocks until it ends.
#pragma once

#include "git/errors.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::git::diff {

inline constexpr std::size_t diff_limit = 1'048'576;
inline constexpr std::uint32_t log_page_max = 500;

struct Commit {
  std::string sha;
  std::string summary;
  std::string author;
  std::string date;
  std::vector<std::string> parents;
  std::vector<std::string> refs;
  std::string body;

  friend bool operator==(const Commit&, const Commit&) = default;
};

struct BranchList {
  std::vector<std::string> local;
  std::vector<std::string> remote;
};

[[nodiscard]] nlohmann::ordered_json to_json(const Commit& commit);
[[nodiscard]] nlohmann::ordered_json to_json(const BranchList& branches);

// At most diff_limit bytes, cut after a newline, with a note saying what was kept.
[[nodiscard]] std::string bounded(std::string text);

// The %D field as a list: "HEAD -> main" becomes "main", other refs stay as git wrote them.
[[nodiscard]] std::vector<std::string> parse_refs(std::string_view field);

// One record of the log format (seven U+001F-separated fields); absent when malformed.
[[nodiscard]] std::optional<Commit> parse_log_record(std::string_view record);

// Every record of NUL-separated log output, malformed ones skipped.
[[nodiscard]] std::vector<Commit> parse_log(std::string_view output);

// for-each-ref output ("refname\x1fsymref" lines) as local and remote-tracking branch names.
[[nodiscard]] BranchList parse_branches(std::string_view output);

// The page size asked of git: 1 for 0, else at most log_page_max.
[[nodiscard]] std::uint32_t page_size(std::uint32_t limit);

// The patch of one file: index against HEAD when staged, else working tree against index.
// `path` reaches git literally. Step "reading the diff".
[[nodiscard]] std::expected<std::string, CoreError> diff_file(const std::filesystem::path& root,
                                                              const std::string& path,
                                                              bool staged);

// The patch of one commit; `sha` must be 4 to 40 hexadecimal digits or git is not run.
[[nodiscard]] std::expected<std::string, CoreError> commit_diff(const std::filesystem::path& root,
                                                                const std::string& sha);

[[nodiscard]] std::expected<std::vector<Commit>, CoreError> log(
    const std::filesystem::path& root, std::uint32_t limit, const std::optional<std::string>& rev);

[[nodiscard]] std::expected<BranchList, CoreError> branches(const std::filesystem::path& root);

// True when something is staged; exits other than 0 and 1 are errors.
[[nodiscard]] std::expected<bool, CoreError> staged(const std::filesystem::path& root);

}  // namespace mq::git::diff
