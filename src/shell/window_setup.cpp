// Creating the window and the view, and the view's and window's signals.
#include "shell/bridge_protocol.h"
#include "shell/config.h"
#include "shell/gtk_support.h"
#include "shell/icon.h"
#include "shell/navigation.h"
#include "shell/shell_impl.h"

namespace mq::shell {
namespace {

// Without a native frame the window manager offers no resize borders; a press this close to an
// edge of the view resizes the window instead of reaching the page.
constexpr double resize_border = 5.0;

// Tells which edge or corner a point of the widget is at, if any. In a widget 800 wide, x = 4.9 is
// at the left edge and x = 795 at the right one. Corners are tested before sides, because a point
// in a corner meets both side conditions and would otherwise resize in one direction only.
std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const bool left = x < resize_border, right = x >= width - resize_border;
  const bool top = y < resize_border, bottom = y >= height - resize_border;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

// Gives the CSS name of the cursor. The switch has no default label, so the last return covers
// values outside the eight edges.
const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
  }
  return "default";
}

// A maximized window has no edges to drag. `window` is null before create_window makes it and
// again after on_destroy.
bool resizable_now(WindowShell::Impl& impl) {
  return impl.window != nullptr && !gtk_window_is_maximized(GTK_WINDOW(impl.window));
}

// Can be called with nothing kept; resetting the pointer stops a second call from freeing the same
// event twice.
void forget_press(WindowShell::Impl& impl) {
  if (impl.press != nullptr) gdk_event_free(impl.press);
  impl.press = nullptr;
}

// Sorts a primary press into a resize or a possible move. At an edge it starts the resize and
// returns TRUE, which keeps the press from the page. Elsewhere it keeps a copy for start_dragging
// and returns FALSE, so that the page gets the press as usual.
gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& impl = *static_cast<WindowShell::Impl*>(data);
  // GDK reports a double click with an extra event of another type, after the ordinary presses;
  // that one is left to the page.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  if (resizable_now(impl)) {
    if (const auto edge = edge_at(widget, event->x, event->y)) {
      // The window manager takes over the drag and works in screen coordinates, hence x_root and
      // y_root, while edge_at needs those of the widget.
      gtk_window_begin_resize_drag(GTK_WINDOW(impl.window), *edge, static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  forget_press(impl);
  // GDK owns the event and frees it after the handlers have run, so a later move drag needs a
  // copy. The previous copy is released first.
  impl.press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button == GDK_BUTTON_PRIMARY) forget_press(*static_cast<WindowShell::Impl*>(data));
  return FALSE;
}

// Shows a resize cursor wherever on_button_press would start a resize; both use resizable_now and
// edge_at, so the cursor and the press agree.
gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto& impl = *static_cast<WindowShell::Impl*>(data);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // With the primary button down the page may be selecting or dragging, so the cursor is left
  // alone even at an edge.
  if (gdk_window == nullptr || (event->state & GDK_BUTTON1_MASK) != 0) return FALSE;
  const auto edge = resizable_now(impl) ? edge_at(widget, event->x, event->y) : std::nullopt;
  if (!edge) return FALSE;
  GdkCursor* cursor =
      gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), cursor_name(*edge));
  gdk_window_set_cursor(gdk_window, cursor);
  // The GDK window keeps its own reference. The cursor is null when the theme lacks that name.
  if (cursor != nullptr) g_object_unref(cursor);
  return TRUE;  // the page would put its own cursor back
}

// Applies decide_navigation to what WebKit asks about. TRUE means that the decision has been
// settled here, by use or by ignore; FALSE leaves it to WebKit.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // This return must stay ahead of the cast below, because a response decision is an object of
  // another class.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // default handling
  auto* navigation_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation_decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // Both conditions are needed: a script can click a link without the user, and a user gesture can
  // start a navigation that is not a link. Either alone counts as `other`, so it does not open the
  // browser.
  const bool clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action);
  const auto verdict = decide_navigation(uri != nullptr ? uri : "",
                                         clicked ? NavigationCause::user_click
                                                 : NavigationCause::other);
  // A request for a new window is not let through even for the program's own pages. It passes both
  // branches below without a message and is ignored at the end.
  if (verdict == NavigationDecision::allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == NavigationDecision::open_externally) {
    GError* error = nullptr;
    // `uri` cannot be null here, since a null was judged as "" and refused.
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
      std::fprintf(stderr, "[shell] could not open %s: %s\n", uri, error->message);
      g_error_free(error);
    }
  } else if (verdict == NavigationDecision::refuse) {
    std::fprintf(stderr, "[shell] refused a navigation to %s\n", uri != nullptr ? uri : "(none)");
  }
  // Never a new window, never a page of someone else's in ours.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Only the start of a load counts. The state of the old page has to be reset before the new one
// can subscribe to events.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<WindowShell::Impl*>(data)->page_started_loading();
}

// Starts the program's page again after its process ended, from start_uri and not from the address
// last shown. Nothing is reloaded when the program ended the process itself or is already exiting.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* impl = static_cast<WindowShell::Impl*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || impl->exit_requested) return;
  std::fprintf(stderr, "[shell] the web process ended (%s); reloading the page\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  impl->recovering = true;
  webkit_web_view_load_uri(view, std::string(start_uri).c_str());
}

