// Projection of the global specifications of a commit.
#include "publication/projection.h"

#include <algorithm>

#include "git/runner.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"
#include "worker/transport.h"

namespace mq::publication::projection {
namespace {

constexpr std::string_view global = "specs/global/";

// Splits at line feeds and drops the carriage return before each. A last line without a line feed
// keeps its carriage return, and a final line feed adds no empty line: "a\r\nb\n" gives "a" and
// "b". The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of a bold "**CA-<digits>**" at the start of `text`, or empty.
std::string_view bold_id(std::string_view text) {
  // Takes "12" from "**CA-12** x". The two asterisks must follow the digits directly, so
  // "**CA-4a**" gives nothing.
  if (!text.starts_with("**CA-")) return {};
  text.remove_prefix(5);
  std::size_t count = 0;
  while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
  if (count == 0 || text.substr(count, 2) != "**") return {};
  return text.substr(0, count);
}

std::string_view strip_all(std::string_view text, std::string_view prefix) {
  while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

// The criterion's first piece: the line without its bullet, bold id and leading dashes.
std::string first_piece(std::string_view line, const std::string& id) {
  line = util::text::trim_start(line);
  // Removes repeated bullets as well. Spaces may remain after the bullet, as in "-  **CA-6**", so
  // the line is trimmed again before the id is looked for.
  line = strip_all(line, "- ");
  line = util::text::trim_start(line);
  line = strip_all(line, "**" + id + "**");
  line = util::text::trim_start(line);
  while (true) {
    if (line.starts_with("\u2014") || line.starts_with("\u2013")) {
      // The em dash and the en dash each take three bytes in UTF-8.
      line.remove_prefix(3);
    } else if (line.starts_with("-")) {
      line.remove_prefix(1);
    } else {
      break;
    }
  }
  return std::string(util::text::trim(line));
}

}  // namespace

// Walks the lines with at most one criterion open. A new bold bullet closes the open one and
// starts the next, an indented line adds a piece to it, and any other line ends it.
std::vector<std::pair<std::string, std::string>> declared_here(std::string_view document) {
  std::vector<std::pair<std::string, std::string>> out;
  std::optional<std::pair<std::string, std::vector<std::string>>> open;
  const auto close = [&] {
    if (!open) return;
    std::string text;
    for (const auto& piece : open->second) {
      // The space goes only between pieces, so a criterion whose first line held just the id does
      // not begin with one.
      if (!text.empty()) text += ' ';
      text += piece;
    }
    out.emplace_back(std::move(open->first), std::move(text));
    open.reset();
  };
  for (const auto line : lines_of(document)) {
    std::string_view rest = util::text::trim_start(line);
    std::string_view found;
    // Indentation before the bullet is ignored, so a nested bullet with an id starts its own
    // criterion. This test comes before the one for continued lines, which would otherwise swallow
    // it.
    if (rest.starts_with("- ")) found = bold_id(util::text::trim_start(rest.substr(2)));
    if (!found.empty()) {
      close();
      const std::string id = "CA-" + std::string(found);
      std::vector<std::string> pieces;
      // `line` still has its bullet and id here. When nothing else is left no piece is stored, but
      // the criterion is opened all the same and may end with an empty text.
      if (auto piece = first_piece(line, id); !piece.empty()) pieces.push_back(std::move(piece));
      open.emplace(id, std::move(pieces));
      continue;
    }
    if (!open) continue;
    // Only a leading space continues a criterion; a tab, a blank line or a line of spaces ends it.
    if (!line.empty() && line.front() == ' ' && !util::text::trim(line).empty()) {
      open->second.emplace_back(util::text::trim(line));
    } else {
      close();
    }
  }
  // A criterion still open at the end of the document is kept.
  close();
  return out;
}

std::string identifier_of(std::string_view listed) {
  std::string copy(listed);
  // Backslashes become slashes first, so the prefix and folder tests below see one form of path.
  std::replace(copy.begin(), copy.end(), '\\', '/');
  if (copy.size() < global.size() || !copy.starts_with(global)) return "";
  const std::string_view below = std::string_view(copy).substr(global.size());
  // Contracts, at any depth, are not specifications of their own.
  if (below.starts_with("contracts/") || below.find("/contracts/") != std::string_view::npos) return "";
  const auto slash = copy.rfind('/');
  const std::string name = copy.substr(slash + 1);
  if (!name.ends_with(".md")) return "";
  std::string id;
  std::size_t start = 0;
  // Joins the first three dash-separated parts of the name: "SPEC-GLOBAL-012-naming-rules.md"
  // gives "SPEC-GLOBAL-012". With nothing after the number the ending is still attached, as in
  // "SPEC-GLOBAL-001.md", and is removed after the loop.
  for (int piece = 0; piece < 3; ++piece) {
    const auto dash = name.find('-', start);
    if (piece > 0) id += '-';
    id += name.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  while (id.ends_with(".md")) id.resize(id.size() - 3);
  constexpr std::string_view prefix = "SPEC-GLOBAL-";
  // The number needs at least one digit and nothing else; 000 is refused. A name with fewer parts,
  // such as "README.md", fails at the prefix.
  if (!id.starts_with(prefix) || !digits(std::string_view(id).substr(prefix.size())) || id == "SPEC-GLOBAL-000") return "";
  return id;
}

// Lists the names in the commit, then reads each accepted document by commit and path. Two files
// may carry the same identifier; both are returned.
std::expected<std::vector<Projected>, CoreError> project(const std::filesystem::path& root, const std::string& commit) {
  MQ_ASSIGN_OR_RETURN(const auto listed, git::worktree::run_read(root, {"ls-tree", "-r", "--name-only", commit, "--", "specs/global"},
                                                                 "listing the global specifications"));
  std::vector<Projected> out;
  for (const auto raw : lines_of(listed)) {
    const std::string line(util::text::trim(raw));
    if (line.empty()) continue;
    std::string id = identifier_of(line);
    if (id.empty()) continue;
    MQ_ASSIGN_OR_RETURN(const auto bytes, git::worktree::run_read(root, {"cat-file", "blob", commit + ":" + line},
                                                                  "reading the specification from the commit"));
    // Criteria and fingerprint are both taken from the decoded text, not from the raw bytes.
    const std::string document = util::utf8::decode_lossy(bytes);
    auto criteria = declared_here(document);
    // The fingerprint needs the criteria, so it is computed before they are moved into the result.
    auto hash = worker::ombrisk_client::fingerprint_of(document, criteria);
    out.push_back(Projected{.path = line,
                            .spec = {.id = std::move(id), .commit = commit, .body_hash = std::move(hash), .criteria = std::move(criteria)}});
  }
  return out;
}

}  // namespace mq::publication::projection
