// Lease files, keys, digests and identities.
#include "worker/lease.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cwctype>

#include <locale.h>

#include "diagnostics/diagnostics.h"
#include "util/fs.h"
#include "util/json_fields.h"
#include "util/json_write.h"
#include "util/text.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "worker/io_error.h"

namespace mq::worker::lease {
namespace {

namespace json = util::json;

// Unicode lower-case mapping of each scalar value, through the C library's UTF-8 tables.
std::string lower_case(std::string_view text) {
  // Made once and kept for the life of the process. It is null when the C library lacks this
  // locale, and then only ASCII letters are lowered.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  while (!text.empty()) {
    const auto step = util::utf8::decode_step(text);
    char32_t scalar = step.scalar;
    if (utf8 != static_cast<locale_t>(nullptr)) {
      // Takes the locale as an argument, so the result does not depend on the locale the process
      // has set.
      scalar = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(scalar), utf8));
    } else if (scalar >= U'A' && scalar <= U'Z') {
      // The distance between the ASCII cases: 'A' is 65 and 'a' is 97.
      scalar += 32;
    }
    // Encode the scalar as UTF-8.
    if (scalar < 0x80) {
      out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
      // The top five bits go into the lead byte and the low six into the next. U+00E9 becomes C3
      // A9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
      out += static_cast<char>(0xC0 | (scalar >> 6));
      out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
      out += static_cast<char>(0xE0 | (scalar >> 12));
      out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (scalar >> 18));
      out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
    // Advances by the length of the scalar as read, since its lower-case form may take a different
    // number of bytes.
    text.remove_prefix(step.length);
  }
  return out;
}

// Reading and writing both go through this table, so a key renamed here changes on both sides at
// once and files written earlier no longer read.
constexpr auto spec_ref_fields = std::tuple{
    json::required("repository", &SpecRef::repository),
    json::required("commit", &SpecRef::commit),
    json::required("path", &SpecRef::path),
};

// `repo` is written even when empty; the other optional keys only when they hold something.
constexpr auto lease_fields = std::tuple{
    json::required("leaseId", &LeaseFile::lease_id),
    json::required("taskId", &LeaseFile::task_id),
    json::required("runId", &LeaseFile::run_id),
    json::required("ownerInstance", &LeaseFile::owner_instance),
    json::required("takenAt", &LeaseFile::taken_at),
    json::required("heartbeat", &LeaseFile::heartbeat),
    json::required("deliveryKey", &LeaseFile::delivery_key),
    json::required("base", &LeaseFile::base),
    json::required("worktree", &LeaseFile::worktree),
    json::optional("repo", &LeaseFile::repo),
    json::optional("expiresAt", &LeaseFile::expires_at),
    json::optional("specHash", &LeaseFile::spec_hash),
    json::optional("specRef", &LeaseFile::spec_ref),
};

}  // namespace

json::Status read_json(json::Node node, SpecRef& out) {
  return json::ObjectReader(node, "struct SpecRef").fields(out, spec_ref_fields).read();
}

json::Status read_json(json::Node node, LeaseFile& out) {
  return json::ObjectReader(node, "struct LeaseFile").fields(out, lease_fields).read();
}

nlohmann::ordered_json to_json(const SpecRef& ref) { return json::write_fields(ref, spec_ref_fields); }

std::string to_text(const LeaseFile& lease) {
  return json::write(json::write_fields(lease, lease_fields), json::Layout::pretty);
}

