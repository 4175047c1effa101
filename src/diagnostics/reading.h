// Reading the diagnostics log back: the days on disk and pages of one day's lines.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/line.h"
#include "util/core_error.h"

namespace mq::diagnostics {

// One page of a day file, lines in file order.
struct Page {
  std::vector<std::string> lines;
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  bool missing = false;

  friend bool operator==(const Page&, const Page&) = default;
};

inline constexpr std::uint64_t page_limit = 2000;

// {"lines", "total", "offset", "missing"}.
[[nodiscard]] nlohmann::ordered_json to_json(const Page& page);

// The day texts ("2025-03-07") of the day files in `folder`, unsorted; none when it cannot be
// listed.
[[nodiscard]] std::vector<std::string> days_in(const std::filesystem::path& folder);
// The day texts of the application home's logs folder, newest first. Never fails.
[[nodiscard]] std::vector<std::string> days();

// The last `limit` (default and most 2000, at least 1) lines of `day` (default: today) whose
// numbers are below `before`, read from `folder`. A day that is not a day text, or a day without
// a file, gives the missing page and touches no file. Fails with ioError only when the file
// exists but cannot be opened.
[[nodiscard]] std::expected<Page, CoreError> read_page_in(const std::filesystem::path& folder,
                                                          const std::optional<std::string>& day,
                                                          std::optional<std::uint64_t> before,
                                                          std::optional<std::uint64_t> limit,
                                                          const Day& today);
// read_page_in over the application home's logs folder and today's UTC day.
[[nodiscard]] std::expected<Page, CoreError> read_page(const std::optional<std::string>& day,
                                                       std::optional<std::uint64_t> before,
                                                       std::optional<std::uint64_t> limit);

}  // namespace mq::diagnostics
