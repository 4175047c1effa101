// The record catalog's file work: atomic writes, listing, reading and removal of record files.
#include "catalog/catalog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/file_id.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mq::catalog {
namespace {

// Stores each record as one JSON file named after its id, and reads folders back as raw text that
// the header's templates parse. write_text, remove and inspected_file check the id before they
// build a path from it, so a refused id touches no file. A file that cannot be read stays in the
// result as an entry carrying its reason, which lets one bad file stand beside readable ones.
CoreError unsafe_id(std::string_view id) {
  return CoreError::from_io("'" + std::string(id) + "' cannot name a record file");
}

std::string lossy(const std::filesystem::path& path) { return util::utf8::decode_lossy(path.native()); }

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  auto bytes = util::fs::read_file(path);
  if (!bytes) return std::unexpected(bytes.error().description());
  // Bytes that were read but are not UTF-8 end up in the same error text as a failed read, so
  // callers handle one kind of failure.
  if (!util::utf8::is_valid(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*bytes);
}

}  // namespace

nlohmann::ordered_json to_json(const Broken& broken) {
  return {{"file", broken.file}, {"path", broken.path}, {"message", broken.message}};
}

std::expected<void, CoreError> write_text(const std::filesystem::path& folder, std::string_view id,
                                          std::string_view text) {
  if (!util::is_safe_file_id(id)) return std::unexpected(unsafe_id(id));
  // Comes after the id check, so a refused id does not even create the folder.
  if (auto made = util::fs::create_folders(folder); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  const std::filesystem::path target = folder / (std::string(id) + ".json");
  auto replaced = util::fs::replace_file(target, text, {.temp_stem = std::string(id)});
  if (!replaced) return std::unexpected(util::to_core_error(replaced.error()));
  return {};
}

std::expected<void, CoreError> remove(const std::filesystem::path& folder, std::string_view id) {
  if (!util::is_safe_file_id(id)) return std::unexpected(unsafe_id(id));
  const std::filesystem::path target = folder / (std::string(id) + ".json");
  // ENOENT means the record is already gone, which is the wanted result; removing the same id
  // twice succeeds both times.
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(CoreError::from_io(errno));
  }
  return {};
}

std::expected<std::vector<RecordFile>, CoreError> record_files(const std::filesystem::path& folder) {
  std::error_code error;
  // Has to precede the iterator, which would report a missing folder as an error rather than as an
  // empty list.
  if (!std::filesystem::is_directory(folder, error)) return std::vector<RecordFile>{};
  std::filesystem::directory_iterator it(folder, error);
  if (error) return std::unexpected(CoreError::from_io(error));
  std::vector<RecordFile> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::filesystem::path& path = it->path();
    // A name like ".json" has no extension; "x.JSON" and "x.json.tmp" are not records.
    if (path.extension() != ".json" || path.stem().empty()) continue;
    files.push_back(RecordFile{lossy(path.stem()), lossy(path), read_text(path)});
  }
  return files;
}

InspectedFile inspected_file(const std::filesystem::path& folder, std::string_view id) {
  if (!util::is_safe_file_id(id)) return InspectedFile{.present = false, .text = ""};
  const std::filesystem::path path = folder / (std::string(id) + ".json");
  struct stat info {};
  // stat follows links, so a link to a regular file counts as present. A folder named like a
  // record is absent here, whereas record_files lists it with a read error.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return InspectedFile{.present = false, .text = ""};
  }
  return InspectedFile{.present = true, .path = lossy(path), .text = read_text(path)};
}

void sort_broken(std::vector<Broken>& broken) {
  // Strings compare by unsigned byte, so "B" (0x42) comes before "b" (0x62).
  std::stable_sort(broken.begin(), broken.end(),
                   [](const Broken& a, const Broken& b) { return a.file < b.file; });
}

}  // namespace mq::catalog
