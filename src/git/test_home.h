// Test fixture: a temporary QUILLARET_HOME (engine home, with the application home inside it)
// for the length of one test, the previous value put back afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "git/test_repo.h"

namespace mq::git::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The engine home.
  [[nodiscard]] const std::filesystem::path& path() const { return m_dir.path(); }
  // `<home>/ui-state/projects`.
  [[nodiscard]] std::filesystem::path projects_dir() const { return path() / "ui-state" / "projects"; }

 private:
  git::testing::TempDir m_dir;
  std::optional<std::string> m_previous;
};

}  // namespace mq::git::testing
