// Addresses and messages lose the user information of scheme addresses.
#include "projects/credentials.h"

#include <gtest/gtest.h>

namespace mq::projects {
namespace {

TEST(CredentialsTest, AddressesLoseTheirUserInformation) {
  struct Case {
    std::string_view url;
    std::string_view stored;
  };
  const Case cases[] = {
      {"https://user:secret@github.com/o/r.git", "https://github.com/o/r.git"},
      {"https://token@host", "https://host"},
      {"ssh://git@host:22/o/r", "ssh://host:22/o/r"},
      {"https://a@b@host/x@y", "https://host/x@y"},
      {"https://host/o/r.git", "https://host/o/r.git"},
      {"git@github.com:o/r.git", "git@github.com:o/r.git"},
      {"file:///srv/r.git", "file:///srv/r.git"},
      {"/srv/a@b/r.git", "/srv/a@b/r.git"},
      {"://user@host", "://user@host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(without_userinfo(c.url), c.stored);
  }
}

TEST(CredentialsTest, MessagesLoseEveryUserInformation) {
  EXPECT_EQ(redact_userinfo("fatal: repository 'https://u:p@h/r/' not found\nalso http://x@y.z, ok"),
            "fatal: repository 'https://h/r/' not found\nalso http://y.z, ok");
  EXPECT_EQ(redact_userinfo("mail me@host about https://host/a"), "mail me@host about https://host/a");
}

}  // namespace
}  // namespace mq::projects
