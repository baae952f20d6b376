#pragma once
// The dialog service on GTK's native file choosers. Commands call it from
// worker threads; each request is shown on the main thread while the worker
// waits for the user's answer.
#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <vector>

#include "dialogs.hpp"

namespace tf::host {

class GtkDialogService final : public DialogService {
public:
    DialogAnswer pick_folder() override;
    DialogAnswer pick_file(const std::vector<FileFilter>& filters) override;
    DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) override;

    // Main thread only: the window the choosers are modal for.
    void set_parent(GtkWindow* parent) { parent_ = parent; }

    // Main thread, once the event loop has ended: every waiting worker is
    // answered as if the user had dismissed its dialog, and later requests
    // are dismissed at once, so no worker can keep the program from exiting.
    void shutdown();

    struct Request;

private:
    DialogAnswer ask(std::shared_ptr<Request> request);
    static gboolean show_on_main(gpointer data);

    GtkWindow* parent_ = nullptr;
    std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::shared_ptr<Request>> waiting_;
};

}  // namespace tf::host
