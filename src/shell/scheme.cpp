// The app:// scheme: serves the embedded web assets with the content security policy.
#include "shell/gtk_support.h"
#include "shell/navigation.h"
#include "shell/serve.h"
#include "shell/shell_impl.h"

#include <libsoup/soup.h>

namespace mq::shell {
namespace {

void fail_request(WebKitURISchemeRequest* request, const std::string& reason) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<WindowShell::Impl*>(data);
  guarded("serving an asset", [&] {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !is_app_uri(uri)) {
      fail_request(request, "unknown host");
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A null path becomes "", which resolves to index.html.
    auto served = serve_asset(impl->context.assets, path != nullptr ? path : "");
    if (!served) {
      std::fprintf(stderr, "[shell] %s\n", served.error().c_str());
      fail_request(request, served.error());
      return;
    }
    // The bytes live in the GBytes, which frees the string when WebKit is done with it.
    auto* body = new std::string(std::move(served->body));
    // The string itself is the last argument, so the deleter gets the object to delete and not the
    // pointer to its characters.
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // A path without an asset of its own gets 200 too, since the lookup falls back to the page.
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(
        response, std::string(served->content_type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Once headers are given WebKit reads the type from them; without it, nosniff makes the
    // stylesheet an empty sheet.
    soup_message_headers_append(headers, "Content-Type", std::string(served->content_type).c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                impl->context.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request holds its own references by now; these calls drop the local ones. The headers
    // are not among them, as the response took them over.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  });
}

}  // namespace

// create_window calls this before it makes the view, so the scheme is known when the first page
// loads. The context keeps `this` as a bare pointer with no destroy callback, so the Impl must
// outlive the requests.
void WindowShell::Impl::register_app_scheme() {
  webkit_web_context_register_uri_scheme(web_context, "app", on_app_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace mq::shell
