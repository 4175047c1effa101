// Tests of the dialog operations over a fake shell that answers from its own "main" thread.
#include "dialogs/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "files/files.h"

namespace mq::dialog {
namespace {

// Runs each job on a thread of its own and answers every dialog with `answer`, or drops the
// dialog unanswered when `drop` is set. Records the last request.
class FakeShell final : public lib::ShellPort {
 public:
  // Left unset, it makes each dialog that is not dropped answer as if the user had cancelled.
  std::optional<std::string> answer;
  bool drop = false;

  void emit(std::string_view, nlohmann::ordered_json) override {}
  // Joining makes the call synchronous: the job and its callback have finished before ask() starts
  // to wait, yet they ran on another thread, as with a real shell.
  void run_on_main(std::function<void()> task) override { std::thread(std::move(task)).join(); }
  void show_dialog(lib::DialogRequest request,
                   std::function<void(std::optional<std::string>)> done) override {
    {
      // The lock covers the recording alone, so the callback below runs without it.
      std::lock_guard lock(m_mutex);
      m_last = request;
    }
    // When dropping, `done` is destroyed uncalled and its guard copy goes with it, which is what
    // lets the waiting caller fail instead of hang.
    if (!drop) done(answer);
  }
  void window(lib::WindowOp) override {}
  bool window_is_maximized() override { return false; }

  lib::DialogRequest last() {
    std::lock_guard lock(m_mutex);
    return m_last;
  }

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  lib::DialogRequest m_last;
};

using Texts = std::vector<std::string>;

// No answer is set, so the dialogs come back cancelled and pick_file has no file to read; the
// cases look only at the request that reached the shell.
TEST(Dialogs, FiltersAndTitlesFollowTheArguments) {
  struct Case {
    std::string_view name;
    bool whole_file;  // pick_file rather than pick_file_path
    std::optional<std::string> title;
    std::optional<Texts> extensions;
    std::string shown_title;
    Texts patterns;
  };
  // In the second case "EXE" is removed whatever its case, while "exec" stays because the whole
  // extension must match. The last case shows that an empty title is kept, not replaced by the
  // default.
  const Case cases[] = {
      {"path, exe only: no filter", false, std::nullopt, Texts{"exe"}, "Elige un fichero", {}},
      {"path, exe dropped in any case", false, "T", Texts{"EXE", "txt", "exec"}, "T", {"*.txt", "*.exec"}},
      {"file keeps exe", true, std::nullopt, Texts{"exe"}, "Elige un fichero", {"*.exe"}},
      {"file, empty list: no filter", true, "", Texts{}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell shell;
    if (c.whole_file) {
      ASSERT_TRUE(pick_file(shell, c.title, c.extensions));
    } else {
      ASSERT_TRUE(pick_file_path(shell, c.title, c.extensions));
    }
    const lib::DialogRequest request = shell.last();
    EXPECT_EQ(request.kind, lib::DialogRequest::Kind::pick_file);
    EXPECT_EQ(request.title, c.shown_title);
    EXPECT_EQ(request.patterns, c.patterns);
    EXPECT_EQ(request.filter_name, c.patterns.empty() ? "" : "ficheros");
  }
}

TEST(Dialogs, FolderAndSavePickersAnswerTheChosenPath) {
  FakeShell shell;
  shell.answer = "/home/u/gov\xff";
  auto folder = pick_folder(shell, std::nullopt);
  ASSERT_TRUE(folder);
  // The stray byte 0xff comes back as U+FFFD, which is ef bf bd in UTF-8.
  EXPECT_EQ(*folder, "/home/u/gov\xef\xbf\xbd");
  EXPECT_EQ(shell.last().title, "Elige la carpeta del repositorio de gobierno");
  // From here on the fake reports a cancelled dialog.
  shell.answer.reset();
  auto saved = save_dialog(shell, "tasks.json");
  // The two checks tell the layers apart: the call succeeded, and it holds no path.
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);
  EXPECT_EQ(shell.last().kind, lib::DialogRequest::Kind::save_file);
  EXPECT_EQ(shell.last().title, "Exportar tareas");
  EXPECT_EQ(shell.last().suggested_name, "tasks.json");
  EXPECT_EQ(shell.last().filter_name, "json");
}

TEST(Dialogs, APickedFileIsReadUnderTheEditorsLimits) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto base = std::filesystem::temp_directory_path() / ("mq-dialogs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // picker reads it.
  std::ofstream(base / "task.md") << "# Task";
  // One byte over the limit, the smallest size that is refused.
  std::ofstream(base / "big.md") << std::string(fs::read_limit + 1, 'x');
  FakeShell shell;
  shell.answer = (base / "task.md").string();
  auto picked = pick_file(shell, std::nullopt, Texts{"md"});
  ASSERT_TRUE(picked && *picked);
  EXPECT_EQ(to_json(**picked).dump(), R"({"path":")" + (base / "task.md").string() + R"(","content":"# Task"})");
  shell.answer = (base / "big.md").string();
  auto big = pick_file(shell, std::nullopt, std::nullopt);
  ASSERT_FALSE(big);
  // The error names the full path, since a picked file has no root to be relative to.
  EXPECT_EQ(*big.error().text("path"), (base / "big.md").string());
  shell.answer.reset();
  auto cancelled = pick_file(shell, std::nullopt, std::nullopt);
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  std::filesystem::remove_all(base);
}

TEST(Dialogs, ADialogDroppedWithoutAnswerFailsInsteadOfWaiting) {
  FakeShell shell;
  shell.drop = true;
  // Each picker has its own closing text, so the message tells which dialog was lost.
  EXPECT_EQ(pick_folder(shell, std::nullopt).error().to_string(),
            "io error: the folder picker closed without answering");
  EXPECT_EQ(pick_file(shell, std::nullopt, std::nullopt).error().to_string(),
            "io error: the file picker closed without answering");
  EXPECT_EQ(save_dialog(shell, "x.json").error().to_string(),
            "io error: the save dialog closed without answering");
}

}  // namespace
}  // namespace mq::dialog
