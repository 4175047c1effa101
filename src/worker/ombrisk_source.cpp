// The coordination-server work source: ids and paths it accepts from the server, claiming, and
// reading the claimed specification.
#include "worker/ombrisk_source.h"

#include "diagnostics/diagnostics.h"
#include "git/runner.h"
#include "paths/paths.h"
#include "threads/model.h"
#include "util/result.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "worker/io_error.h"

namespace mq::worker::ombrisk {
namespace {

// Returns a reference into value, or to a shared null when value is not an object or lacks the
// key, so lookups can be chained without checks between them. The caller must keep value alive as
// long as it uses the result.
const nlohmann::json& member(const nlohmann::json& value, const char* key) {
  // Static because a reference to it leaves the function.
  static const nlohmann::json none;
  if (!value.is_object()) return none;
  const auto found = value.find(key);
  return found == value.end() ? none : *found;
}

// Anything that is not a whole number of zero or more gives 0: 3 stays 3, while -1, 2.5, "3" and a
// missing member all become 0. The value ends up in file names such as "spec-v3.md".
std::uint64_t number_of(const nlohmann::json& version) {
  const auto& number = member(version, "number");
  if (number.is_number_unsigned()) return number.get<std::uint64_t>();
  // The sign is checked first because converting -1 to an unsigned 64-bit value would wrap to a
  // huge number.
  if (number.is_number_integer() && number.get<std::int64_t>() >= 0) return number.get<std::uint64_t>();
  return 0;
}

// The server's order is kept, as the fingerprint and both listings are built from it. An element
// without a text id or text is not skipped: it adds a pair with empty parts.
Criteria criteria_of(const nlohmann::json& version) {
  Criteria out;
  const auto& criteria = member(version, "criteria");
  if (!criteria.is_array()) return out;
  for (const auto& element : criteria) out.emplace_back(string_at(element, "id"), string_at(element, "text"));
  return out;
}

// The comparison ignores case, so "Git" and "GIT" count too. Any other value, or none, means the
// body travels inside the reply.
bool lives_in_git(const nlohmann::json& version) {
  std::string residence = string_at(version, "residence");
  // The cast matters: tolower is undefined for a negative char, which a byte above 0x7f is where
  // char is signed.
  for (auto& c : residence) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return residence == "git";
}

// The criteria as lines "- id: text", joined by line feeds.
std::string criteria_lines(const Criteria& criteria) {
  std::string out;
  for (const auto& [id, text] : criteria) {
    if (!out.empty()) out += '\n';
    out += "- " + id + ": " + text;
  }
  return out;
}

}  // namespace

// Nothing is converted: a number or a boolean under the key gives the empty text, just like a
// missing key.
std::string string_at(const nlohmann::json& value, const char* key) {
  const auto& found = member(value, key);
  if (!found.is_string()) return "";
  return found.get<std::string>();
}

// With "/", "?", "#" and "%" left out, an accepted id joined into a request path stays a single
// segment.
bool usable_id(std::string_view id) {
  if (id.empty() || id.size() > 128 || id.front() == '.' || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == ':' || c == '-';
  });
}

// Since only hexadecimal digits pass, a value such as "--quiet" can never reach git in the place
// of a commit.
bool usable_commit(std::string_view commit) {
  if (commit.size() < 4 || commit.size() > 64) return false;
  return std::all_of(commit.begin(), commit.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool usable_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is signed,
  // compare below 0x20 and make every accented file name unusable.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return false;
  }
  // The test is by whole component: "a/../b" is refused, while "a..b.md" passes because the dots
  // are only part of a name.
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "..") return false;
  }
  return true;
}

// The worker id and the lease folder both come from the same home folder, so sources made for one
// home and one repository look at the same lease. Failing to find the home is the only error
// returned here; nothing is sent yet.
std::expected<std::shared_ptr<OmbriskWorkSource>, CoreError> OmbriskWorkSource::with_default_home(
    Server server, std::filesystem::path governance, std::filesystem::path repository, std::filesystem::path worktree) {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(std::move(home).error());
  auto transport = std::make_shared<Http>(std::move(server.address), std::move(server.credential));
  return std::make_shared<OmbriskWorkSource>(identity::worker_id(*home), std::move(server.domains), std::move(governance),
                                             std::move(repository), *home / "work", std::move(worktree),
                                             std::move(transport));
}

