// Delivering a run to the git work source: its findings, the facts of its run record, the report.
#include <algorithm>
#include <limits>

#include "threads/model.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/utf8.h"
#include "worker/git_source.h"
#include "worker/io_error.h"
#include "worker/lease.h"
#include "worker/vzk_record.h"

namespace mq::worker::git {
namespace {

// Negative numbers, fractions and texts count as absent.
std::optional<std::uint32_t> capped(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_number_unsigned()) return std::nullopt;
  // Limited before the cast, which would otherwise wrap: 4294967296 becomes 4294967295 and not 0.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::string> text_at(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Lets a record hold the fields either under key or directly at its top level. A member that is
// present but null is still chosen over the record. The result refers into record, which must
// outlive it.
const nlohmann::json& member_or_self(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() ? record : *found;
}

// Returns a shared null value for anything absent, so lookups can be chained without a check at
// each level. The static lives on after the call, which keeps the returned reference usable.
const nlohmann::json& member(const nlohmann::json& value, const char* key) {
  static const nlohmann::json none;
  if (!value.is_object()) return none;
  const auto found = value.find(key);
  return found == value.end() ? none : *found;
}

// Gathers whatever parts the record has; a part of the wrong type is passed over without failing
// the rest.
std::optional<port::Attribution> attribution_of(const nlohmann::json& record) {
  const auto& source = member_or_self(record, "attribution");
  port::Attribution out;
  const auto& adapter = member(source, "adapter");
  out.adapter = string_at(adapter, "id");
  out.adapter_version = string_at(adapter, "version");
  if (const auto& roles = member(source, "roles"); roles.is_array()) {
    for (const auto& element : roles) {
      // The role identifies an entry, so an element without one is dropped, while a missing model
      // is kept as absent.
      if (auto role = string_at(element, "role")) out.models.push_back({.role = *role, .model = string_at(element, "model")});
    }
  }
  if (const auto& instructions = member(source, "instructions"); instructions.is_array()) {
    for (const auto& element : instructions) {
      if (auto role = string_at(element, "role")) {
        out.instructions.push_back({.role = *role,
                                    .name = string_at(element, "name"),
                                    .digest = string_at(element, "sha256"),
                                    .mechanism = string_at(element, "mechanism")});
      }
    }
  }
  out.profile = string_at(member(source, "profile"), "id");
  if (const auto& phases = member(source, "phases"); phases.is_array()) {
    for (const auto& element : phases) {
      if (auto phase = string_at(element, "phase")) {
        // The phase's own adapter, apart from the one read for the whole run above.
        const auto& its = member(element, "adapter");
        out.phases.push_back({.phase = *phase,
                              .adapter = string_at(its, "id"),
                              .adapter_version = string_at(its, "version"),
                              .model = string_at(element, "model"),
                              .measured_model = string_at(element, "measured_model")});
      }
    }
  }
  // An attribution with nothing in it counts as none. A field added to the struct needs a test
  // here too, or a record holding only that field would be discarded.
  if (!out.adapter && !out.adapter_version && !out.profile && out.models.empty() && out.instructions.empty() &&
      out.phases.empty()) {
    return std::nullopt;
  }
  return out;
}

std::optional<port::Conclusion> conclusion_of(const nlohmann::json& record) {
  const auto& source = member_or_self(record, "conclusion");
  port::Conclusion out{.outcome = string_at(source, "outcome"), .cause = string_at(source, "cause")};
  if (!out.outcome && !out.cause) return std::nullopt;
  return out;
}

// An empty array gives an empty list, which differs from the nullopt of a record without attempts.
// Elements are never dropped, even when all their fields are absent, so the number of attempts is
// kept.
std::optional<std::vector<port::PhaseAttempt>> attempts_of(const nlohmann::json& record) {
  const auto& attempts = member(record, "attempts");
  if (!attempts.is_array()) return std::nullopt;
  std::vector<port::PhaseAttempt> out;
  for (const auto& element : attempts) {
    out.push_back({.phase = string_at(element, "role"),
                   .iteration = capped(element, "iteration"),
                   .attempt = capped(element, "attempt"),
                   .cause = string_at(element, "cause")});
  }
  return out;
}

}  // namespace

// Returns the given findings first, followed by those of every verdict.json in the run record's
// tree. Folders and files that cannot be read are passed over, so the walk itself reports no
// error.
std::vector<port::Finding> findings_of(const std::vector<port::Finding>& given, const std::filesystem::path& worktree) {
  std::vector<port::Finding> out = given;
  const auto record = runs::vzk_record(worktree);
  if (!record) return out;
  // Folders still to visit. Taking the last one first makes the walk depth-first, but the order
  // within a folder is whatever the file system gives.
  std::vector<std::filesystem::path> stack{*record};
  while (!stack.empty()) {
    const auto folder = stack.back();
    stack.pop_back();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) continue;
    // The error_code form of increment does not throw on a failed read; the findings collected so
    // far are kept and the walk goes on with the next folder.
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (error) break;
      std::error_code kind_error;
      // Describes a link itself and not its target, so a link to a folder does not pass the
      // directory test below.
      const auto status = it->symlink_status(kind_error);
      if (kind_error) continue;
      // Linked folders are not entered: a link to a folder above would never end the walk.
      if (std::filesystem::is_directory(status)) {
        stack.push_back(it->path());
        continue;
      }
      if (it->path().filename() != "verdict.json") continue;
      const auto verdict = runs::dossier::read_json(it->path());
      if (!verdict) continue;
      const auto& findings = member(*verdict, "findings");
      if (!findings.is_array()) continue;
      for (const auto& item : findings) {
        std::optional<std::uint32_t> line;
        const auto& value = member(item, "line");
        if (value.is_number_unsigned()) line = static_cast<std::uint32_t>(value.get<std::uint64_t>());
        // Findings read from the record are all entered as undeclared, whereas the given ones keep
        // the class they came with.
        out.push_back(port::Finding{.finding_class = port::FindingClass::undeclared,
                                    .severity = text_at(item, "severity"),
                                    .criterion = text_at(item, "criterion"),
                                    .file = text_at(item, "file"),
                                    .line = line,
                                    .summary = text_at(item, "summary").value_or("")});
      }
    }
  }
  return out;
}

