// The agent profile's readers and writers.
#include "agents/profile.h"

#include "util/json_fields.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace mq::agents::profile {
namespace json = util::json;
namespace {

using ordered = nlohmann::ordered_json;

// The value with every object's members in ascending key order, a repeated key keeping its
// later value, at every depth.
json::Value normalized(const json::Value& value) {
  // Elements keep their order; only objects nested inside them are rearranged.
  if (const json::Array* array = value.if_array()) {
    json::Array out;
    out.reserve(array->size());
    for (const auto& element : *array) out.push_back(normalized(element));
    return json::Value(std::move(out));
  }
  if (const json::Object* object = value.if_object()) {
    // The map does both jobs: it sorts by key, and insert_or_assign lets a later duplicate win.
    // {"b":1,"a":2,"b":3} becomes {"a":2,"b":3}. It holds pointers into `value`, so a value that
    // is overwritten by a later duplicate is never copied.
    std::map<std::string, const json::Value*> latest;
    for (const auto& member : *object) latest.insert_or_assign(member.key, &member.value);
    json::Object out;
    for (const auto& [key, inner] : latest) out.push_back(json::Member{key, normalized(*inner), 0});
    return json::Value(std::move(out));
  }
  json::Value copy = value;
  // A plain value is copied without its place in the source text, so the result does not depend on
  // where it was read from.
  copy.set_offsets(0, 0);
  return copy;
}

// Reads a record tagged by `kind`: the variant's index, then `fields` reads the variant's own
// keys (with `kind` bound as known, so a second one is refused). Array form: the kind first.
template <class Fields>
json::Status read_tagged(json::Node node, std::string_view expecting,
                         std::span<const std::string_view> kinds, std::size_t& kind, Fields fields) {
  const json::Value& value = node.value();
  if (const json::Object* object = value.if_object()) {
    // The tag may stand anywhere in the object, so it is looked up before any other key is read:
    // it decides which keys are allowed. The first one found counts, and a second is left for the
    // variant's reader to refuse.
    const auto tag = std::ranges::find_if(*object, [](const json::Member& m) { return m.key == "kind"; });
    if (tag == object->end()) return std::unexpected(json::missing_field(node, "kind"));
    auto index = json::read_variant_name(node.child(tag->value), kinds);
    if (!index) return std::unexpected(std::move(index.error()));
    // Set only after the name was recognised; on an unknown or missing kind the caller's variable
    // keeps its value.
    kind = *index;
    return fields(node, *index);
  }
  if (const json::Array* array = value.if_array()) {
    // Must be ruled out before front() and begin() + 1 are used below.
    if (array->empty()) return std::unexpected(json::invalid_length(node, 0, std::string(expecting) + " with its kind first"));
    auto index = json::read_variant_name(node.child(array->front()), kinds);
    if (!index) return std::unexpected(std::move(index.error()));
    kind = *index;
    // The rest is the variant's fields in order, read as a record of its own.
    json::Value rest(json::Array(array->begin() + 1, array->end()));
    // The shortened array is a new value, so it takes over the position of the whole array in the
    // source.
    rest.set_offsets(value.begin_offset(), value.end_offset());
    json::Status read = fields(json::Node(rest), *index);
    // The inner error was raised against the temporary array. For input that came from text, its
    // message is kept and the error is built again from the original node.
    if (!read && node.from_text()) return std::unexpected(node.error_at_end(read.error().message));
    return read;
  }
  return std::unexpected(json::invalid_type(node, expecting));
}

// The index links the name and the enumerator both ways: the reader casts it to Kind and the
// writer uses Kind to pick the name. This list and the two below must therefore keep the order of
// their enums, and a new kind goes at the same position in both.
constexpr std::array<std::string_view, 3> resume_kinds = {"none", "cwd", "id"};
constexpr std::array<std::string_view, 3> briefing_kinds = {"none", "arg", "env"};
constexpr std::array<std::string_view, 2> step_kinds = {"file", "jsonMerge"};

// Prepares the reader for one variant's own keys. In an object `kind` is still present and has to
// be accepted; in array form read_tagged has already cut it off, so the first element is the first
// field.
json::ObjectReader variant_reader(json::Node node, std::string_view expecting) {
  json::ObjectReader reader(node, expecting);
  if (node.value().if_object() != nullptr) reader.ignore("kind");
  reader.accept_array_form();
  return reader;
}

// A "none" variant reads nothing but still refuses a second `kind` in its object.
json::Status read_none(json::Node fields, json::ObjectReader& reader) {
  // An array has no keys, so there is no second `kind` to look for.
  if (fields.value().if_object() == nullptr) return {};
  return reader.read();
}

ordered strings(const std::vector<std::string>& texts) {
  // Starts as an array, because a default-made value is null: an empty list is written as [] and
  // stays a list.
  ordered out = ordered::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

// Each of these lists serves both directions: read_json hands it to the ObjectReader and to_json
// to write_fields. A member added to a struct takes part in neither until it is listed here.
constexpr auto verify_fields = std::tuple{
    json::required("command", &WaitingVerify::command),
    json::optional("args", &WaitingVerify::args),
    json::required("contains", &WaitingVerify::contains),
};

constexpr auto setup_fields = std::tuple{
    json::required("file", &WaitingSetup::file),
    json::optional("workingFile", &WaitingSetup::working_file),
    json::optional("steps", &WaitingSetup::steps),
    json::optional("verify", &WaitingSetup::verify),
};

// Both fields are required, so a transcript source is either given in full or left out of the
// profile.
constexpr auto transcript_fields = std::tuple{
    json::required("format", &TranscriptSource::format),
    json::required("dir", &TranscriptSource::dir),
};

// `args` may be absent, so an empty oneShot object still declares the mode; check_profile tells
// that apart from no oneShot at all.
constexpr auto one_shot_fields = std::tuple{json::optional("args", &OneShot::args)};

// The nested parts are read and written through the read_json and to_json overloads of their own
// types. `resume` is the only one of these parts that is required.
constexpr auto profile_fields = std::tuple{
    json::required("id", &AgentProfile::id),
    json::required("name", &AgentProfile::name),
    json::required("command", &AgentProfile::command),
    json::optional("args", &AgentProfile::args),
    json::optional("env", &AgentProfile::env),
    json::required("resume", &AgentProfile::resume),
    json::optional("sessionIdFile", &AgentProfile::session_id_file),
    json::optional("briefing", &AgentProfile::briefing),
    json::optional("waitingFile", &AgentProfile::waiting_file),
    json::optional("workingFile", &AgentProfile::working_file),
    json::optional("waitingSetup", &AgentProfile::waiting_setup),
    json::optional("transcript", &AgentProfile::transcript),
    json::optional("oneShot", &AgentProfile::one_shot),
};

}  // namespace

// The writers of the parts, found by the field lists' writer.
ordered to_json(const ResumeStrategy& resume) {
  ordered out = {{"kind", resume_kinds[static_cast<std::size_t>(resume.kind)]}};
  // Matches what the reader demands. The id kind always gets its list, even an empty one, since
  // reading it back requires `args`; cwd drops an empty list, which reading treats as optional. So
  // cwd without arguments is written as {"kind":"cwd"} and id without any as
  // {"kind":"id","args":[]}.
  if (resume.kind == ResumeStrategy::Kind::id ||
      (resume.kind == ResumeStrategy::Kind::cwd && !resume.args.empty())) {
    out["args"] = strings(resume.args);
  }
  return out;
}

ordered to_json(const BriefingVehicle& briefing) {
  ordered out = {{"kind", briefing_kinds[static_cast<std::size_t>(briefing.kind)]}};
  // Each kind writes only the field that its reader requires, so a leftover value in the other
  // member does not reach the file.
  if (briefing.kind == BriefingVehicle::Kind::arg) out["args"] = strings(briefing.args);
  if (briefing.kind == BriefingVehicle::Kind::env) out["name"] = briefing.name;
  return out;
}

ordered to_json(const WaitingSetupStep& step) {
  ordered out = {{"kind", step_kinds[static_cast<std::size_t>(step.kind)]}, {"path", step.path}};
  if (step.kind == WaitingSetupStep::Kind::file) {
    out["content"] = step.content;
  } else {
    out["marker"] = step.marker;
    // Normalized here as well as on reading, so a step built in memory is written with the same
    // key order as one that was read.
    out["value"] = json::to_ordered_json(normalized(step.value));
  }
  return out;
}

ordered to_json(const WaitingVerify& verify) { return json::write_fields(verify, verify_fields); }
ordered to_json(const WaitingSetup& setup) { return json::write_fields(setup, setup_fields); }
ordered to_json(const TranscriptSource& source) { return json::write_fields(source, transcript_fields); }
ordered to_json(const OneShot& one_shot) { return json::write_fields(one_shot, one_shot_fields); }

json::Status read_json(json::Node node, ResumeStrategy& out) {
  std::size_t kind = 0;
  return read_tagged(node, "internally tagged enum ResumeStrategy", resume_kinds, kind,
                     [&](json::Node fields, std::size_t index) -> json::Status {
                       // Replaces the whole target first, so no arguments of an earlier value
                       // survive. The cast relies on resume_kinds having the order of the enum.
                       out = ResumeStrategy{static_cast<ResumeStrategy::Kind>(index), {}};
                       auto reader = variant_reader(fields, "struct variant ResumeStrategy");
                       if (out.kind == ResumeStrategy::Kind::none) return read_none(fields, reader);
                       // With id a missing `args` is an error, while with cwd it leaves the list
                       // empty: {"kind":"cwd"} is accepted and {"kind":"id"} is refused.
                       if (out.kind == ResumeStrategy::Kind::id) return reader.required("args", out.args).read();
                       return reader.optional("args", out.args).read();
                     });
}

json::Status read_json(json::Node node, BriefingVehicle& out) {
  std::size_t kind = 0;
  return read_tagged(node, "internally tagged enum BriefingVehicle", briefing_kinds, kind,
                     [&](json::Node fields, std::size_t index) -> json::Status {
                       // Both `args` and `name` start empty, and only the one that belongs to the
                       // kind is filled.
                       out = BriefingVehicle{static_cast<BriefingVehicle::Kind>(index), {}, {}};
                       auto reader = variant_reader(fields, "struct variant BriefingVehicle");
                       if (out.kind == BriefingVehicle::Kind::arg) return reader.required("args", out.args).read();
                       if (out.kind == BriefingVehicle::Kind::env) return reader.required("name", out.name).read();
                       return read_none(fields, reader);
                     });
}

json::Status read_json(json::Node node, WaitingSetupStep& out) {
  std::size_t kind = 0;
  return read_tagged(node, "internally tagged enum WaitingSetupStep", step_kinds, kind,
                     [&](json::Node fields, std::size_t index) -> json::Status {
                       // Reset before reading, so the members of the other kind keep their
                       // defaults: a file step has no marker, and a jsonMerge step no content.
                       out = WaitingSetupStep{};
                       out.kind = static_cast<WaitingSetupStep::Kind>(index);
                       auto reader = variant_reader(fields, "struct variant WaitingSetupStep");
                       if (out.kind == WaitingSetupStep::Kind::file) {
                         return reader.required("path", out.path).required("content", out.content).read();
                       }
                       // In array form the order of these calls is the order of the elements after
                       // the kind: path, marker, value.
                       json::Status read = reader.required("path", out.path)
                                               .required("marker", out.marker)
                                               .required("value", out.value)
                                               .read();
                       // Only after a successful read. From here on, two texts that differ just in
                       // key order or in overwritten duplicates yield the same value.
                       if (read) out.value = normalized(out.value);
                       return read;
                     });
}

json::Status read_json(json::Node node, WaitingVerify& out) {
  // With the array form accepted, the order of the field list gives the meaning of each element:
  // command, args, contains. Reordering the list would change how such input is read.
  return json::ObjectReader(node, "struct WaitingVerify").fields(out, verify_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, WaitingSetup& out) {
  return json::ObjectReader(node, "struct WaitingSetup").fields(out, setup_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, TranscriptSource& out) {
  return json::ObjectReader(node, "struct TranscriptSource").fields(out, transcript_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, OneShot& out) {
  return json::ObjectReader(node, "struct OneShot").fields(out, one_shot_fields).accept_array_form().read();
}

// Reads the complete profile in one pass: a failure in a nested part comes back as the failure of
// the whole. `out` may already be partly filled by then, so callers should use it only after
// success.
json::Status read_json(json::Node node, AgentProfile& out) {
  return json::ObjectReader(node, "struct AgentProfile").fields(out, profile_fields).accept_array_form().read();
}

nlohmann::ordered_json to_json(const AgentProfile& profile) { return json::write_fields(profile, profile_fields); }

// Shares to_json with the pretty form, so the two texts differ in layout and not in content.
std::string to_compact_text(const AgentProfile& profile) {
  return json::write(to_json(profile), json::Layout::compact);
}

std::string to_pretty_text(const AgentProfile& profile) {
  return json::write(to_json(profile), json::Layout::pretty);
}

}  // namespace mq::agents::profile
