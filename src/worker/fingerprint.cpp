// Fingerprints of specifications and the worker's texts for unexpected statuses.
#include <algorithm>
#include <cstdio>

#include <openssl/sha.h>

#include "worker/transport.h"

namespace mq::worker::ombrisk {

// The accepted list is looked at first, so a caller that lists 409 gets success and not the
// conflict text below. Every other status becomes an io error.
std::expected<void, CoreError> expect(std::uint16_t status, const std::vector<std::uint16_t>& accepted) {
  if (std::find(accepted.begin(), accepted.end(), status) != accepted.end()) return {};
  switch (status) {
    case 401: return std::unexpected(CoreError::from_io(std::string("the worker credential is not one the server accepts")));
    case 403:
      return std::unexpected(CoreError::from_io(std::string(
          "this worker asked for something outside its scope, which is a defect of this adapter and not of the credential")));
    case 409:
      return std::unexpected(
          CoreError::from_io(std::string("the server refused: the lease or the idempotency key is in conflict")));
    case 503: return std::unexpected(CoreError::from_io(std::string("the server cannot serve right now")));
    default: return std::unexpected(CoreError::from_io("the server answered " + std::to_string(status)));
  }
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  // Two digits and a NUL. The width in %02x keeps leading zeros, so byte 0x0a gives 0a and the
  // result always has 64 characters.
  char pair[3];
  for (const unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// Appends text as a quoted JSON string. Only control characters, quotes and backslashes are
// escaped; bytes from 0x80 up pass through unchanged, without a UTF-8 check.
void canonical_string(std::string_view text, std::string& out) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // Where char is signed, bytes from 0x80 up would be negative without this cast and would
        // be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Key order is fixed and there is no white space, so equal input gives equal bytes. Body a with
// one criterion 1, b gives {"body":"a","criteria":[{"id":"1","text":"b"}]}. Criteria keep the
// order given, so reordering them changes the text.
std::string canonical_pair(std::string_view body, const std::vector<std::pair<std::string, std::string>>& criteria) {
  std::string out = "{";
  canonical_string("body", out);
  out += ':';
  canonical_string(body, out);
  out += ',';
  canonical_string("criteria", out);
  out += ":[";
  for (std::size_t i = 0; i < criteria.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    canonical_string("id", out);
    out += ':';
    canonical_string(criteria[i].first, out);
    out += ',';
    canonical_string("text", out);
    out += ':';
    canonical_string(criteria[i].second, out);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace mq::worker::ombrisk

namespace mq::worker::ombrisk_client {

// The hash covers the canonical bytes, so altering the spacing, key order or escapes of
// canonical_pair alters the fingerprints.
std::string fingerprint_of(std::string_view body, const std::vector<std::pair<std::string, std::string>>& criteria) {
  return ombrisk::sha256_hex(ombrisk::canonical_pair(body, criteria));
}

}  // namespace mq::worker::ombrisk_client
