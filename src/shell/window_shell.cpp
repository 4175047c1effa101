// The window shell's life: creation, the event loop, the exit path and the ShellPort.
#include "shell/window_shell.h"

#include "shell/bridge_protocol.h"
#include "shell/config.h"
#include "shell/gtk_support.h"
#include "shell/shell_impl.h"

#include <glib-unix.h>

#include <csignal>
#include <cstring>

namespace mq::shell {

void post_to_main(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("a main-thread task", [&] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && flag == argv[i]) return true;
  }
  return false;
}

WindowShell& WindowShell::create(ShellOptions options) {
  // Deliberately leaked; see the header.
  return *new WindowShell(std::move(options));
}

WindowShell::WindowShell(ShellOptions options) : m_impl(std::make_unique<Impl>()) {
  m_impl->self = this;
  m_impl->options = std::move(options);
  m_impl->token = make_bridge_token();
}

WindowShell::~WindowShell() = default;

void WindowShell::configure(ShellOptions options) { m_impl->options = std::move(options); }

namespace {

gboolean exit_on_signal(gpointer data) {
  auto* impl = static_cast<WindowShell::Impl*>(data);
  guarded("the exit on a signal", [&] {
    impl->request_exit();
    if (impl->window != nullptr) {
      gtk_widget_destroy(impl->window);
    } else {
      gtk_main_quit();
    }
  });
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::expected<void, std::string> WindowShell::run(AppContext context, int& argc, char**& argv) {
  Impl& impl = *m_impl;
  impl.context = std::move(context);
  g_set_prgname(std::string(config::product_name).c_str());
  g_set_application_name(std::string(config::product_name).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    return std::unexpected(std::string("cannot open the display"));
  }

  impl.create_window();

  if (impl.options.exit_signal_fd >= 0) {
    g_unix_fd_add(
        impl.options.exit_signal_fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          exit_on_signal(data);
          return G_SOURCE_REMOVE;  // once is enough: the loop is ending
        },
        &impl);
  } else {
    for (int signal_number : {SIGTERM, SIGINT}) g_unix_signal_add(signal_number, exit_on_signal, &impl);
  }

  // The setup step runs once the loop is running and the window exists.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        if (!impl->setup_done && impl->options.on_setup) {
          impl->setup_done = true;
          guarded("the setup step", [&] { impl->options.on_setup(*impl->self); });
        }
        return G_SOURCE_REMOVE;
      },
      &impl, nullptr);

  gtk_main();

  impl.request_exit();
  if (impl.options.on_run_event) {
    guarded("the exit clean-up", [&] { impl.options.on_run_event(RunEvent::exit); });
  }
  return {};
}

void WindowShell::Impl::request_exit() {
  if (exit_requested) return;
  exit_requested = true;
  if (options.on_run_event) {
    guarded("the exit clean-up", [&] { options.on_run_event(RunEvent::exit_requested); });
  }
}

void WindowShell::emit(std::string_view event, nlohmann::ordered_json payload) {
  // Serialise on the calling thread; only the hand-over to the page happens on the main thread.
  post_to_main([impl = m_impl.get(), script = event_script(event, payload)]() mutable {
    impl->deliver_event(std::move(script));
  });
}

void WindowShell::run_on_main(std::function<void()> task) { post_to_main(std::move(task)); }

void WindowShell::window(lib::WindowOp op) { m_impl->window_op(op); }

bool WindowShell::window_is_maximized() {
  return m_impl->window != nullptr && gtk_window_is_maximized(GTK_WINDOW(m_impl->window));
}

void WindowShell::Impl::window_op(lib::WindowOp op) {
  if (window == nullptr) return;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  switch (op) {
    case lib::WindowOp::minimize:
      gtk_window_iconify(gtk_window);
      return;
    case lib::WindowOp::toggle_maximize:
      if (gtk_window_is_maximized(gtk_window)) {
        gtk_window_unmaximize(gtk_window);
      } else {
        gtk_window_maximize(gtk_window);
      }
      return;
    case lib::WindowOp::close:
      // Synthesises delete-event, which raises the close request (window_setup.cpp).
      gtk_window_close(gtk_window);
      return;
    case lib::WindowOp::destroy:
      // Never destroy the view inside one of its own signal handlers: defer to the loop.
      post_to_main([this] {
        if (window != nullptr) gtk_widget_destroy(window);
      });
      return;
    case lib::WindowOp::start_dragging:
      start_dragging();
      return;
  }
}

void WindowShell::Impl::start_dragging() {
  // The page asks asynchronously, so there is no current event; use the saved press. Without a
  // button still held down the window manager would keep the window glued to the pointer.
  if (window == nullptr || press == nullptr) return;
  const auto& button = press->button;
  gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(button.button),
                             static_cast<gint>(button.x_root), static_cast<gint>(button.y_root),
                             button.time);
}

}  // namespace mq::shell
