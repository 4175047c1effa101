// The defaults of what sessions ask of neighbouring subsystems.
#include "pty/neighbours.h"

namespace mq::pty {

Neighbours absent_neighbours() {
  return Neighbours{
      .session_ended = [](lib::App&, std::string_view) {},
      .thread_console_folder = [](lib::App&, std::string_view) -> Neighbours::Folder {
        return std::unexpected(CoreError::console_no_thread("thread"));
      },
      .project_root = [](lib::App&, std::string_view) -> Neighbours::MaybeFolder { return std::nullopt; },
      .chain_run_root = [](lib::App&, std::string_view) -> Neighbours::MaybeFolder { return std::nullopt; },
  };
}

Neighbours& neighbours() {
  static Neighbours in_use = absent_neighbours();
  return in_use;
}

}  // namespace mq::pty
