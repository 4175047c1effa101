// A command for another subsystem to start: program, arguments and extra environment.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mq::commands {

struct CommandSpec {
  std::string command;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

}  // namespace mq::commands