// The flag sits behind a shared pointer because an atomic member would make the class impossible
// to copy or move; copies therefore share one flag.
OmbriskWorkSource::OmbriskWorkSource(std::string worker_id, std::vector<std::string> domains,
                                     std::filesystem::path governance, std::filesystem::path repository,
                                     std::filesystem::path lease_folder, std::filesystem::path worktree,
                                     std::shared_ptr<Transport> transport)
    : m_worker_id(std::move(worker_id)),
      m_domains(std::move(domains)),
      m_governance(std::move(governance)),
      m_repository(std::move(repository)),
      m_lease_folder(std::move(lease_folder)),
      m_worktree(std::move(worktree)),
      m_transport(std::move(transport)),
      m_report_written(std::make_shared<std::atomic<bool>>(false)) {}

bool OmbriskWorkSource::base_is_here(const std::filesystem::path& repository, const std::string& commit) {
  // Anything but a plain commit id never reaches git, where it could be read as an option.
  if (!usable_commit(commit)) return false;
  // "cat-file -e" only tests that the object exists. The "^{commit}" suffix makes git resolve it
  // to a commit, so the id of a file or a tree fails.
  return mq::git::worktree::run_read(repository, {"cat-file", "-e", commit + "^{commit}"}, "checking the base commit is here")
      .has_value();
}

// Reads first and goes to the network only when that fails, then reads again. Failure ends in one
// message, whether the reference is malformed or the object is absent.
std::expected<std::string, CoreError> OmbriskWorkSource::body_from_git(const std::filesystem::path& governance,
                                                                       const lease::SpecRef& reference) {
  const auto missing = [&] {
    return io("the specification the claim names is not in this governance clone: commit '" + reference.commit +
              "', path '" + reference.path + "'. Bring the clone up to date and claim again.");
  };
  // Both parts are checked before they are joined into a git argument.
  if (!usable_commit(reference.commit) || !usable_path(reference.path)) return std::unexpected(missing());
  const std::string object = reference.commit + ":" + reference.path;
  const auto read = [&] {
    return mq::git::worktree::run_read(governance, {"cat-file", "blob", object},
                                       "reading the specification from the governance clone");
  };
  // The text is decoded here, so the fingerprint in take is computed over the decoded text and not
  // over the raw bytes.
  if (auto body = read()) return util::utf8::decode_lossy(*body);
  auto fetched = mq::git::worktree::run_read(governance, {"fetch", "--quiet", "origin", reference.commit},
                                             "fetching the commit the claim names");
  // Only a warning: the second read decides whether the body is available.
  if (!fetched) diagnostics::warned("[worker] the commit the claim names could not be fetched: " + fetched.error().to_string());
  if (auto body = read()) return util::utf8::decode_lossy(*body);
  return std::unexpected(missing());
}

// Without criteria the body comes back unchanged. Otherwise a blank line and the list follow, each
// line closed by a line feed, whereas criteria_lines leaves none after the last one.
std::string OmbriskWorkSource::statement_of(std::string_view body, const Criteria& criteria) {
  std::string out(body);
  if (criteria.empty()) return out;
  out += "\n\n";
  for (const auto& [id, text] : criteria) out += "- " + id + ": " + text + "\n";
  return out;
}

