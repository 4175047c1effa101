// Native open and save dialogs.
#include "shell/gtk_support.h"
#include "shell/shell_impl.h"

namespace mq::shell {
namespace {

// Shows a native file chooser without blocking and delivers the outcome through a callback.
// show_dialog() configures the chooser and allocates this job, which carries the chooser and
// callback across to on_response(), where both are released after the answer.
struct DialogJob {
  GtkFileChooserNative* chooser;
  std::function<void(std::optional<std::string>)> done;
};

// Takes over the job, so it is freed on return. Cancelling, closing or a choice without a local
// path calls done with an empty optional, so the requester hears back in those cases too.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  // An exception from the callback stops here, which also lets the release below run.
  guarded("a dialog's answer", [&] { job->done(std::move(chosen)); });
  // Drops the reference that gtk_file_chooser_native_new() gave to show_dialog().
  g_object_unref(job->chooser);
}

}  // namespace

void WindowShell::show_dialog(lib::DialogRequest request,
                              std::function<void(std::optional<std::string>)> done) {
  const auto action = request.kind == lib::DialogRequest::Kind::pick_folder
                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                      : request.kind == lib::DialogRequest::Kind::save_file
                          ? GTK_FILE_CHOOSER_ACTION_SAVE
                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  // Without a window the parent is null, which GTK accepts, and the dialog stands alone.
  GtkWindow* parent = m_impl->window != nullptr ? GTK_WINDOW(m_impl->window) : nullptr;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(request.title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (request.start_folder) gtk_file_chooser_set_current_folder(file_chooser, request.start_folder->c_str());
  // GTK accepts a suggested name only in save mode, hence the check on the action.
  if (request.suggested_name && action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_current_name(file_chooser, request.suggested_name->c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
  }
  if (!request.patterns.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const auto& pattern : request.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    gtk_file_chooser_add_filter(file_chooser, filter);  // takes the floating reference
  }
  auto* job = new DialogJob{.chooser = chooser, .done = std::move(done)};
  // Connected before the dialog is shown, so the response finds its handler and the job its owner.
  g_signal_connect(chooser, "response", gcb(on_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace mq::shell
