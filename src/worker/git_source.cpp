// The git work source: engine questions, freezing, claiming, renewing, releasing, degradations.
#include "worker/git_source.h"

#include <cstdio>
#include <future>
#include <thread>

#include "diagnostics/diagnostics.h"
#include "git/runner.h"
#include "launch/launch.h"
#include "paths/paths.h"
#include "threads/model.h"
#include "util/result.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/text.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "worker/io_error.h"
#include "worker/lease.h"

namespace mq::worker::git {
namespace {

// One name serves both the existence check and the command that is run, so the program looked for
// is the program started.
constexpr const char* engine = "quillaret";

}  // namespace

util::process::Command skills_command(const std::filesystem::path& root, const std::string& role) {
  return util::process::Command{.program = engine, .args = {"skills", "--for", role, "-d", root.string()}};
}

// Hands out a reference to one process-wide value, so an assignment through it changes the limit
// of each later question. The value is a plain duration without a lock: set it before other
// threads start asking.
std::chrono::milliseconds& engine_limit() {
  static std::chrono::milliseconds limit{10000};
  return limit;
}

// The silent variant: an engine that is absent, cannot be run or ends without success gives none,
// with no warning and no time limit set. A successful run that printed nothing still gives a
// present, empty string.
std::optional<std::string> ask_the_engine(const std::filesystem::path& root, const std::string& role) {
  if (!launch::exists(engine)) return std::nullopt;
  auto ran = util::process::run(skills_command(root, role));
  if (!ran || !ran->termination.success()) return std::nullopt;
  return std::move(ran->out);
}

std::optional<std::string> ask_the_engine_within(const std::filesystem::path& root, const std::string& role) {
  if (!launch::exists(engine)) return std::nullopt;
  auto command = skills_command(root, role);
  command.time_limit = engine_limit();
  // No grace on top of the limit, because a claim is waiting for this answer.
  command.kill_grace = std::chrono::milliseconds(0);
  auto ran = util::process::run(command);
  if (!ran) return std::nullopt;
  // Tested before the general failure check, so that a run cut off by the limit is reported as a
  // timeout and not as a refusal. The seconds come from a whole division: 10000 ms reads as 10,
  // 1500 ms would read as 1.
  if (ran->termination.stopped == util::process::StopReason::time_limit) {
    diagnostics::warned("[worker] the engine did not answer about '" + role + "' in " +
                        std::to_string(engine_limit().count() / 1000) + " seconds");
    return std::nullopt;
  }
  if (!ran->termination.success()) {
    // The engine's own words: a line of them must not pass for one of ours.
    diagnostics::warned("[worker] the engine does not serve the instruction document of '" + role + "': " +
                        util::text::escaped_for_log(util::text::trim(util::utf8::decode_lossy(ran->err))));
    return std::nullopt;
  }
  // May be empty. Callers must keep that apart from none: an empty answer means the role is served
  // without a document.
  return std::move(ran->out);
}

bool serves_role_instructions(const std::filesystem::path& root, Ask ask, std::chrono::milliseconds limit) {
  // Shared because either side may finish last. After a timeout the caller is gone, and the
  // thread's copy still keeps the promise alive for set_value.
  auto answer = std::make_shared<std::promise<bool>>();
  auto received = answer->get_future();
  // The thread owns what it uses and is never joined: a slow engine may outlive this question.
  std::thread([answer, root, ask = std::move(ask)] {
    // The roles are asked one after the other, so `limit` has to cover both answers together. Two
    // answers of 500 ms each need more than a second.
    const bool developer = ask(root, "developer").has_value();
    const bool reviewer = ask(root, "reviewer").has_value();
    answer->set_value(developer && reviewer);
  }).detach();
  // Running out of time gives the same false as a role without a document; the caller cannot tell
  // them apart.
  if (received.wait_for(limit) != std::future_status::ready) return false;
  return received.get();
}

// A value that is no object, a missing key, a number and "" all give none. The type is tested
// before get_ref, which throws when the member is not a string.
std::optional<std::string> string_at(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return std::nullopt;
  return found->get<std::string>();
}

// Without a home folder the error is returned before anything is built. Otherwise leases go to the
// `work` folder under that home.
std::expected<std::shared_ptr<GitWorkSource>, CoreError> GitWorkSource::with_default_home(std::filesystem::path governance,
                                                                                          std::filesystem::path repository,
                                                                                          Work work) {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(std::move(home).error());
  return std::make_shared<GitWorkSource>(std::move(governance), std::move(repository), *home / "work", std::move(work));
}

// Both flags start as false, so the source counts as lacking role instructions until a claim has
// heard both roles. They sit behind shared pointers because an atomic can be neither copied nor
// moved, which would otherwise pin the whole source in place.
GitWorkSource::GitWorkSource(std::filesystem::path governance, std::filesystem::path repository,
                             std::filesystem::path lease_folder, Work work)
    : m_governance(std::move(governance)),
      m_repository(std::move(repository)),
      m_lease_folder(std::move(lease_folder)),
      m_work(std::move(work)),
      // A claim waits for the engine at most the answer limit.
      m_ask(ask_the_engine_within),
      m_instructions_served(std::make_shared<std::atomic<bool>>(false)),
      m_report_written(std::make_shared<std::atomic<bool>>(false)) {}

// The trim removes the line end git prints after the hash; without it the hash could not be joined
// to a path in freeze().
std::optional<std::string> GitWorkSource::head(const std::filesystem::path& dir) {
  auto out = mq::git::worktree::run_read(dir, {"rev-parse", "HEAD"}, "reading the base commit");
  if (!out) return std::nullopt;
  return std::string(util::text::trim(*out));
}

// Gives one spec or an empty list, never an error: a declared spec that cannot be read does not
// stop a claim.
std::vector<port::FrozenSpec> GitWorkSource::freeze() const {
  if (!m_work.spec || m_work.spec->empty()) return {};
  const std::filesystem::path spec = *m_work.spec;
  std::string name = util::utf8::decode_lossy(spec.filename().string());
  // A path that ends in a separator has no file name: "spec/" is then named by its whole text.
  if (name.empty()) name = *m_work.spec;
  if (const auto commit = head(m_governance)) {
    // Asks for the path at the resolved hash, not at HEAD, so the text belongs to the recorded
    // commit even if HEAD moves between the two git calls.
    auto text = mq::git::worktree::run_read(m_governance, {"show", *commit + ":" + *m_work.spec}, "reading the declared spec");
    if (text) {
      // The digest is taken over the decoded text, the same bytes that are handed on, so a
      // receiver can recompute it.
      const std::string body = util::utf8::decode_lossy(*text);
      return {port::FrozenSpec{.name = name, .text = body, .digest = lease::digest(body), .commit = *commit}};
    }
  }
  // Only a file inside the governance root is ever read: a declared path cannot reach elsewhere.
  const auto inside = util::path::confine(m_governance, spec);
  if (!inside) return {};
  auto text = util::fs::read_file(*inside);
  if (!text) return {};
  // Reached when git has no such file at HEAD or HEAD cannot be read. The absent commit tells the
  // receiver that this text is not tied to history.
  return {port::FrozenSpec{.name = name, .text = *text, .digest = lease::digest(*text), .commit = std::nullopt}};
}

std::expected<port::ClaimAnswer, CoreError> GitWorkSource::claim() {
  // A lease file that exists but cannot be read ends the claim here with an error, so it is not
  // overwritten.
  MQ_ASSIGN_OR_RETURN(const auto held, lease::read(m_lease_folder, m_work.worktree));
  if (held) {
    // This also answers a second claim from the same process, since an instance's own lease never
    // counts as stale.
    if (!lease::stale(*held)) return port::InFlight{.task_id = held->task_id};
    lease::warn_taken_over(*held);
  }
  // A repository whose HEAD cannot be read does not stop the claim; the base is then empty.
  const std::string base = head(m_repository).value_or("");
  const std::string run_id = util::uuid::new_v4();
  const std::string lease_id = util::uuid::new_v4();
  std::string stamp = threads::model::now_iso8601();
  // The colons go because the key becomes part of a report's file name. "2030-01-02T03:04:05Z"
  // turns into "2030-01-02T030405Z", 18 characters; a dash and 8 characters of the run id make 27.
  std::erase(stamp, ':');
  const std::string delivery_key = stamp + "-" + run_id.substr(0, 8);
  const std::string taken = threads::model::now_iso8601();
  lease::LeaseFile file{.lease_id = lease_id,
                        .task_id = m_work.task,
                        .run_id = run_id,
                        .owner_instance = lease::instance_id(),
                        .taken_at = taken,
                        .heartbeat = taken,
                        .delivery_key = delivery_key,
                        .base = base,
                        .worktree = util::utf8::decode_lossy(m_work.worktree.string()),
                        .repo = util::utf8::decode_lossy(m_repository.string())};
  // Written before the spec is frozen and the engine is asked, since each role may take up to the
  // answer limit. Meanwhile another claim already finds the place in flight.
  MQ_TRY(lease::write(m_lease_folder, m_work.worktree, file));
  auto specs = freeze();
  bool served = true;
  std::vector<port::InstructionDoc> documents;
  for (const std::string role : {"developer", "reviewer"}) {
    auto answer = m_ask(m_governance, role);
    // One unanswered role clears the flag, but the loop goes on, so the other role's document
    // still reaches the claim.
    if (!answer) {
      served = false;
      continue;
    }
    if (answer->empty()) continue;
    const std::string text = util::utf8::decode_lossy(*answer);
    documents.push_back(port::InstructionDoc{.role = role, .name = role + ".md", .text = text, .digest = lease::digest(text)});
  }
  // Replaces the result of the previous claim; degradations() reports whatever the latest one
  // found.
  m_instructions_served->store(served);
  return port::Claimed{.claim = port::Claim{.lease = port::Lease{.id = lease_id},
                                            .task_id = m_work.task,
                                            .statement = m_work.statement,
                                            .specs = std::move(specs),
                                            .instructions = std::move(documents),
                                            .base = base,
                                            .delivery_key = delivery_key}};
}

// Reads the file back and changes nothing but the heartbeat, so the other lease fields survive.
// The id check keeps a holder whose lease was taken over from refreshing its successor's.
std::expected<port::Lease, CoreError> GitWorkSource::renew(const std::string& lease_id) {
  MQ_ASSIGN_OR_RETURN(auto held, lease::read(m_lease_folder, m_work.worktree));
  if (!held) return std::unexpected(io("there is no lease to renew"));
  if (held->lease_id != lease_id) return std::unexpected(io("that lease is not the one in flight"));
  held->heartbeat = threads::model::now_iso8601();
  MQ_TRY(lease::write(m_lease_folder, m_work.worktree, *held));
  return port::Lease{.id = lease_id};
}

std::expected<void, CoreError> GitWorkSource::release(const std::string& lease_id, port::ReleaseReason reason) {
  MQ_ASSIGN_OR_RETURN(const auto held, lease::read(m_lease_folder, m_work.worktree));
  // Releasing when nothing is held succeeds, because remove() accepts a missing file. A held lease
  // with an empty id can be released under any id.
  if (held && !held->lease_id.empty() && held->lease_id != lease_id) {
    return std::unexpected(io("that lease is not the one in flight"));
  }
  diagnostics::warned("[worker] lease released: " + std::string(port::to_string(reason)));
  return lease::remove(m_lease_folder, m_work.worktree);
}

// The first three apply to this source at all times. The fourth is appended last, and is present
// before the first claim too.
std::vector<port::Degradation> GitWorkSource::degradations() {
  std::vector<port::Degradation> out{{"noConcurrency"}, {"noAutomaticMachineRecovery"}, {"noSharedVisibility"}};
  if (!m_instructions_served->load()) out.push_back({"noRoleInstructions"});
  return out;
}

}  // namespace mq::worker::git
