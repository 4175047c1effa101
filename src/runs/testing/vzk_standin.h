// Test support: a chain-runner executable that runs the stand-in under a fixed mode.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace mq::runs::testing {

inline std::string vzk_standin() { return std::string(MQ_SOURCE_DIR) + "/tests/standins/vzk"; }

// Writes `<folder>/kestrune` that runs the stand-in with the given variables set, and returns it.
inline std::filesystem::path vzk_wrapper(const std::filesystem::path& folder, const std::string& variables) {
  const auto path = folder / "kestrune";
  std::ofstream(path) << "#!/bin/sh\n" << variables << " exec " << vzk_standin() << " \"$@\"\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace mq::runs::testing
