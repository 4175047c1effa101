// The HTTP transport to the coordination server, over libcurl.
#include "worker/transport.h"

#include <array>
#include <mutex>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include "util/utf8.h"
#include "worker/io_error.h"

namespace mq::worker::ombrisk {
namespace {

// A body of exactly 10485760 bytes is still kept, since collect drops only what goes past this
// figure.
constexpr std::size_t answer_ceiling = 10 * 1024 * 1024;

struct Body {
  std::string text;
  bool too_long = false;
};

// libcurl calls this once per piece of the body, possibly many times for one answer. It has to
// return the full byte count even for data it drops: a smaller number makes libcurl abort the
// transfer, and send would then report an error in place of the status.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t bytes = size * count;
  // The flag has to be tested as well as the size. Once the text is cleared its size is 0 again,
  // so a later small piece would fit and the tail of a long body would pass for the whole.
  if (body->too_long || body->text.size() + bytes > answer_ceiling) {
    body->too_long = true;
    body->text.clear();
    return bytes;  // read on, keep nothing: the status still counts
  }
  body->text.append(data, bytes);
  return bytes;
}

// "scheme://host[:port]..." split into the scheme and the host (brackets of IPv6 removed).
std::pair<std::string, std::string> scheme_and_host(const std::string& base) {
  const auto colon = base.find("://");
  if (colon == std::string::npos) return {"", ""};
  std::string scheme = base.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string rest = base.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  std::string host;
  if (!rest.empty() && rest.front() == '[') {
    // For "[::1]:80" the closing bracket is at index 4, so 4 - 1 = 3 characters are taken from
    // index 1, giving "::1". Without a closing bracket all that follows the opening one is the
    // host.
    host = rest.substr(1, rest.find(']') == std::string::npos ? std::string::npos : rest.find(']') - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return {scheme, host};
}

bool loopback(const std::string& host) {
  if (host == "localhost") return true;
  in6_addr six{};
  if (::inet_pton(AF_INET6, host.c_str(), &six) == 1) return IN6_IS_ADDR_LOOPBACK(&six);
  in_addr four{};
  return ::inet_pton(AF_INET, host.c_str(), &four) == 1 && (ntohl(four.s_addr) >> 24) == 127;
}

// Several transports may be built on different threads. call_once lets one of them initialise
// libcurl while the others wait until it has finished.
void once_global() {
  static std::once_flag flag;
  std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// send reads this at the start of each exchange, so a new value governs the next call and not one
// already running.
std::chrono::milliseconds& exchange_limit() {
  static std::chrono::milliseconds limit{30000};
  return limit;
}

// A base without "://" gives an empty scheme and is refused like any other unlisted one. Loopback
// excuses plain http only.
std::optional<std::string> token_refusal(const std::string& base) {
  const auto [scheme, host] = scheme_and_host(base);
  if (scheme == "https") return std::nullopt;
  if (scheme == "http" && loopback(host)) return std::nullopt;
  return "the credential is only ever sent over https, or over http to this machine, and " + base + " is neither";
}

// The connection cache shared by the calls of one transport, guarded as libcurl asks.
struct Http::Shared {
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, indexed by the curl_lock_data value that libcurl passes to
  // the callbacks.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

Http::Http(std::string base, std::string token) : m_token(std::move(token)), m_shared(std::make_unique<Shared>()) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  m_base = std::move(base);
  once_global();
  m_shared->share = curl_share_init();
  if (m_shared->share != nullptr) {
    // curl_share_setopt is variadic, so the leading plus is needed to turn the lambda into the
    // plain function pointer libcurl expects.
    curl_share_setopt(m_shared->share, CURLSHOPT_LOCKFUNC,
                      +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                        static_cast<Shared*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
                      });
    curl_share_setopt(m_shared->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
      static_cast<Shared*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
    });
    // libcurl keeps this raw pointer. It stays valid because Shared lives on the heap and Http
    // cannot be copied.
    curl_share_setopt(m_shared->share, CURLSHOPT_USERDATA, m_shared.get());
    curl_share_setopt(m_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
}

Http::~Http() {
  // The share is released before m_shared destroys the mutexes its callbacks use. No send may
  // still be running by then.
  if (m_shared->share != nullptr) curl_share_cleanup(m_shared->share);
}

std::expected<Answer, CoreError> Http::send(const Request& request) {
  // Both checks come before a handle exists, so a refused request opens no connection.
  if (auto refused = token_refusal(m_base)) return std::unexpected(io(*refused));
  if (m_token.find_first_of("\r\n") != std::string::npos) {
    return std::unexpected(io("the credential holds a line break, which no request header can carry"));
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return std::unexpected(io("the HTTP client could not be made"));
  const std::string url = m_base + request.path;
  Body body;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Authorization: Bearer " + m_token).c_str());
  if (request.idempotency_key) headers = curl_slist_append(headers, ("Idempotency-Key: " + *request.idempotency_key).c_str());
  const bool sends_body = request.method != "GET" && request.body.has_value();
  // curl's own Content-Type for a form and its "Expect: 100-continue" are never sent.
  headers = curl_slist_append(headers, sends_body ? "Content-Type: application/json" : "Content-Type:");
  // A header name with nothing after its colon tells libcurl to leave that header out.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as its 3xx status, so the credential goes only to the address that
  // token_refusal examined.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Timeouts must not rely on signals, as several threads may be in send at once.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(exchange_limit().count()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  if (m_shared->share != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, m_shared->share);
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    const std::string& bytes = sends_body ? *request.body : std::string();
    // This replaces only the method word. The body options below make libcurl treat a PUT as a
    // POST with another name.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The size has to be set before the copy: COPYPOSTFIELDS copies that many bytes, and would
    // otherwise stop at the first NUL.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sends_body ? bytes.size() : 0));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, sends_body ? bytes.c_str() : "");
  }
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // libcurl does not copy the header list, so it is freed only after the exchange.
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  // Only the client's own description: never the address, the credential or the body.
  if (code != CURLE_OK) return std::unexpected(io(curl_easy_strerror(code)));
  Answer answer{.status = static_cast<std::uint16_t>(status), .text = std::move(body.text)};
  // UTF-8 is checked on the whole text, because a piece handed to collect may end in the middle of
  // a character.
  if (body.too_long || !util::utf8::is_valid(answer.text)) answer.text.clear();
  return answer;
}

}  // namespace mq::worker::ombrisk
