// WebDriver support: lets WebKitWebDriver drive the program's own window (only with --automation).
#include "shell/config.h"
#include "shell/gtk_support.h"
#include "shell/shell_impl.h"

namespace mq::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The session drives the one window there is.
  return static_cast<WindowShell::Impl*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::product_name).c_str());
  webkit_application_info_set_version(info, config::version_major, config::version_minor,
                                      config::version_micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", gcb(on_create_web_view), data);
}

}  // namespace

void WindowShell::Impl::enable_automation() {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started", gcb(on_automation_started), this);
}

}  // namespace mq::shell
