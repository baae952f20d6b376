/*
 * Lets a worker thread block on a file chooser that lives on the main thread. Each public call
 * fills a Request and gives it to ask, which lists it, queues show_on_main as an idle source and
 * sleeps until the request is settled. The user's response or shutdown settles it and wakes the
 * worker. The public calls must not come from the main thread, which would then wait for itself.
 * Shared pointers keep a request alive for whichever side finishes last.
 */
#include "dialogs_gtk.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <optional>

#include "error.hpp"
#include "gobject_ptr.hpp"

namespace tf::host {

// Shared by one worker and the main thread. The mutex guards only the answer; kind, filters and
// name are written before the request is queued and just read afterwards. The chooser is null
// before it is shown and again once it is torn down.
struct GtkDialogService::Request {
    enum class Kind { Folder, Open, Save } kind;
    std::vector<FileFilter> filters;
    std::string suggested_name;

    GtkDialogService* service = nullptr;
    GtkFileChooserNative* chooser = nullptr;  // main thread only

    std::mutex mutex;
    std::condition_variable answered_cv;
    std::optional<DialogAnswer> answer;

    void settle(DialogAnswer a) {
        {
            std::lock_guard lock(mutex);
            if (answer) return;  // the first answer stays
            answer = std::move(a);
        }
        // Notified after the lock is released, so the woken worker does not run straight into a
        // held mutex.
        answered_cv.notify_all();
    }
    bool settled() {
        std::lock_guard lock(mutex);
        return answer.has_value();
    }
};

namespace {

using Request = GtkDialogService::Request;

// "*.pdf" matches "x.PDF" too: GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
    std::string p = "*.";
    // "pdf" becomes "*.[pP][dD][fF]" and "7z" becomes "*.7[zZ]". The unsigned char keeps the ctype
    // calls defined for bytes above 127.
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            p += '[';
            p += static_cast<char>(std::tolower(c));
            p += static_cast<char>(std::toupper(c));
            p += ']';
        } else {
            p += static_cast<char>(c);
        }
    }
    return p;
}

DialogAnswer answer_from(GtkFileChooser* chooser) {
    GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
    // No file gives the default answer, the same one a cancelled dialog gets.
    if (!file) return {};
    // GIO returns null for a file without a local path, so the URI is used to tell the user which
    // one was refused.
    GCharPtr path(g_file_get_path(file.get()));
    if (!path) {
        GCharPtr uri(g_file_get_uri(file.get()));
        return {DialogAnswer::Kind::NotLocal, {}, not_local_path_text(uri.get())};
    }
    return {DialogAnswer::Kind::Picked, path.get(), {}};
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Request>*>(data);
    // An own reference, because releasing the dialog below can free the closure and the holder
    // with it.
    std::shared_ptr<Request> request = *holder;
    if (request->chooser != GTK_FILE_CHOOSER_NATIVE(dialog)) return;  // already torn down by shutdown
    if (response == GTK_RESPONSE_ACCEPT) request->settle(answer_from(GTK_FILE_CHOOSER(dialog)));
    else request->settle({});
    // Cleared before the dialog is destroyed, so that neither a further response nor shutdown
    // tears it down a second time.
    request->chooser = nullptr;
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
}

}  // namespace

DialogAnswer GtkDialogService::pick_folder() {
    auto r = std::make_shared<Request>();
    r->kind = Request::Kind::Folder;
    return ask(std::move(r));
}

DialogAnswer GtkDialogService::pick_file(const std::vector<FileFilter>& filters) {
    auto r = std::make_shared<Request>();
    r->kind = Request::Kind::Open;
    r->filters = filters;
    return ask(std::move(r));
}

DialogAnswer GtkDialogService::save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) {
    auto r = std::make_shared<Request>();
    r->kind = Request::Kind::Save;
    r->filters = filters;
    r->suggested_name = suggested_name;
    return ask(std::move(r));
}

DialogAnswer GtkDialogService::ask(std::shared_ptr<Request> request) {
    request->service = this;
    {
        std::lock_guard lock(mutex_);
        // The check and the insertion share one lock with shutdown's flag and copy. A request is
        // therefore either dismissed here or seen there; otherwise a worker could wait for ever.
        if (closed_) return {};
        waiting_.push_back(request);
    }
    // The idle source owns one reference; it is dropped on the main thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkDialogService::show_on_main,
                    box(std::make_unique<std::shared_ptr<Request>>(request)), unbox_and_free<std::shared_ptr<Request>>);
    DialogAnswer result;
    {
        std::unique_lock lock(request->mutex);
        // The predicate covers an answer given before the wait begins as well as spurious
        // wake-ups.
        request->answered_cv.wait(lock, [&] { return request->answer.has_value(); });
        result = *request->answer;
    }
    // The request's own mutex is already released. The two mutexes are not held together here or
    // in shutdown, so they cannot deadlock.
    std::lock_guard lock(mutex_);
    std::erase(waiting_, request);
    return result;
}

gboolean GtkDialogService::show_on_main(gpointer data) {
    std::shared_ptr<Request> request = *static_cast<std::shared_ptr<Request>*>(data);
    if (request->settled()) return G_SOURCE_REMOVE;  // dismissed by shutdown before it was shown

    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = "Open File";
    const char* accept = "_Open";
    if (request->kind == Request::Kind::Folder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        title = "Select Folder";
        accept = "_Select";
    } else if (request->kind == Request::Kind::Save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        title = "Save File";
        accept = "_Save";
    }
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title, request->service->parent_, action, accept, "_Cancel");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_local_only(fc, TRUE);
    for (const FileFilter& f : request->filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
        gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    if (request->kind == Request::Kind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        if (!request->suggested_name.empty()) gtk_file_chooser_set_current_name(fc, request->suggested_name.c_str());
    }
    // Must be set before the dialog is shown: on_response ignores a dialog the request does not
    // name, and shutdown finds an open one through this field.
    request->chooser = chooser;
    g_signal_connect_data(chooser, "response", G_CALLBACK(on_response),
                          box(std::make_unique<std::shared_ptr<Request>>(request)),
                          unbox_and_free_closure<std::shared_ptr<Request>>, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return G_SOURCE_REMOVE;
}

void GtkDialogService::shutdown() {
    std::vector<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Copied so that settling happens outside the lock, which each woken worker needs to erase
        // its own entry from waiting_.
        waiting = waiting_;
    }
    for (auto& r : waiting) {
        // Null for a request whose idle source has not run yet; settling it below makes
        // show_on_main return without building a chooser.
        if (r->chooser) {
            GtkFileChooserNative* chooser = r->chooser;
            r->chooser = nullptr;
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
            g_object_unref(chooser);
        }
        r->settle({});
    }
}

}  // namespace tf::host
