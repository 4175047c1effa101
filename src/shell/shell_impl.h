// Internal state of the window shell (GTK side only). Everything here belongs to the main thread.
#pragma once

#include "shell/window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace mq::shell {

struct WindowShell::Impl {
  WindowShell* self = nullptr;
  ShellOptions options;
  AppContext context;
  std::string token;

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;

  // Bumped whenever a page starts loading: answers meant for an earlier page are dropped.
  std::uint64_t generation = 1;
  // The page's bridge has said it is ready; until then events wait in `held_events`.
  bool page_ready = false;
  std::deque<std::string> held_events;
  // The page's subscriptions (id → event), reset with each page.
  std::map<std::int64_t, std::string> listeners;

  // The last primary press on the view, kept while the button is down: the move drag needs it.
  GdkEvent* press = nullptr;
  int last_width = 0;
  int last_height = 0;
  bool last_maximized = false;
  bool recovering = false;  // the web process ended; the page is loading again
  bool exit_requested = false;
  bool setup_done = false;

  // window_setup.cpp
  void create_window();
  void connect_view_signals();
  void request_exit();
  // bridge.cpp
  void install_bridge(WebKitUserContentManager* manager);
  void deliver_event(std::string script);
  void page_started_loading();
  [[nodiscard]] bool page_listens_to(std::string_view event) const;
  // scheme.cpp
  void register_app_scheme();
  // automation.cpp
  void enable_automation();
  // window operations
  void window_op(lib::WindowOp op);
  void start_dragging();
};

}  // namespace mq::shell
