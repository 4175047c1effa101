// Choosing a chain's work source by where its governance root's work lives.
#include "preferences/preferences.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/text.h"
#include "worker/io_error.h"
#include "worker/ombrisk_source.h"
#include "worker/source_for.h"

namespace mq::worker::select {
namespace {

// An address or path made only of white space counts as not declared.
bool blank(const std::optional<std::string>& value) { return !value || util::text::trim(*value).empty(); }

// Checks run from the cheapest to the most specific: address, credential path, file content, then
// whether the address may carry the credential. The first failure is the one reported, and
// messages name the credential's path, not its content.
std::expected<ombrisk::Server, CoreError> declared_server() {
  const auto preferences = preferences::load();
  constexpr const char* lives = "this project declares that its work lives on the server, and this installation has no ";
  if (blank(preferences.ombrisk_url)) return std::unexpected(io(std::string(lives) + "server address declared"));
  if (blank(preferences.ombrisk_token_path)) return std::unexpected(io(std::string(lives) + "worker credential declared"));
  const std::string& path = *preferences.ombrisk_token_path;
  auto text = util::fs::read_file(path);
  if (!text) return std::unexpected(io("the worker credential at " + path + " cannot be read: " + text.error().description()));
  // Trimmed because a token file commonly ends in a line feed, which must not become part of the
  // credential: " secret\n" yields "secret".
  const std::string credential(util::text::trim(*text));
  if (credential.empty()) return std::unexpected(io("the worker credential at " + path + " is empty"));
  // Refused here, before a chain starts, rather than on its first request.
  if (auto refused = ombrisk::token_refusal(*preferences.ombrisk_url)) return std::unexpected(io(*refused));
  return ombrisk::Server{.address = *preferences.ombrisk_url, .credential = credential, .domains = preferences.ombrisk_domains};
}

}  // namespace

// Each step returns its error at once, so a residence that cannot be read stops the choice before
// any source is built.
std::expected<Source, CoreError> source_for(const std::filesystem::path& root, const std::filesystem::path& repository,
                                            const std::filesystem::path& worktree, git::Work work) {
  MQ_ASSIGN_OR_RETURN(const auto residence, residence_of(root));
  // This branch does not look at the preferences, so local work needs no server address or
  // credential.
  if (residence == Residence::github) {
    MQ_ASSIGN_OR_RETURN(auto local, git::GitWorkSource::with_default_home(root, repository, std::move(work)));
    return Source(std::move(local));
  }
  MQ_ASSIGN_OR_RETURN(auto server, declared_server());
  MQ_ASSIGN_OR_RETURN(auto remote, ombrisk::OmbriskWorkSource::with_default_home(std::move(server), root, repository, worktree));
  return Source(std::move(remote));
}

}  // namespace mq::worker::select
