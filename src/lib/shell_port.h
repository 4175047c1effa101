// The seam between the native core and the window: everything the core needs of the webview shell.
// src/shell implements it with GTK and WebKitGTK; tests use a recording fake. Nothing else in the
// core knows about the window.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::lib {

// The answer to one command request. Exactly one of `resolve` / `reject` is called, once, from any
// thread; the shell marshals it to the main thread and drops it when the page has reloaded since.
class Responder {
 public:
  virtual ~Responder() = default;
  // Success: `json_text` is the result's JSON text ("null" for no result).
  virtual void resolve(std::string json_text) = 0;
  // Failure: the rejection value (an error object, or a JSON string for failures before the
  // handler ran).
  virtual void reject(nlohmann::ordered_json value) = 0;
};

// What a native dialog is asked to show.
struct DialogRequest {
  enum class Kind { pick_folder, pick_file, save_file };
  Kind kind = Kind::pick_folder;
  std::string title;
  std::optional<std::string> start_folder;
  std::optional<std::string> suggested_name;
  // Name patterns ("*.json") the user may filter by; empty means every file.
  std::vector<std::string> patterns;
  // The name the dialog shows for that filter ("ficheros").
  std::string filter_name;
};

// Window operations the page's own title bar uses.
enum class WindowOp { minimize, toggle_maximize, close, destroy, start_dragging };

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // Broadcasts an event to the page. Any thread. Events from one thread arrive in order; events
  // sent before the page is ready are held until it is.
  virtual void emit(std::string_view event, nlohmann::ordered_json payload) = 0;

  // As `emit`, but says whether the broadcast was accepted: nothing on success, the shell's error
  // text when it failed (the sender then warns and carries on). Any thread. A shell that cannot
  // fail to broadcast keeps this default.
  [[nodiscard]] virtual std::optional<std::string> try_emit(std::string_view event,
                                                            nlohmann::ordered_json payload) {
    emit(event, std::move(payload));
    return std::nullopt;
  }

  // Runs `task` on the main thread, after what is already queued. Any thread.
  virtual void run_on_main(std::function<void()> task) = 0;

  // Shows a native dialog; `done` gets the chosen path, or nothing when the user cancelled.
  // Main thread only; `done` runs on the main thread.
  virtual void show_dialog(DialogRequest request,
                           std::function<void(std::optional<std::string>)> done) = 0;

  // Window operations. Main thread only.
  virtual void window(WindowOp op) = 0;
  [[nodiscard]] virtual bool window_is_maximized() = 0;
};

}  // namespace mq::lib
