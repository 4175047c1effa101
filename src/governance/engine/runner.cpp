// The engine's command, version probe, version gate and runs of an engine given by path.
#include "governance/engine/runner.h"

#include "launch/launch.h"
#include "util/text.h"
#include "util/utf8.h"

#include <charconv>
#include <cstdint>

namespace mq::governance::engine {
namespace {

namespace process = util::process;

// Bytes that are not valid UTF-8 are replaced, so the result may no longer name the same path.
std::string display(const std::filesystem::path& path) { return util::utf8::decode_lossy(path.native()); }

// The numbers of a version text: "v1.2.3" gives 1, 2, 3; "0-beta" reads 0; an overflow reads 0.
std::vector<std::uint64_t> version_pieces(std::string_view text) {
  // Blanks go first: with one still in front, " v1" would not start with "v" and its first piece
  // would read 0.
  text = util::text::trim(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint64_t> pieces;
  // Adds one piece per dot and one more, so the result is never empty: "" gives a single 0.
  for (;;) {
    auto dot = text.find('.');
    auto piece = text.substr(0, dot);
    // Counting the digits first keeps signs and suffixes out of the conversion: "25-beta" passes
    // on only "25".
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    std::uint64_t number = 0;
    // Without digits this reports an invalid argument, and above 64 bits a result out of range;
    // both become 0 below.
    auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, number);
    (void)end;
    pieces.push_back(error == std::errc{} ? number : 0);
    // Must come before the prefix is removed: `npos + 1` wraps to 0, nothing would be cut off and
    // the loop would never end.
    if (dot == std::string_view::npos) return pieces;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

Registered Registered::at(const std::filesystem::path& path) {
  return Registered{.program = display(path), .args = {}};
}

process::Command engine_command() {
  return process::Command{.program = std::string(program_name)};
}

std::string transcript_of(std::string_view command_line, const process::Output& output) {
  std::string transcript(command_line);
  // Standard output always comes before standard error, whatever order the engine wrote them in.
  for (const std::string* stream : {&output.out, &output.err}) {
    auto decoded = util::utf8::decode_lossy(*stream);
    auto trimmed = util::text::trim(decoded);
    if (trimmed.empty()) continue;
    transcript += '\n';
    transcript += trimmed;
  }
  return transcript;
}

Invocation invoke_at(const Registered& engine, const std::vector<std::string>& args,
                     const std::filesystem::path& dir) {
  // For reading only: it shows `program_name` and not the path or leading arguments of `engine`,
  // and joins arguments without quotes. The command that runs is built separately below.
  std::string command_line = std::string(program_name) + " ";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) command_line += ' ';
    command_line += args[i];
  }
  command_line += " -d " + display(dir);

  process::Command command{.program = engine.program, .args = engine.args};
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.args.push_back("-d");
  // The child gets the path itself, not the lossy text shown in the transcript.
  command.args.push_back(dir.string());
  auto output = process::run(command);
  if (!output) {
    return Invocation{.transcript = command_line + "\ncould not be run: " + output.error().io.description(),
                      .stdout_bytes = {},
                      .code = std::nullopt};
  }
  // The transcript has to be built before `out` is moved from. Initializers in braces run in the
  // order written, so the order of these fields matters.
  return Invocation{.transcript = transcript_of(command_line, *output),
                    .stdout_bytes = std::move(output->out),
                    .code = output->termination.exit_code};
}

std::optional<std::string> version() {
  // Looked up first, so a missing engine starts no process.
  if (!launch::exists(program_name)) return std::nullopt;
  auto command = engine_command();
  command.args = {"--version"};
  auto output = process::run(command);
  if (!output || !output->termination.success()) return std::nullopt;
  auto decoded = util::utf8::decode_lossy(output->out);
  auto trimmed = util::text::trim(decoded);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool at_least(std::string_view found, std::string_view minimum) {
  auto have = version_pieces(found);
  auto need = version_pieces(minimum);
  // The shorter version is filled with zeros, so "0.14" compares as 0, 14, 0 and equals "0.14.0".
  const auto length = std::max(have.size(), need.size());
  have.resize(length, 0);
  need.resize(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    // The first difference decides: for 0.9.0 against 0.14.0, 9 is less than 14 and the answer is
    // false.
    if (have[i] != need[i]) return have[i] > need[i];
  }
  return true;
}

std::expected<void, CoreError> ready(std::string_view minimum) {
  auto found = version();
  if (!found) return std::unexpected(CoreError::engine_unavailable(std::string(minimum)));
  if (!at_least(*found, minimum)) {
    return std::unexpected(CoreError::engine_too_old(*found, std::string(minimum)));
  }
  return {};
}

EngineStatus status() {
  auto found = version();
  if (!found) return EngineStatus{};
  // A version that is too old is still reported, with `available` false, so the window can show
  // what was found.
  return EngineStatus{.available = at_least(*found, model_minimum),
                      .version = found,
                      .test_available = at_least(*found, test_minimum)};
}

nlohmann::ordered_json to_json(const EngineStatus& status) {
  // Keeps keys in the order of insertion, so the assignments below set the order of the output.
  nlohmann::ordered_json out;
  out["available"] = status.available;
  out["version"] = status.version ? nlohmann::ordered_json(*status.version) : nlohmann::ordered_json(nullptr);
  out["minimum"] = model_minimum;
  out["testAvailable"] = status.test_available;
  out["testMinimum"] = test_minimum;
  return out;
}

}  // namespace mq::governance::engine
