// The record catalog: a folder of `<id>.json` records with write, load-all, inspect and remove.
// Generic over the record type R, which provides `read_json(util::json::Node, R&)` (the strict
// reader) and `to_json(const R&)` giving an nlohmann::ordered_json (its file form), both found
// by argument-dependent lookup. The catalog keeps no state and takes no lock; any thread may call.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/core_error.h"
#include "util/json.h"

namespace mq::catalog {

// One record file that failed to load.
struct Broken {
  std::string file;     // the file's stem: the record id it stands for
  std::string path;     // the full path
  std::string message;  // the system's error text, or the JSON reader's

  friend bool operator==(const Broken&, const Broken&) = default;
};

// {"file", "path", "message"}.
[[nodiscard]] nlohmann::ordered_json to_json(const Broken& broken);

struct Inspection {
  enum class State { absent, readable, unreadable };
  State state = State::absent;
  // For `unreadable`: the file's path and why it could not be used.
  std::string path;
  std::string message;
};

template <class R>
struct Loaded {
  std::vector<R> records;       // in the order the folder listing gave their files
  std::vector<Broken> broken;   // sorted by `file`, byte order
};

// Replaces `<folder>/<id>.json` with `text` in one rename, creating the folder as needed.
// An id that cannot name a file in the folder ("", ".", "..", or holding '/', '\\' or NUL) is
// refused with ioError and nothing is written. Other failures: ioError; the old file stays.
[[nodiscard]] std::expected<void, CoreError> write_text(const std::filesystem::path& folder,
                                                        std::string_view id, std::string_view text);

// Deletes `<folder>/<id>.json`; a missing file is no failure. An unsafe id is refused with
// ioError and nothing is touched.
[[nodiscard]] std::expected<void, CoreError> remove(const std::filesystem::path& folder,
                                                    std::string_view id);

// The texts of the record files of `folder`, for the readers below.
struct RecordFile {
  std::string id;
  std::string path;
  // The content, or the system's reason when it could not be read as UTF-8 text.
  std::expected<std::string, std::string> text;
};

// Every "<stem>.json" entry of `folder` with its content. A missing folder (or a path that is no
// folder) gives none; a folder that cannot be listed gives ioError.
[[nodiscard]] std::expected<std::vector<RecordFile>, CoreError> record_files(
    const std::filesystem::path& folder);

// The text of `<folder>/<id>.json` when it is a regular file (links followed); none otherwise,
// and for an unsafe id.
struct InspectedFile {
  bool present = false;
  std::string path;
  std::expected<std::string, std::string> text;
};
[[nodiscard]] InspectedFile inspected_file(const std::filesystem::path& folder, std::string_view id);

// Sorts broken entries by `file`, byte order, keeping equal ones in place.
void sort_broken(std::vector<Broken>& broken);

template <class R>
[[nodiscard]] std::expected<void, CoreError> write(const std::filesystem::path& folder,
                                                   std::string_view id, const R& record) {
  return write_text(folder, id, util::json::write(to_json(record), util::json::Layout::pretty));
}

template <class R>
[[nodiscard]] std::expected<Loaded<R>, CoreError> load_all(const std::filesystem::path& folder) {
  auto files = record_files(folder);
  if (!files) return std::unexpected(std::move(files.error()));
  Loaded<R> loaded;
  for (auto& file : *files) {
    if (!file.text) {
      loaded.broken.push_back(Broken{file.id, file.path, std::move(file.text.error())});
      continue;
    }
    auto record = util::json::read_text<R>(*file.text);
    if (!record) {
      loaded.broken.push_back(Broken{file.id, file.path, record.error().text()});
      continue;
    }
    loaded.records.push_back(std::move(*record));
  }
  sort_broken(loaded.broken);
  return loaded;
}

template <class R>
[[nodiscard]] Inspection inspect(const std::filesystem::path& folder, std::string_view id) {
  InspectedFile file = inspected_file(folder, id);
  if (!file.present) return Inspection{};
  if (!file.text) {
    return Inspection{Inspection::State::unreadable, std::move(file.path), std::move(file.text.error())};
  }
  auto record = util::json::read_text<R>(*file.text);
  if (!record) {
    return Inspection{Inspection::State::unreadable, std::move(file.path), record.error().text()};
  }
  return Inspection{Inspection::State::readable, {}, {}};
}

}  // namespace mq::catalog
