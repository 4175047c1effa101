// Reading and rewriting the residence line of a governance root's topology file.
#include "projects/topology.h"

#include <cerrno>

#include "projects/machine.h"
#include "projects/store.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::projects::topology {
namespace {

// Finds the residence line by scanning text and rewrites that line without parsing the file as
// YAML. Reader and writer share top_level_lines, and its indexes come from the same split_lines
// that write_at uses to rebuild the text, so an index found by one points at the same line in the
// other. read_at starts from the github default and changes it only when a line declares a value.
// write_at reads the file, refuses two or more declarations, composes the whole new text, replaces
// the file, then calls read_at so the answer reflects what is on disk.
constexpr std::string_view key = "residence:";
constexpr std::string_view spaces = " \t\r\n\f\v";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(spaces);
  // Blank text must leave here, because substr with npos as its start throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// The lines of `text`, without their endings.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the text passed in, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The loop ends once start reaches the size, so "a\n" gives one line and not a second empty one,
  // and empty text gives none.
  while (start < text.size()) {
    const auto feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, feed - start);
    // One carriage return is dropped, and only before a line feed; a last line without a line feed
    // keeps its own.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = feed + 1;
  }
  return lines;
}

// The value of a top-level residence line; none for any other line or an empty value.
std::optional<std::string> residence_value(std::string_view line) {
  // Indentation means the key is nested under another, so it does not speak for the file.
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return std::nullopt;
  const std::string_view content = line.substr(0, line.find_last_not_of(spaces) + 1);
  // The colon must follow the word directly: "residence : github" does not match.
  if (!content.starts_with(key)) return std::nullopt;
  std::string_view value = content.substr(key.size());
  // The comment is cut before the quotes are looked at, so a # inside quotes also ends the value:
  // "gith#ub" in quotes gives gith.
  value = trimmed(value.substr(0, value.find('#')));
  while (!value.empty() && (value.front() == '\'' || value.front() == '"')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\'' || value.back() == '"')) value.remove_suffix(1);
  // Removing the quotes can expose blanks that stood inside them, hence the second trim.
  value = trimmed(value);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

Path file_of(const Path& governance_root) { return governance_root / "topology.yaml"; }

// The file's text; none when it does not exist.
std::expected<std::optional<std::string>, CoreError> read_file(const Path& file) {
  auto bytes = util::fs::read_file(file);
  if (!bytes) {
    // Only a file that does not exist counts as absent; any other failure is an error, so write_at
    // cannot mistake an unreadable file for an empty one and replace it.
    if (bytes.error().os_error == ENOENT) return std::optional<std::string>();
    return std::unexpected(CoreError::topology_unwritable(store::display(file), bytes.error().description()));
  }
  if (!util::utf8::is_valid(*bytes)) {
    return std::unexpected(CoreError::topology_unwritable(store::display(file), "stream did not contain valid UTF-8"));
  }
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace

nlohmann::ordered_json to_json(const ProjectTopology& topology) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["governanceRoot"] = topology.governance_root;
  out["path"] = topology.path;
  out["present"] = topology.present;
  out["residence"] = topology.residence ? nlohmann::ordered_json(worker::select::to_string(*topology.residence))
                                        : nlohmann::ordered_json(nullptr);
  out["origin"] = topology.origin == Origin::declared ? "declared" : "default";
  out["declared"] = topology.declared ? nlohmann::ordered_json(*topology.declared) : nlohmann::ordered_json(nullptr);
  return out;
}

nlohmann::ordered_json to_json(const TopologyWritten& written) {
  return {{"topology", to_json(written.topology)}, {"created", written.created}};
}

ProjectTopology none() { return ProjectTopology{}; }

std::vector<std::pair<std::size_t, std::string>> top_level_lines(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string>> found;
  const auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The index counts every line of the text, not just the matches, because write_at uses it to
    // pick the line to replace.
    if (auto value = residence_value(lines[i])) found.emplace_back(i, std::move(*value));
  }
  return found;
}

std::expected<std::vector<Path>, CoreError> candidates_of(const std::string& project_id) {
  MQ_ASSIGN_OR_RETURN(const auto state, machine::load(project_id));
  if (!state) return std::unexpected(CoreError::project_missing(project_id));
  const Path root = state->root_path();
  MQ_ASSIGN_OR_RETURN(const auto declared, store::read(root));
  // The project folder goes first because governance_root_in takes the first governed candidate.
  std::vector<Path> candidates{root};
  for (const auto& external : declared.externals) {
    const Path stored(external.path);
    candidates.push_back(stored.is_absolute() ? stored : root / stored);
  }
  return candidates;
}

std::expected<ProjectTopology, CoreError> read_at(const Path& governance_root) {
  const Path file = file_of(governance_root);
  ProjectTopology topology{.governance_root = store::display(governance_root), .path = store::display(file)};
  MQ_ASSIGN_OR_RETURN(const auto text, read_file(file));
  if (!text) return topology;
  topology.present = true;
  const auto lines = top_level_lines(*text);
  // The file exists but declares nothing: present is true while residence and origin keep their
  // defaults.
  if (lines.empty()) return topology;
  // With several declarations the first one counts here, whereas write_at refuses such a file.
  const std::string& value = lines.front().second;
  topology.origin = Origin::declared;
  topology.declared = value;
  if (value == "github") {
    topology.residence = Residence::github;
  } else if (value == "ombrisk") {
    topology.residence = Residence::ombrisk;
  } else {
    // The field starts as github, so without the reset an unknown value such as "Github" would be
    // reported as a github residence.
    topology.residence.reset();
  }
  return topology;
}

std::expected<TopologyWritten, CoreError> write_at(const Path& governance_root, Residence residence) {
  const Path file = file_of(governance_root);
  MQ_ASSIGN_OR_RETURN(const auto existing, read_file(file));
  const std::string content = existing.value_or("");
  const auto lines = top_level_lines(content);
  if (lines.size() > 1) return std::unexpected(CoreError::topology_ambiguous(store::display(file), lines.size()));
  // One CRLF anywhere selects CRLF for the endings written below. In the replacing branch every
  // line is joined again with it, so "a: 1\nresidence: x\r\n" comes out with CRLF after both
  // lines.
  const std::string ending = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string line = "residence: " + std::string(worker::select::to_string(residence));

  std::string next;
  if (lines.size() == 1) {
    auto all = split_lines(content);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i > 0) next += ending;
      // The whole line is replaced, so its quotes and trailing comment go with the old value.
      next += i == lines.front().first ? std::string_view(line) : all[i];
    }
    if (content.ends_with('\n')) next += ending;
  } else if (content.empty()) {
    next = line + "\n";
  } else {
    next = content;
    // Without this, a last line lacking a line feed would run into the new one: "name: x" would
    // become "name: xresidence: github".
    if (!content.ends_with('\n')) next += ending;
    next += line + ending;
  }

  if (auto written = util::fs::replace_file(file, next); !written) {
    return std::unexpected(CoreError::topology_unwritable(store::display(file), written.error().description()));
  }
  MQ_ASSIGN_OR_RETURN(auto topology, read_at(governance_root));
  // Taken from the read before the replace: an existing empty file gives false, though its content
  // equals that of a missing one.
  return TopologyWritten{.topology = std::move(topology), .created = !existing.has_value()};
}

}  // namespace mq::projects::topology