std::string digest(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // The byte must be unsigned: a negative char would be sign-extended and flip the upper bits of
  // the hash. XOR before multiplying is what makes this FNV-1a, and the product is meant to wrap
  // at 64 bits.
  for (const unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  // Sixteen digits and the terminator. The zero padding keeps the length fixed, so a small hash
  // still gives sixteen characters.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string key_text(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(path, error);
  // A path that cannot be resolved still gets a key, from its text as given.
  if (error) resolved = path;
  // Spellings that differ only in case share one key, and so one lease.
  return lower_case(util::utf8::decode_lossy(resolved.string()));
}

// Lease files are found only through this value. A change to the digest or to the key text would
// leave existing leases under names no longer looked up, and their places would seem free.
std::string key_for(const std::filesystem::path& path) { return digest(key_text(path)); }

std::filesystem::path path_for(const std::filesystem::path& folder, const std::filesystem::path& path) {
  return folder / (key_for(path) + ".json");
}

std::expected<std::optional<LeaseFile>, CoreError> read(const std::filesystem::path& folder,
                                                        const std::filesystem::path& path) {
  const auto file = path_for(folder, path);
  auto text = util::fs::read_file(file);
  if (!text) {
    // Only a missing file means that there is no lease. Other failures, such as denied access,
    // must stay errors, or a claim would take the place over somebody's lease.
    if (text.error().os_error == ENOENT) return std::optional<LeaseFile>();
    return std::unexpected(io(text.error().description()));
  }
  if (!util::utf8::is_valid(*text)) return std::unexpected(io("stream did not contain valid UTF-8"));
  // A damaged lease is an error too and not an absent one: who holds the place is then unknown,
  // and the claim stops.
  auto lease = json::read_text<LeaseFile>(*text);
  if (!lease) {
    return std::unexpected(
        io("the lease at " + file.string() + " cannot be read, so it is not safe to claim: " + lease.error().text()));
  }
  return std::optional<LeaseFile>(std::move(*lease));
}

std::expected<void, CoreError> write(const std::filesystem::path& folder, const std::filesystem::path& path,
                                     const LeaseFile& lease) {
  const auto file = path_for(folder, path);
  // The folder may not exist before the first lease, so it is made ahead of the file.
  if (auto made = util::fs::create_folders(file.parent_path()); !made) return std::unexpected(io(made.error().description()));
  if (auto written = util::fs::replace_file(file, to_text(lease)); !written) {
    return std::unexpected(io(written.error().description()));
  }
  return {};
}

std::expected<void, CoreError> remove(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const auto file = path_for(folder, path);
  // The error code has to be read straight after the failed call, before another library call can
  // change it. ENOENT passes, so removing twice succeeds.
  if (std::remove(file.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(io(util::IoError::last_os_error().description()));
  }
  return {};
}

namespace {

// "YYYY-MM-DDTHH:MM:SSZ" as a time; none for any other text.
std::optional<std::chrono::system_clock::time_point> parse_time(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char zone = 0;
  // Seven conversions means six numbers and the character after the seconds. A fraction such as
  // "00:00:00.5Z" puts a dot there instead of the Z and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &zone) != 7 ||
      zone != 'Z') {
    return std::nullopt;
  }
  // Combined first and checked as a whole, so that a day its month does not have, such as 30
  // February, is refused.
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // Beyond what the clock can count is no time at all (a lease with it is never stale).
  if (!date.ok() || year < 1970 || year > 2200) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

}  // namespace

// Returned by reference, so an assignment changes the limit for the whole process. It has no lock:
// set it before other threads claim.
std::chrono::seconds& stale_after() {
  static std::chrono::seconds limit{300};
  return limit;
}

bool stale(const LeaseFile& held) {
  // The process's own lease never ages out, however old its heartbeat, so a process cannot take
  // over its own run.
  if (held.owner_instance == instance_id()) return false;
  const auto beat = parse_time(held.heartbeat);
  // Strictly older: at the default limit a heartbeat 300 seconds old is still in flight, one 301
  // seconds old is stale. A heartbeat in the future has a negative age and keeps the lease.
  return beat && std::chrono::system_clock::now() - *beat > stale_after();
}

void warn_taken_over(const LeaseFile& held) {
  diagnostics::warned("[worker] a stale lease of '" + util::text::escaped_for_log(held.task_id) + "' (last heartbeat " +
                      util::text::escaped_for_log(held.heartbeat) + ") was taken over");
}

const std::string& instance_id() {
  // A restarted program gets a new id, so leases from its previous run count as another instance's
  // and can go stale. The language makes the first use safe when several threads arrive together.
  static const std::string id = util::uuid::new_v4();
  return id;
}

}  // namespace mq::worker::lease

namespace mq::worker::identity {

// Goes through the same key text as the leases, so different spellings of one folder, by links or
// by case, give the same id.
std::string worker_id(const std::filesystem::path& folder) { return "morvaquentis-" + lease::digest(lease::key_text(folder)); }

}  // namespace mq::worker::identity
