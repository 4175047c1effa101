// Builds the content security policy header from fixed directives and the web build's hashes.
#include "shell/csp.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace mq::shell {
namespace {

// Builds the header by starting from a fixed list of directives, appending the sources from the
// extra JSON, and joining the result. Names and sources are checked before they are added, and the
// first bad one ends the call with a reason, so no partial policy is returned.
bool is_directive_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '-';
  });
}

// A source expression is one token: no separators, no spaces, nothing a header could split on.
bool is_source_token(std::string_view source) {
  // Admits printable ASCII from 0x21 to 0x7e except ';' and ',', which shuts out spaces, line
  // breaks and bytes from 0x80 up.
  return !source.empty() && std::all_of(source.begin(), source.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && c != ';' && c != ',';
  });
}

}  // namespace

std::expected<std::string, std::string> content_security_policy(std::string_view extra_sources) {
  // A vector, not a map, so the header keeps this order and new directives go at the end.
  std::vector<std::pair<std::string, std::string>> directives{
      {"default-src", "'self'"},   {"script-src", "'self'"},     {"style-src", "'self'"},
      {"img-src", "'self' data:"}, {"font-src", "'self'"},       {"connect-src", "'self'"},
      {"object-src", "'none'"},    {"base-uri", "'none'"},       {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
  };

  const auto extra = nlohmann::json::parse(extra_sources, nullptr, /*allow_exceptions=*/false);
  if (extra.is_discarded() || !extra.is_object()) {
    return std::unexpected(std::string("the policy sources are not a JSON object"));
  }
  for (const auto& [name, sources] : extra.items()) {
    if (!is_directive_name(name)) return std::unexpected("bad policy directive \"" + name + "\"");
    if (!sources.is_array()) {
      return std::unexpected("the sources of " + name + " are not a list");
    }
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const auto& directive) { return directive.first == name; });
    if (it == directives.end()) {
      directives.emplace_back(name, "'self'");
      // The insertion may have moved the vector's storage, so the iterator is taken again.
      it = std::prev(directives.end());
    }
    for (const auto& source : sources) {
      if (!source.is_string() || !is_source_token(source.get_ref<const std::string&>())) {
        return std::unexpected("bad source in " + name + ": " + source.dump());
      }
      it->second += ' ';
      it->second += source.get_ref<const std::string&>();
    }
  }

  std::string header;
  for (const auto& [name, value] : directives) {
    // Separates without a trailing "; ": the first directive finds the header still empty.
    if (!header.empty()) header += "; ";
    header += name + ' ' + value;
  }
  return header;
}

}  // namespace mq::shell
