// The warning outlet of git integration.
#include "git/warn.h"

#include <cstdio>
#include <string>

namespace mq::git {

void warned(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace mq::git
