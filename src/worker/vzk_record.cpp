// Finding a run record and reading its JSON files.
#include "worker/vzk_record.h"

#include <string>

#include "util/fs.h"
#include "util/utf8.h"

namespace mq::runs {

std::optional<std::filesystem::path> vzk_record(const std::filesystem::path& root) {
  std::optional<std::string> greatest;
  std::error_code error;
  std::filesystem::directory_iterator entries(root / ".vzk" / "runs", error);
  if (!error) {
    // increment with an error code does not throw. A failure ends the walk, and the greatest name
    // found so far still counts.
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (error) break;
      std::error_code file_error;
      if (!std::filesystem::is_regular_file(it->path() / "state.json", file_error)) continue;
      const std::string name = it->path().filename().string();
      // Byte order is not numeric order: "run-9" beats "run-10", because '9' is greater than '1'.
      if (!greatest || name > *greatest) greatest = name;  // std::string compares byte by byte
    }
  }
  if (greatest) return root / ".vzk" / "runs" / *greatest;
  const auto older = root / ".vzk" / "run";
  if (std::filesystem::is_directory(older, error)) return older;
  return std::nullopt;
}

}  // namespace mq::runs

namespace mq::runs::dossier {

std::optional<nlohmann::json> read_json(const std::filesystem::path& file) {
  auto text = util::fs::read_file(file);
  if (!text || !util::utf8::is_valid(*text)) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value. A file holding just null is valid and
  // returns a JSON null, not an empty optional.
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace mq::runs::dossier