// Registration and claim send this same text, for example {"domains":["d1"]}.
std::string OmbriskWorkSource::domains_body() const {
  return nlohmann::json{{"domains", m_domains}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Speaks only to the server and never touches the lease file, which lets take use it before a
// lease has been written. The id is checked because it becomes part of the path.
std::expected<void, CoreError> OmbriskWorkSource::release_remote(const std::string& claim_id,
                                                                 const std::string& delivery_key) const {
  if (!usable_id(claim_id)) return std::unexpected(io("that claim is not the one in flight"));
  MQ_ASSIGN_OR_RETURN(const auto answer,
                      m_transport->send(Request{.method = "POST",
                                                .path = "/claims/" + claim_id + "/release",
                                                .body = std::nullopt,
                                                .idempotency_key = delivery_key + "-release"}));
  return expect(answer.status, {204, 200});
}

// A fresh local lease ends the call before any request. Otherwise the worker registers, asks for a
// claim and hands the reply to take, which checks it and writes the lease.
std::expected<port::ClaimAnswer, CoreError> OmbriskWorkSource::claim() {
  MQ_ASSIGN_OR_RETURN(const auto held, lease::read(m_lease_folder, m_repository));
  if (held) {
    if (!lease::stale(*held)) return port::InFlight{.task_id = held->task_id};
    // A stale lease does not block: the call goes on, and take writes the new lease under the same
    // folder and repository.
    lease::warn_taken_over(*held);
  }
  MQ_ASSIGN_OR_RETURN(const auto registered,
                      m_transport->send(Request{.method = "PUT", .path = "/workers/" + m_worker_id, .body = domains_body()}));
  MQ_TRY(expect(registered.status, {200}));
  // A new random key for each call makes every claim a request of its own and not a repeat of an
  // earlier one.
  MQ_ASSIGN_OR_RETURN(const auto claimed, m_transport->send(Request{.method = "POST",
                                                                    .path = "/workers/" + m_worker_id + "/claims",
                                                                    .body = domains_body(),
                                                                    .idempotency_key = "claim-" + util::uuid::new_v4()}));
  // Tested before expect, which takes only 200 here and would turn the absence of work into an
  // error.
  if (claimed.status == 204) return port::NoWork{};
  MQ_TRY(expect(claimed.status, {200}));
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(claimed.text);
  } catch (const nlohmann::json::parse_error& error) {
    // The claim stays taken on the server until it expires: without its id it cannot be released.
    return std::unexpected(io(std::string("the claim did not parse: ") + error.what()));
  }
  return take(reply);
}

// The claim already exists on the server when this runs, so each check that refuses it after the
// id is known gives it back through released. The lease is written last, so a refused claim leaves
// nothing on disk.
std::expected<port::ClaimAnswer, CoreError> OmbriskWorkSource::take(const nlohmann::json& reply) {
  const std::string claim_id = string_at(reply, "id");
  // An id that cannot travel safely in a URL cannot be released either: left to expire.
  if (!usable_id(claim_id)) return std::unexpected(io("the server named a claim id this worker cannot use safely"));
  // Derived from the claim id alone, so every later use for this claim agrees: the report, the
  // result, and the keys that add "-finding-N" or "-release".
  const std::string delivery_key = "ombrisk-" + claim_id;
  // Gives the claim back and picks the error to return: the cause when the release worked, the
  // release's own error when it did not.
  const auto released = [&](CoreError cause) -> std::unexpected<CoreError> {
    auto done = release_remote(claim_id, delivery_key);
    return std::unexpected(done ? std::move(cause) : std::move(done).error());
  };
  const std::string task_id = string_at(reply, "taskId");
  const std::string run_id = string_at(reply, "runId");
  // Checked now because deliver puts it into the path of each finding, when the work is already
  // done.
  if (!usable_id(run_id)) return released(io("the server named a run id this worker cannot use safely"));
  const std::string expires = string_at(reply, "leaseExpiresAt");
  const std::string base = string_at(reply, "baseCommit");
  const auto& version = member(reply, "version");
  const std::string body_hash = string_at(version, "bodyHash");
  const auto criteria = criteria_of(version);
  const std::uint64_t number = number_of(version);
  std::optional<lease::SpecRef> reference;
  if (const auto& given = member(version, "reference"); given.is_object()) {
    lease::SpecRef ref{.repository = string_at(given, "repository"),
                       .commit = string_at(given, "commit"),
                       .path = string_at(given, "path")};
    // A reference lacking commit or path counts as none. One that comes with an inline body is
    // still kept, and then supplies the file name and the lease entry.
    if (!ref.commit.empty() && !ref.path.empty()) reference = std::move(ref);
  }
  std::string body;
  if (lives_in_git(version)) {
    if (!reference) {
      return released(io("the claim says its specification lives in git and carries no usable reference: repository, "
                         "commit and path are the three, and the three are required"));
    }
    auto read = body_from_git(m_governance, *reference);
    if (!read) return released(std::move(read).error());
    body = std::move(*read);
  } else {
    body = string_at(version, "body");
  }
  // The fingerprint covers body and criteria together, so a changed criterion is noticed as well
  // as a changed body. It is compared only when the server declares one.
  const std::string fingerprint = sha256_hex(canonical_pair(body, criteria));
  if (!body_hash.empty() && body_hash != fingerprint) {
    return released(io("what the server sent does not match the fingerprint it declares for it: it says " + body_hash +
                       " and the bytes are " + fingerprint));
  }
  // The base is looked up in the working repository, whereas the specification came from the
  // governance clone.
  if (!base_is_here(m_repository, base)) {
    return released(io("the base commit '" + base +
                       "' the server named is not in this repository; bring it up to date and claim again"));
  }
  std::vector<port::FrozenSpec> specs;
  std::string name;
  // Only the last component is used: "specs/global/SPEC-GLOBAL-001.md" gives "SPEC-GLOBAL-001.md".
  // A path ending in "/" has no last name and falls to the numbered one below.
  if (reference) name = util::utf8::decode_lossy(std::filesystem::path(reference->path).filename().string());
  // The name becomes a file of the run's folder: only a plain file name is taken.
  if (name.empty() || name == "." || name == "..") name = "spec-v" + std::to_string(number) + ".md";
  // The digest is over this text alone, while commit carries the declared fingerprint of body and
  // criteria; both files get the same one.
  specs.push_back(port::FrozenSpec{.name = name, .text = body, .digest = lease::digest(body), .commit = body_hash});
  if (!criteria.empty()) {
    const std::string lines = criteria_lines(criteria);
    specs.push_back(port::FrozenSpec{.name = "spec-v" + std::to_string(number) + "-criteria.md",
                                     .text = lines,
                                     .digest = lease::digest(lines),
                                     .commit = body_hash});
  }
  // Read once, so a new lease has equal taken_at and heartbeat.
  const std::string now = threads::model::now_iso8601();
  lease::LeaseFile file{.lease_id = claim_id,
                        .task_id = task_id,
                        .run_id = run_id,
                        .owner_instance = lease::instance_id(),
                        .taken_at = now,
                        .heartbeat = now,
                        .delivery_key = delivery_key,
                        .base = base,
                        .worktree = util::utf8::decode_lossy(m_worktree.string()),
                        .repo = util::utf8::decode_lossy(m_repository.string()),
                        .expires_at = expires.empty() ? std::nullopt : std::optional(expires),
                        .spec_hash = body_hash.empty() ? std::nullopt : std::optional(body_hash),
                        .spec_ref = reference};
  // Written before the claim is handed out, because renew and deliver refuse to work without the
  // file.
  MQ_TRY(lease::write(m_lease_folder, m_repository, file));
  return port::Claimed{.claim = port::Claim{.lease = port::Lease{.id = claim_id},
                                            .task_id = task_id,
                                            .statement = statement_of(body, criteria),
                                            .specs = std::move(specs),
                                            .instructions = {},
                                            .base = base,
                                            .delivery_key = delivery_key}};
}

// deliver copies this list into each report it writes.
std::vector<port::Degradation> OmbriskWorkSource::degradations() {
  return {{"noServerNoWork"},
          {"specificationLivesOnTheServer"},
          {"retryFromScratch"},
          {"undeclaredFindingsStayLocal"},
          {"noRoleInstructions"}};
}

}  // namespace mq::worker::ombrisk
