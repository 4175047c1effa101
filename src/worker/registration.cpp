// Registration of specification versions on the coordination server.
#include "worker/registration.h"

#include <algorithm>

#include "util/result.h"
#include "worker/io_error.h"
#include "worker/ombrisk_source.h"

namespace mq::worker::ombrisk_client {
namespace {

// Turns the library's parse exception into an error value, so callers can pass it on through
// MQ_ASSIGN_OR_RETURN; what names the answer in the message.
std::expected<nlohmann::json, CoreError> parsed(const std::string& text, const std::string& what) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(io(what + " did not parse: " + error.what()));
  }
}

// A cursor is sent as the server gave it, so it must not be able to alter the request line.
bool sendable_cursor(const std::string& cursor) {
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
  // refused as control characters.
  return std::none_of(cursor.begin(), cursor.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ' || c == '#';
  });
}

}  // namespace

std::optional<std::uint64_t> number_at(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  // A value built in code from a signed int is stored as signed, so 7 is accepted here and -1 is
  // not. A float such as 7.0 or a string "7" gives nullopt.
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return std::nullopt;
}

// Walks the listing page by page. The outer error means the search failed, an inner nullopt that
// it ended without a match, and an empty string that the title matched but its item had no string
// id.
std::expected<std::optional<std::string>, CoreError> Client::find(const std::string& title) const {
  std::optional<std::string> cursor;
  while (true) {
    // The cursor is appended without encoding, which is why it is checked at the end of the
    // previous round.
    const std::string path = cursor ? "/specifications?limit=100&cursor=" + *cursor : "/specifications?limit=100";
    MQ_ASSIGN_OR_RETURN(const auto answer, m_transport->send(ombrisk::Request{.method = "GET", .path = path}));
    if (answer.status != 200) {
      return std::unexpected(io("the server answered " + std::to_string(answer.status) + " when asked for its specifications"));
    }
    MQ_ASSIGN_OR_RETURN(const auto page, parsed(answer.text, "the listing"));
    // find on a value that is not an object returns end() instead of throwing, so it may run
    // before the is_object test.
    if (const auto items = page.find("items"); page.is_object() && items != page.end() && items->is_array()) {
      for (const auto& item : *items) {
        const auto named = item.is_object() ? item.find("title") : item.end();
        // The comparison is exact and case-sensitive, and the first match ends the search, so
        // later duplicates are not seen.
        if (item.is_object() && named != item.end() && named->is_string() && named->get<std::string>() == title) {
          const auto id = item.find("id");
          return std::optional<std::string>(id != item.end() && id->is_string() ? id->get<std::string>() : "");
        }
      }
    }
    const auto next = page.is_object() ? page.find("nextCursor") : page.end();
    // A missing, null or non-string nextCursor marks the last page.
    if (!page.is_object() || next == page.end() || !next->is_string()) return std::nullopt;
    // The same cursor again would never end the search.
    if (cursor && *cursor == next->get<std::string>()) return std::nullopt;
    cursor = next->get<std::string>();
    if (!sendable_cursor(*cursor)) {
      return std::unexpected(io("the server's listing cursor holds a character that cannot be sent in a request"));
    }
  }
}

// Only a POST changes anything on the server, and it is reached after the lookup, the id check and
// the comparison of hashes. A conflict is returned as a value, not as an error.
std::expected<Registration, CoreError> Client::register_spec(const SpecToRegister& spec) const {
  MQ_ASSIGN_OR_RETURN(const auto found, find(spec.id));
  if (!found) return NotOnServer{};
  const std::string& server_id = *found;
  // The id goes into the path as it is: one that could alter it is not used.
  if (!ombrisk::usable_id(server_id)) {
    return std::unexpected(io("the server names " + spec.id + " with an id that cannot be used in a request"));
  }
  const std::string versions = "/specifications/" + server_id + "/versions";
  MQ_ASSIGN_OR_RETURN(const auto current, m_transport->send(ombrisk::Request{.method = "GET", .path = versions + "/current"}));
  if (current.status == 200) {
    MQ_ASSIGN_OR_RETURN(const auto value, parsed(current.text, "the version"));
    // Only the hash is compared: a new commit with the same body posts nothing.
    if (ombrisk::string_at(value, "bodyHash") == spec.body_hash) return Unchanged{};
  } else if (current.status != 404) {
    return std::unexpected(io("the server answered " + std::to_string(current.status) + " when asked for the version in force"));
  }
  // Starting from an array makes a specification without criteria send [] and not null.
  nlohmann::json criteria = nlohmann::json::array();
  for (const auto& [id, text] : spec.criteria) criteria.push_back({{"id", id}, {"text", text}});
  const nlohmann::json body{{"bodyHash", spec.body_hash}, {"commit", spec.commit}, {"criteria", std::move(criteria)}};
  // With the replace handler, invalid UTF-8 in the texts becomes U+FFFD; the default handler would
  // make dump throw.
  MQ_ASSIGN_OR_RETURN(const auto posted,
                      m_transport->send(ombrisk::Request{
                          .method = "POST",
                          .path = versions,
                          .body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}));
  if (posted.status == 200 || posted.status == 201) {
    MQ_ASSIGN_OR_RETURN(const auto value, parsed(posted.text, "the registration"));
    auto number = number_at(value, "number");
    // The number may also sit one level down: {"version": {"number": 4}} gives 4. The contains
    // test is needed because operator[] on a const object requires the key to exist.
    if (!number && value.is_object() && value.contains("version")) number = number_at(value["version"], "number");
    // Zero means the server accepted the version but its answer held no readable number.
    return Registered{.number = number.value_or(0)};
  }
  if (posted.status == 409) {
    // Parsing without exceptions keeps a 409 a Conflict even when its body is not JSON; the
    // version is then 0.
    const auto value = nlohmann::json::parse(posted.text, nullptr, false);
    return Conflict{.version = value.is_discarded() ? 0 : number_at(value, "version").value_or(0)};
  }
  return std::unexpected(io("the server refused to register '" + spec.id + "' with " + std::to_string(posted.status)));
}

}  // namespace mq::worker::ombrisk_client
