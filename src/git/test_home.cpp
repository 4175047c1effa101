// The temporary engine home of project tests.
#include "git/test_home.h"

#include <cstdlib>

namespace mq::git::testing {

TempHome::TempHome() {
  if (const char* old = std::getenv("QUILLARET_HOME")) m_previous = old;
  ::setenv("QUILLARET_HOME", m_dir.path().c_str(), 1);
}

TempHome::~TempHome() {
  if (m_previous) {
    ::setenv("QUILLARET_HOME", m_previous->c_str(), 1);
  } else {
    ::unsetenv("QUILLARET_HOME");
  }
}

}  // namespace mq::git::testing
