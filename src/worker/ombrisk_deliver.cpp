// The coordination-server work source after the claim: renewing, releasing and delivering.
#include "diagnostics/diagnostics.h"
#include "threads/model.h"
#include "util/result.h"
#include "worker/io_error.h"
#include "worker/ombrisk_source.h"
#include "worker/report.h"

namespace mq::worker::ombrisk {
namespace {

// Two states end in the fallback text: infrastructure_failure and cancelled both leave the switch
// and get INFRA_FAILURE. deliver returns before it builds a result for a cancelled run, so from
// there only the first of them reaches the server under that text.
const char* outcome_text(port::TerminalState state) {
  switch (state) {
    case port::TerminalState::approved: return "APPROVED";
    case port::TerminalState::handed_to_human: return "ESCALATED";
    case port::TerminalState::not_converged: return "NO_CONVERGENCE";
    case port::TerminalState::infrastructure_failure:
    case port::TerminalState::cancelled: break;
  }
  return "INFRA_FAILURE";
}

// The replace handler swaps bytes that are not valid UTF-8 for the replacement character. With the
// default strict handler dump would throw, and a finding whose summary holds a stray byte would
// end the delivery with an exception.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Both local checks come before the request, so a caller with no claim, or with the id of another
// one, gets an error and sends nothing. The lease file is rewritten only after the server answers
// 200; a refusal leaves heartbeat and expiry as they were.
std::expected<port::Lease, CoreError> OmbriskWorkSource::renew(const std::string& lease_id) {
  MQ_ASSIGN_OR_RETURN(auto held, lease::read(m_lease_folder, m_repository));
  if (!held) return std::unexpected(io("there is no claim to renew"));
  if (held->lease_id != lease_id) return std::unexpected(io("that claim is not the one in flight"));
  MQ_ASSIGN_OR_RETURN(const auto answer, m_transport->send(Request{.method = "POST", .path = "/claims/" + lease_id + "/renew"}));
  MQ_TRY(expect(answer.status, {200}));
  // Parsing without exceptions: a 200 whose text is not JSON still counts as a renewal and is
  // treated like a reply with no expiry.
  const auto reply = nlohmann::json::parse(answer.text, nullptr, false);
  const std::string expires = reply.is_discarded() ? std::string() : string_at(reply, "leaseExpiresAt");
  held->heartbeat = threads::model::now_iso8601();
  // A reply that gives no expiry keeps the one already in the file, while the heartbeat moves in
  // either case.
  if (!expires.empty()) held->expires_at = expires;
  MQ_TRY(lease::write(m_lease_folder, m_repository, *held));
  return port::Lease{.id = lease_id};
}

// Unlike renew and deliver, this goes on when there is no lease file; only a file that names
// another claim stops it.
std::expected<void, CoreError> OmbriskWorkSource::release(const std::string& lease_id, port::ReleaseReason reason) {
  MQ_ASSIGN_OR_RETURN(const auto held, lease::read(m_lease_folder, m_repository));
  if (held && held->lease_id != lease_id) return std::unexpected(io("that claim is not the one in flight"));
  const std::string key = held ? held->delivery_key : std::string();
  diagnostics::warned("[worker] claim released: " + std::string(port::to_string(reason)));
  // The server's answer is kept aside until the file is gone. If removing the file fails, that
  // error is the one returned.
  auto released = release_remote(lease_id, key);
  // The local lease goes whatever the server said: a failed release is reported, never kept.
  MQ_TRY(lease::remove(m_lease_folder, m_repository));
  return released;
}

// The order is lease checks, local report, findings, result, removal of the lease. Every step
// before the accepted result can be repeated under the same delivery key, because the lease file
// is still there to check against.
std::expected<std::string, CoreError> OmbriskWorkSource::deliver(const std::string& lease_id, port::Outcome outcome) {
  MQ_ASSIGN_OR_RETURN(const auto held, lease::read(m_lease_folder, m_repository));
  if (!held) return std::unexpected(io("there is no claim to deliver against"));
  if (held->lease_id != lease_id) return std::unexpected(io("that claim is not the one in flight"));
  // Cleared before any work, so a delivery that fails further on does not leave the flag of an
  // earlier one standing.
  m_report_written->store(false);
  // A claim with a reference is recorded under its path; one with an inline body has no path to
  // show and becomes "run " plus the run id. The digest is the fingerprint the server declared at
  // claim time, not one computed here.
  report::SpecRecord spec{.name = held->spec_ref ? held->spec_ref->path : "run " + held->run_id,
                          .digest = held->spec_hash.value_or(""),
                          .commit = held->spec_ref ? std::optional(held->spec_ref->commit) : std::nullopt,
                          .from_working_tree = false,
                          .path = held->spec_ref ? std::optional(held->spec_ref->path) : std::nullopt,
                          .repository = held->spec_ref && !held->spec_ref->repository.empty()
                                            ? std::optional(held->spec_ref->repository)
                                            : std::nullopt};
  const auto state = outcome.facts.state;
  const report::Report written{.task = held->task_id,
                               .run = held->run_id,
                               .delivered_at = threads::model::now_iso8601(),
                               .state = state,
                               .base = held->base,
                               .produced = outcome.produced,
                               .spec = {std::move(spec)},
                               .findings = outcome.findings,
                               .degradations = degradations(),
                               .attribution = outcome.facts.attribution,
                               .conclusion = outcome.facts.conclusion,
                               .iterations = outcome.facts.iterations,
                               .attempts = outcome.facts.attempts,
                               .record = report::RecordStatus::not_read};
  // The report is written before anything is sent, so the run's account survives a server that
  // refuses it.
  auto wrote = report::write_once(m_governance, outcome.delivery_key, written);
  // A cancelled run ends through release, which tells the server and removes the lease file, so
  // neither findings nor a result are sent.
  if (state == port::TerminalState::cancelled) {
    MQ_TRY(release(lease_id, port::ReleaseReason::requested));
    m_report_written->store(true);
    return outcome.delivery_key;
  }
  for (std::size_t index = 0; index < outcome.findings.size(); ++index) {
    const auto& finding = outcome.findings[index];
    // Findings of other classes stay on this machine: the report above already holds the whole
    // list.
    if (finding.finding_class != port::FindingClass::implementation_defect) continue;
    const nlohmann::json body{{"category", "IMPLEMENTATION_DEFECT"},
                              {"summary", finding.summary.empty() ? std::string("(no summary)") : finding.summary}};
    auto sent = m_transport->send(Request{.method = "POST",
                                          .path = "/runs/" + held->run_id + "/findings",
                                          .body = compact(body),
                                          .idempotency_key = outcome.delivery_key + "-finding-" + std::to_string(index)});
    // A transport failure and a refused status are folded into one value. Either is only a
    // warning, since losing one finding must not hold back the result.
    std::expected<void, CoreError> accepted = sent ? expect(sent->status, {200, 201}) : std::unexpected(sent.error());
    if (!accepted) diagnostics::warned("[worker] a finding could not be published: " + accepted.error().to_string());
  }
  const nlohmann::json result{{"commits", outcome.produced}, {"outcome", outcome_text(state)}};
  MQ_ASSIGN_OR_RETURN(const auto answer, m_transport->send(Request{.method = "POST",
                                                                   .path = "/claims/" + lease_id + "/result",
                                                                   .body = compact(result),
                                                                   .idempotency_key = outcome.delivery_key}));
  // A refused result keeps the lease file, so a retry sends the same key.
  MQ_TRY(expect(answer.status, {200, 201}));
  // Reached only once the server has taken the result; from here renew and deliver answer that
  // there is no claim.
  MQ_TRY(lease::remove(m_lease_folder, m_repository));
  // The server has the result by now, so a report that failed to write does not turn the delivery
  // into an error; the flag stays false from the reset.
  if (!wrote) {
    diagnostics::warned("[worker] the report of this run could not be written: " + wrote.error().to_string());
    return outcome.delivery_key;
  }
  // False when a report for this key was already there, as on a retry after a refused result.
  m_report_written->store(*wrote);
  return outcome.delivery_key;
}

}  // namespace mq::worker::ombrisk