// Facts that the caller already has win, and the record only fills the gaps. The status tells
// apart a record that was not there, one that could not be used and one that was read.
Transcribed transcribe_record(port::RunFacts facts, const std::filesystem::path& worktree) {
  Transcribed out{.facts = std::move(facts), .record = report::RecordStatus::missing};
  const auto record = runs::vzk_record(worktree);
  if (!record) return out;
  auto text = util::fs::read_file(*record / "record.json");
  if (!text) {
    // A record folder without record.json counts as missing; other read errors count as
    // unreadable.
    out.record = text.error().os_error == ENOENT ? report::RecordStatus::missing : report::RecordStatus::unreadable;
    return out;
  }
  // Decoding first keeps a stray invalid byte from failing the whole parse. With exceptions turned
  // off, bad JSON comes back as a discarded value.
  const auto value = nlohmann::json::parse(util::utf8::decode_lossy(*text), nullptr, false);
  if (value.is_discarded()) {
    out.record = report::RecordStatus::unreadable;
    return out;
  }
  // Set before the object test, so well-formed JSON such as an array counts as read although it
  // supplies no facts.
  out.record = report::RecordStatus::read;
  if (!value.is_object()) return out;
  auto& facts_out = out.facts;
  // Each fact is judged by itself: a caller with a conclusion but no attempts keeps the first and
  // gets the second from the record.
  if (!facts_out.attribution) facts_out.attribution = attribution_of(value);
  if (!facts_out.conclusion) facts_out.conclusion = conclusion_of(value);
  if (!facts_out.iterations) facts_out.iterations = capped(value, "iterations_consumed");
  if (!facts_out.attempts) facts_out.attempts = attempts_of(value);
  return out;
}

std::expected<std::string, CoreError> GitWorkSource::deliver(const std::string& lease_id, port::Outcome outcome) {
  MQ_ASSIGN_OR_RETURN(const auto held, lease::read(m_lease_folder, m_work.worktree));
  if (!held) return std::unexpected(io("there is no lease to deliver against"));
  // A lease stored without an id accepts whatever id the caller passes.
  if (!held->lease_id.empty() && held->lease_id != lease_id) {
    return std::unexpected(io("that lease is not the one in flight"));
  }
  // The record and the findings are looked up in the worktree that the lease names, while the
  // lease itself is found through m_work.worktree.
  const std::filesystem::path worktree = held->worktree;
  // Moves only the facts out of outcome; its produced, findings and delivery_key are still needed
  // below.
  auto transcribed = transcribe_record(std::move(outcome.facts), worktree);
  report::Report written{.task = held->task_id,
                         .run = held->run_id,
                         .delivered_at = threads::model::now_iso8601(),
                         .state = transcribed.facts.state,
                         .base = held->base,
                         .produced = std::move(outcome.produced),
                         .spec = {},
                         .findings = findings_of(outcome.findings, worktree),
                         .degradations = degradations(),
                         .attribution = std::move(transcribed.facts.attribution),
                         .conclusion = std::move(transcribed.facts.conclusion),
                         .iterations = transcribed.facts.iterations,
                         .attempts = std::move(transcribed.facts.attempts),
                         .record = transcribed.record};
  for (const auto& spec : freeze()) written.spec.push_back(report::SpecRecord::of(spec));
  // The result is kept aside and not checked yet, so that the lease is removed whether or not the
  // report could be written.
  auto wrote = report::write_once(m_governance, outcome.delivery_key, written);
  MQ_TRY(lease::remove(m_lease_folder, m_work.worktree));
  // Reached once the lease is gone, so a failed write leaves no lease behind for a second deliver
  // call.
  if (!wrote) return std::unexpected(std::move(wrote).error());
  // Stored only after both the write and the removal succeeded.
  m_report_written->store(*wrote);
  return outcome.delivery_key;
}

}  // namespace mq::worker::git
