// The defaults of what sessions ask of neighbouring subsystems.
#include "pty/neighbours.h"

#include "lib/shared_state.h"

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

Neighbours present_neighbours() {
  // Open projects answer for their folders.
  Neighbours present = absent_neighbours();
  present.project_root = [](lib::App& app, std::string_view project_id) -> Neighbours::MaybeFolder {
    return app.get<projects::ProjectRegistry>().root_of(std::string(project_id));
  };
  return present;
}

Neighbours& neighbours() {
  static Neighbours in_use = present_neighbours();
  return in_use;
}

}  // namespace mq::pty
