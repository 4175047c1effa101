// The page's channel to the native side: commands in, answers and events out.
#include "shell/bridge_protocol.h"
#include "shell/gtk_support.h"
#include "shell/navigation.h"
#include "shell/shell_impl.h"

#include <atomic>
#include <memory>

namespace mq::shell {
namespace {

constexpr std::size_t max_held_events = 4096;

// For the start-up benchmark: with MQ_STARTUP_TRACE set, the wall-clock times at which the
// page's bridge first came up and the page got its first command answer go to standard error.
void trace_once(bool& traced, const char* what) {
  if (traced) return;
  traced = true;
  if (g_getenv("MQ_STARTUP_TRACE") == nullptr) return;
  std::fprintf(stderr, "[startup] %s at %lld ms\n", what,
               static_cast<long long>(g_get_real_time() / 1000));
}

void trace_first_answer() {
  static bool traced = false;
  trace_once(traced, "first answer");
}

void trace_page_ready() {
  static bool traced = false;
  trace_once(traced, "page ready");
}

// One page request waiting for its answer. Created and released on the main thread only.
struct PendingReply {
  WindowShell::Impl* impl;
  WebKitScriptMessageReply* reply;
  JSCContext* js_context;
  std::uint64_t generation;

  bool command = false;  // an invoke, not one of the bridge's own messages

  PendingReply(WindowShell::Impl* owner, WebKitScriptMessageReply* message_reply,
               JSCContext* context)
      : impl(owner),
        reply(webkit_script_message_reply_ref(message_reply)),
        js_context(JSC_CONTEXT(g_object_ref(context))),
        generation(owner->generation) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js_context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const std::string& envelope) const {
    // A page that has reloaded since must not see an answer meant for its predecessor.
    if (generation != impl->generation) return;
    JSCValue* value = jsc_value_new_string(js_context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    if (command) trace_first_answer();
  }
};

// Answers from any thread; the answer is carried to the main thread in order with events.
class PageResponder final : public lib::Responder {
 public:
  explicit PageResponder(std::shared_ptr<PendingReply> pending) : m_pending(std::move(pending)) {}
  void mark_command() { m_pending->command = true; }
  ~PageResponder() override {
    // The WebKit objects must be released on the main thread, whichever thread drops us.
    post_to_main([pending = std::move(m_pending)] {});
  }

  void resolve(std::string json_text) override { send(resolved_envelope(json_text)); }
  void reject(nlohmann::ordered_json value) override { send(rejected_envelope(value)); }

 private:
  void send(std::string envelope) {
    if (m_answered.exchange(true)) return;  // answered once only
    post_to_main([pending = m_pending, envelope = std::move(envelope)] {
      pending->answer(envelope);
    });
  }

  std::shared_ptr<PendingReply> m_pending;
  std::atomic<bool> m_answered{false};
};

void run_window_command(WindowShell::Impl& impl, WindowCommand command, lib::Responder& responder) {
  switch (command) {
    case WindowCommand::minimize:
      impl.window_op(lib::WindowOp::minimize);
      break;
    case WindowCommand::toggle_maximize:
      impl.window_op(lib::WindowOp::toggle_maximize);
      break;
    case WindowCommand::close:
      impl.window_op(lib::WindowOp::close);
      break;
    case WindowCommand::destroy:
      impl.window_op(lib::WindowOp::destroy);
      break;
    case WindowCommand::start_dragging:
      impl.window_op(lib::WindowOp::start_dragging);
      break;
    case WindowCommand::is_maximized:
      responder.resolve(impl.self->window_is_maximized() ? "true" : "false");
      return;
  }
  responder.resolve("null");
}

void handle_message(WindowShell::Impl& impl, std::string_view text,
                    std::unique_ptr<PageResponder> responder) {
  auto message = parse_page_message(text, impl.token);
  if (!message) {
    responder->reject(message.error());
    return;
  }
  if (auto* invoke = std::get_if<InvokeMessage>(&*message)) {
    responder->mark_command();
    if (const auto command = window_command(invoke->command)) {
      run_window_command(impl, *command, *responder);
      return;
    }
    CommandRequest request{.name = std::move(invoke->command),
                           .arguments = std::move(invoke->arguments),
                           .responder = std::move(responder)};
    bool handled = false;
    if (impl.options.on_command) {
      guarded("a command", [&] { handled = impl.options.on_command(request); });
    }
    if (!handled && request.responder) {
      request.responder->reject("Command " + request.name + " not found");
    }
    return;
  }
  if (auto* listen = std::get_if<ListenMessage>(&*message)) {
    impl.listeners[listen->id] = listen->event;
  } else if (auto* unlisten = std::get_if<UnlistenMessage>(&*message)) {
    impl.listeners.erase(unlisten->id);
  } else if (std::holds_alternative<ReadyMessage>(*message)) {
    impl.page_ready = true;
    trace_page_ready();
    if (impl.recovering) {
      impl.recovering = false;
      std::fprintf(stderr, "[shell] the page is back after its web process ended\n");
    }
    while (!impl.held_events.empty()) {
      auto script = std::move(impl.held_events.front());
      impl.held_events.pop_front();
      impl.deliver_event(std::move(script));
    }
  }
  responder->resolve("null");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* impl = static_cast<WindowShell::Impl*>(data);
  guarded("a page message", [&] {
    auto responder = std::make_unique<PageResponder>(
        std::make_shared<PendingReply>(impl, reply, jsc_value_get_context(value)));
    // Only the main frame of our own page may talk to us: the view must show app://, and the
    // message must carry the token that only the injected script knows.
    const char* uri = impl->view != nullptr ? webkit_web_view_get_uri(impl->view) : nullptr;
    if (uri == nullptr || !is_app_uri(uri) || !jsc_value_is_string(value)) {
      responder->reject("the message was refused");
      return;
    }
    char* text = jsc_value_to_string(value);
    const std::string message(text != nullptr ? text : "");
    g_free(text);
    handle_message(*impl, message, std::move(responder));
  });
  return TRUE;
}

}  // namespace

void WindowShell::Impl::install_bridge(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::mq", gcb(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "mq", nullptr);
  const std::string source = bridge_script(token);
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void WindowShell::Impl::deliver_event(std::string script) {
  if (view == nullptr) return;
  if (!page_ready) {
    if (held_events.size() == max_held_events) held_events.pop_front();
    held_events.push_back(std::move(script));
    return;
  }
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WindowShell::Impl::page_started_loading() {
  ++generation;
  page_ready = false;
  listeners.clear();
}

bool WindowShell::Impl::page_listens_to(std::string_view event) const {
  for (const auto& [id, name] : listeners) {
    if (name == event) return true;
  }
  return false;
}

}  // namespace mq::shell
