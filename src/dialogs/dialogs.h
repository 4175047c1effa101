// Native open and save dialogs for command handlers: each is handed to the main thread through
// the shell and its answer awaited here. Call from a worker thread, never from the main thread
// (which would wait for itself).
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lib/shell_port.h"
#include "util/core_error.h"

namespace mq::dialog {

inline constexpr std::string_view default_folder_title = "Elige la carpeta del repositorio de gobierno";
inline constexpr std::string_view default_file_title = "Elige un fichero";
inline constexpr std::string_view filter_name = "ficheros";
inline constexpr std::string_view save_title = "Exportar tareas";

struct PickedFile {
  std::string path;
  std::string content;
};

// {"path", "content"}.
[[nodiscard]] nlohmann::ordered_json to_json(const PickedFile& picked);

// The dialog's path as text, invalid UTF-8 replaced.
[[nodiscard]] std::optional<std::string> chosen_path(const std::optional<std::string>& path);

// The extensions `pick_file_path` filters by: all but "exe" in any ASCII letter case.
[[nodiscard]] std::vector<std::string> offered_extensions(const std::vector<std::string>& extensions);

// The chosen folder, or none when the user cancelled. Fails with ioError when the dialog closed
// without answering.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> pick_folder(
    lib::ShellPort& shell, const std::optional<std::string>& title);

// The chosen file's path, or none when cancelled.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> pick_file_path(
    lib::ShellPort& shell, const std::optional<std::string>& title,
    const std::optional<std::vector<std::string>>& extensions);

// The chosen file with its text, or none when cancelled; the text is read under the limits of
// the file editor (fileTooLarge, fileNotText, ioError).
[[nodiscard]] std::expected<std::optional<PickedFile>, CoreError> pick_file(
    lib::ShellPort& shell, const std::optional<std::string>& title,
    const std::optional<std::vector<std::string>>& extensions);

// A save picker for a task export, suggesting `suggested_name`; none when cancelled.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> save_dialog(
    lib::ShellPort& shell, const std::string& suggested_name);

// The text of a chosen file: the checks of the file editor, the full path in the errors.
[[nodiscard]] std::expected<std::string, CoreError> read_picked(const std::string& path);

}  // namespace mq::dialog
