// Native dialogs run on the main thread through the shell, awaited on the calling thread.
#include "dialogs/dialogs.h"

#include <future>
#include <memory>

#include "files/files.h"
#include "util/utf8.h"

namespace mq::dialog {
namespace {

// The one answer of a dialog. Whoever holds the last copy without having answered reports that
// the dialog closed without answering, so a job the shell drops never leaves the caller waiting.
class Answer {
 public:
  // The state is shared rather than owned by one side, so the promise stays alive whether the
  // caller or the job on the main thread finishes last.
  Answer() : m_state(std::make_shared<State>()) {}

  // An empty outer optional means the dialog closed unanswered; an outer value holding nullopt
  // means the user cancelled. Call it once per Answer: a promise hands out its future a single
  // time and throws on a second request.
  [[nodiscard]] std::future<std::optional<std::optional<std::string>>> future() {
    return m_state->promise.get_future();
  }
  void send(std::optional<std::string> path) { m_state->settle(std::optional(std::move(path))); }
  // A copy for the job; when every copy is gone unanswered, the caller gets "no answer".
  [[nodiscard]] std::shared_ptr<Answer> guard() const {
    auto state = m_state;
    // The deleter runs when the last copy of this pointer goes and reports "no answer"; after a
    // real answer the once flag turns that into a no-op.
    return std::shared_ptr<Answer>(new Answer(state), [](Answer* answer) {
      answer->m_state->settle(std::nullopt);
      delete answer;
    });
  }

 private:
  struct State {
    std::promise<std::optional<std::optional<std::string>>> promise;
    // A second set_value on a promise throws, and the deleter settles even after send has, so the
    // first result wins and later ones are dropped.
    std::once_flag once;
    void settle(std::optional<std::optional<std::string>> value) {
      std::call_once(once, [&] { promise.set_value(std::move(value)); });
    }
  };
  explicit Answer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

// Blocks until the dialog is answered or the last guard copy is destroyed. The job and the
// dialog's callback each hold a copy, so losing either before an answer still wakes the caller.
std::expected<std::optional<std::string>, CoreError> ask(lib::ShellPort& shell, lib::DialogRequest request,
                                                         std::string_view closed_text) {
  Answer answer;
  auto waiting = answer.future();
  auto guard = answer.guard();
  // The shell is captured by reference and must outlive the job, which can still be inside
  // show_dialog after the answer has released the caller. The request is moved out of the lambda,
  // so the job is good for one run.
  shell.run_on_main([&shell, request = std::move(request), guard]() mutable {
    shell.show_dialog(std::move(request), [guard](std::optional<std::string> path) { guard->send(std::move(path)); });
  });
  // Gives up the caller's own copy before waiting. If it were kept, a dropped job would never
  // leave the guard without owners, and get() below would block for ever.
  guard.reset();
  std::optional<std::optional<std::string>> got = waiting.get();
  if (!got) return std::unexpected(CoreError::from_io(std::string(closed_text)));
  return chosen_path(*got);
}

// Extensions come without a dot: "md" becomes "*.md".
std::vector<std::string> patterns_of(const std::vector<std::string>& extensions) {
  std::vector<std::string> patterns;
  for (const auto& extension : extensions) patterns.push_back("*." + extension);
  return patterns;
}

// Folds ASCII letters only, so the result does not depend on the locale: "EXE" matches, while
// "exec" fails on its length.
bool is_exe(std::string_view extension) {
  if (extension.size() != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(extension[0]) == 'e' && lower(extension[1]) == 'x' && lower(extension[2]) == 'e';
}

}  // namespace

nlohmann::ordered_json to_json(const PickedFile& picked) {
  return {{"path", picked.path}, {"content", picked.content}};
}

std::optional<std::string> chosen_path(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return util::utf8::decode_lossy(*path);
}

std::vector<std::string> offered_extensions(const std::vector<std::string>& extensions) {
  std::vector<std::string> kept;
  for (const auto& extension : extensions) {
    if (!is_exe(extension)) kept.push_back(extension);
  }
  return kept;
}

std::expected<std::optional<std::string>, CoreError> pick_folder(lib::ShellPort& shell,
                                                                 const std::optional<std::string>& title) {
  // An absent title gets the default; an empty one is passed on as it is.
  lib::DialogRequest request;
  request.kind = lib::DialogRequest::Kind::pick_folder;
  request.title = title.value_or(std::string(default_folder_title));
  return ask(shell, std::move(request), "the folder picker closed without answering");
}

std::expected<std::optional<std::string>, CoreError> pick_file_path(
    lib::ShellPort& shell, const std::optional<std::string>& title,
    const std::optional<std::vector<std::string>>& extensions) {
  lib::DialogRequest request;
  request.kind = lib::DialogRequest::Kind::pick_file;
  request.title = title.value_or(std::string(default_file_title));
  if (extensions) {
    const auto offered = offered_extensions(*extensions);
    // A list of nothing but "exe" is empty by now, and the dialog then opens with no filter at
    // all.
    if (!offered.empty()) {
      request.patterns = patterns_of(offered);
      request.filter_name = filter_name;
    }
  }
  return ask(shell, std::move(request), "the file picker closed without answering");
}

std::expected<std::optional<PickedFile>, CoreError> pick_file(
    lib::ShellPort& shell, const std::optional<std::string>& title,
    const std::optional<std::vector<std::string>>& extensions) {
  lib::DialogRequest request;
  request.kind = lib::DialogRequest::Kind::pick_file;
  request.title = title.value_or(std::string(default_file_title));
  // Unlike pick_file_path, this filters by the list as given, so "exe" stays in the patterns.
  if (extensions && !extensions->empty()) {
    request.patterns = patterns_of(*extensions);
    request.filter_name = filter_name;
  }
  auto chosen = ask(shell, std::move(request), "the file picker closed without answering");
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // Cancelling is a success without a file, so nothing is read.
  if (!*chosen) return std::optional<PickedFile>();
  auto content = read_picked(**chosen);
  if (!content) return std::unexpected(std::move(content.error()));
  return std::optional<PickedFile>(PickedFile{std::move(**chosen), std::move(*content)});
}

std::expected<std::optional<std::string>, CoreError> save_dialog(lib::ShellPort& shell,
                                                                 const std::string& suggested_name) {
  lib::DialogRequest request;
  request.kind = lib::DialogRequest::Kind::save_file;
  request.title = std::string(save_title);
  request.suggested_name = suggested_name;
  request.patterns = {"*.json"};
  request.filter_name = "json";
  return ask(shell, std::move(request), "the save dialog closed without answering");
}

// The path serves twice: as the file to open and as the name shown in errors.
std::expected<std::string, CoreError> read_picked(const std::string& path) {
  return fs::edit::read_text_file(path, path);
}

}  // namespace mq::dialog
