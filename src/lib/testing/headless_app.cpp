// The headless command surface of the tests.
#include "lib/testing/headless_app.h"

#include "lib/outcome.h"
#include "lib/shared_state.h"
#include "lib/table_setup.h"
#include "lib/testing/patience.h"


namespace mq::lib::testing {

// Runs a named command through the dispatcher and hands its answer back to the caller. Responder
// and caller share one slot, so the answer can be recorded on another thread while dispatch waits.
HeadlessApp::HeadlessApp(RecordingShell::MainThread mode)
    : m_shell(mode),
      m_app(m_shell, MQ_TESTING_SOURCE_DIR),
      m_table(build_command_table()),
      m_dispatcher(*m_table, m_app, m_pool) {
  register_shared_state(m_app.state());
}

Answered HeadlessApp::dispatch(std::string_view name, std::string_view arguments) {
  auto slot = std::make_shared<RecordingResponder::Slot>();
  CommandRequest request{.name = std::string(name),
                         .responder = std::make_unique<RecordingResponder>(slot)};
  // Unreadable arguments do not end the call: the error travels inside the request.
  if (auto value = arguments_from_text(arguments)) {
    request.arguments = std::move(*value);
  } else {
    request.unreadable_arguments = std::move(value.error());
  }
  if (!m_dispatcher.dispatch(request)) {
    request.responder->reject(nlohmann::ordered_json(not_found_text(request.name)));
  }
  auto answer = RecordingResponder::wait(*slot, kPatience);
  // A timeout comes back as an unresolved answer with a marker text.
  return answer.value_or(Answered{.resolved = false, .json = "<no answer>"});
}

}  // namespace mq::lib::testing
