// Reading the diagnostics log: listing day files and paging backwards through one day.
#include "diagnostics/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "paths/paths.h"
#include "util/fd.h"
#include "util/utf8.h"

namespace mq::diagnostics {
namespace {

Page missing_page() { return Page{.missing = true}; }

}  // namespace

nlohmann::ordered_json to_json(const Page& page) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& line : page.lines) lines.push_back(line);
  return {{"lines", std::move(lines)},
          {"total", page.total},
          {"offset", page.offset},
          {"missing", page.missing}};
}

std::vector<std::string> days_in(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  // With an error code the iterator reports failure instead of throwing. A folder that cannot be
  // opened gives an empty list, and a failed step ends the listing with the days found so far.
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return found;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    // File names on Linux are plain bytes, so a name that is not UTF-8 is skipped before it is
    // parsed.
    if (!util::utf8::is_valid(name)) continue;
    if (const auto day = day_of(name)) found.push_back(day_text(*day));
  }
  return found;
}

std::vector<std::string> days() {
  auto home = paths::morvaquentis_home();
  if (!home) return {};
  auto found = days_in(*home / "logs");
  // Day texts of four-digit years sort by date as plain text.
  std::sort(found.begin(), found.end(), std::greater<>());
  return found;
}

// Reads the file once from start to end and keeps only the newest wanted lines in a ring, so
// memory holds at most 2000 finished lines plus the one being built.
std::expected<Page, CoreError> read_page_in(const std::filesystem::path& folder,
                                            const std::optional<std::string>& day,
                                            std::optional<std::uint64_t> before,
                                            std::optional<std::uint64_t> limit, const Day& today) {
  Day wanted = today;
  if (day) {
    // The day must make a day file name by itself; anything else (a path, a word) touches no file.
    const auto parsed = day_of("morvaquentis-" + *day + ".log");
    if (!parsed) return missing_page();
    // The file name is rebuilt from the parsed day, never taken from the caller's text, so
    // "2025-3-1" reads the file of 2025-03-01.
    wanted = *parsed;
  }
  const std::filesystem::path path = folder / day_file_name(wanted);
  struct stat info {};
  // Checked before opening because opening a FIFO for reading could block; a directory under a
  // day's name also counts as missing.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return missing_page();
  auto file = util::open_fd(path.c_str(), O_RDONLY);
  if (!file) return std::unexpected(CoreError::from_io(file.error().os_error));

  // A limit of 0 becomes 1 and 5000 becomes 2000. The lower bound matters below: with size 0 the
  // eviction test would match an empty ring and pop from it.
  const std::uint64_t size = std::clamp<std::uint64_t>(limit.value_or(page_limit), 1, page_limit);
  Page page;
  std::deque<std::string> ring;
  std::string current;
  std::uint64_t number = 0;
  const auto finish_line = [&](std::string&& line) {
    const std::uint64_t line_number = number++;
    if (before && line_number >= *before) return;
    if (ring.empty()) page.offset = line_number;
    if (ring.size() == size) {
      ring.pop_front();
      ++page.offset;
    }
    ring.push_back(std::move(line));
  };
  char buffer[8192];
  bool pending = false;
  for (;;) {
    const ssize_t count = ::read(file->get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(count));
    for (;;) {
      const std::size_t end = chunk.find('\n');
      if (end == std::string_view::npos) {
        // No newline is left in this chunk, so the start of the line waits in `current` for the
        // next read.
        current.append(chunk);
        pending = !current.empty() || pending;
        break;
      }
      current.append(chunk.substr(0, end));
      finish_line(std::move(current));
      current.clear();
      pending = false;
      chunk.remove_prefix(end + 1);
    }
  }
  // A last line without a newline still counts as a line.
  if (pending || !current.empty()) finish_line(std::move(current));
  page.total = number;
  // Without `before`, one blank line at the end is left out of page and total: "one\n\n" gives one
  // line and a total of 1. With `before` set it stays, and the total is 2.
  if (!before && !ring.empty() && ring.back().empty()) {
    ring.pop_back();
    page.total = page.total > 0 ? page.total - 1 : 0;
  }
  // Decoding waits until lines are whole, because a read can end in the middle of a multi-byte
  // character.
  for (auto& line : ring) page.lines.push_back(util::utf8::decode_lossy(line));
  if (page.lines.empty()) page.offset = 0;
  return page;
}

std::expected<Page, CoreError> read_page(const std::optional<std::string>& day,
                                         std::optional<std::uint64_t> before,
                                         std::optional<std::uint64_t> limit) {
  auto home = paths::morvaquentis_home();
  if (!home) return missing_page();
  return read_page_in(*home / "logs", day, before, limit, now().day);
}

}  // namespace mq::diagnostics