// Configure events also arrive when the window merely moves, so an unchanged size is dropped and
// the page hears only of real resizes.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& impl = *static_cast<WindowShell::Impl*>(data);
  if (event->width == impl.last_width && event->height == impl.last_height) return FALSE;
  // Stored before the emit; on_window_state sends these same values when only the maximized flag
  // changes.
  impl.last_width = event->width;
  impl.last_height = event->height;
  impl.self->emit(resized_event, {{"width", event->width}, {"height", event->height}});
  return FALSE;
}

// State events also come for focus and other flags; comparing with last_maximized lets only a
// change of the maximized flag through.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& impl = *static_cast<WindowShell::Impl*>(data);
  // The maximized flag can change after the size did; tell the page again so that it asks anew.
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != impl.last_maximized) {
    impl.last_maximized = maximized;
    impl.self->emit(resized_event, {{"width", impl.last_width}, {"height", impl.last_height}});
  }
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& impl = *static_cast<WindowShell::Impl*>(data);
  // The page holds the close until the user confirms, then destroys the window itself. A page
  // that does not listen (not loaded, or broken) cannot confirm, so the window just closes.
  if (!impl.page_listens_to(close_requested_event)) return FALSE;
  impl.self->emit(close_requested_event, nullptr);
  // TRUE stops GTK's default handling, which would destroy the window.
  return TRUE;
}

// The widgets are going away, so the pointers are cleared before request_exit runs and later calls
// can tell that there is no window. The kept press is freed here as its release may not come any
// more.
void on_destroy(GtkWidget*, gpointer data) {
  auto& impl = *static_cast<WindowShell::Impl*>(data);
  impl.window = nullptr;
  impl.view = nullptr;
  forget_press(impl);
  guarded("the exit on window destroy", [&] { impl.request_exit(); });
  gtk_main_quit();
}

}  // namespace

// Builds everything in the order of dependence: the context with its scheme, the bridge's content
// manager, the view that takes both, and then the window around it. The first load comes after all
// signals are connected.
void WindowShell::Impl::create_window() {
  web_context = webkit_web_context_new();
  register_app_scheme();
  if (options.automation) enable_automation();

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(manager);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Under automation the page's console goes to standard output: the end-to-end logs need it.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);

  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, so they are passed as properties here.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                      "user-content-manager", manager, "settings", settings,
                                      "is-controlled-by-automation", options.automation, nullptr));
  // The view holds its own references to both objects.
  g_object_unref(manager);
  g_object_unref(settings);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, std::string(config::product_name).c_str());
  gtk_window_set_default_size(gtk_window, config::window_width, config::window_height);
  gtk_window_set_decorated(gtk_window, FALSE);
  gtk_window_set_resizable(gtk_window, TRUE);
  const IconPixels& pixels = window_icon();
  // The pixbuf uses the pixels in place and does not copy them, so the array from window_icon must
  // outlive the icon. A row takes 32 * 4 = 128 bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon_side,
                                             icon_side, icon_side * 4, nullptr, nullptr);
  gtk_window_set_icon(gtk_window, icon);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Must come before the load below, or the first page could start without a policy decision or a
  // call of page_started_loading.
  connect_view_signals();
  g_signal_connect(window, "configure-event", gcb(on_configure), this);
  g_signal_connect(window, "window-state-event", gcb(on_window_state), this);
  g_signal_connect(window, "delete-event", gcb(on_delete), this);
  g_signal_connect(window, "destroy", gcb(on_destroy), this);

  // start_uri is a view, while WebKit wants a terminated string; the temporary lives until the
  // call returns.
  webkit_web_view_load_uri(view, std::string(start_uri).c_str());
  gtk_widget_show_all(window);
  gtk_window_present(gtk_window);
}

void WindowShell::Impl::connect_view_signals() {
  GtkWidget* widget = GTK_WIDGET(view);
  // GDK delivers only the kinds of events a widget has asked for; the three handlers connected
  // next depend on these.
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK);
  g_signal_connect(widget, "button-press-event", gcb(on_button_press), this);
  g_signal_connect(widget, "button-release-event", gcb(on_button_release), this);
  g_signal_connect(widget, "motion-notify-event", gcb(on_motion), this);
  g_signal_connect(view, "decide-policy", gcb(on_decide_policy), this);
  g_signal_connect(view, "load-changed", gcb(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", gcb(on_web_process_terminated), this);
  // No new windows: a request to create one gets none.
  g_signal_connect(view, "create", gcb([](WebKitWebView*, WebKitNavigationAction*, gpointer)
                                           -> GtkWidget* { return nullptr; }),
                   this);
  // The page draws its own menus; the engine's menu would offer reload and inspect.
  g_signal_connect(view, "context-menu",
                   gcb([](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                          gpointer) -> gboolean { return TRUE; }),
                   this);
  // window.close() from the page (or the WebDriver session ending) closes for good.
  g_signal_connect(view, "close", gcb([](WebKitWebView*, gpointer data) {
                     static_cast<WindowShell::Impl*>(data)->window_op(lib::WindowOp::destroy);
                   }),
                   this);
}

}  // namespace mq::shell
