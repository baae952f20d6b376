#include "host.hpp"

#include "assets.hpp"
#include "dialogs_gtk.hpp"
#include "window.hpp"

namespace tf::host {
namespace {

// The web view's own data (local storage with "tfld:zoom" and "tfld:theme",
// caches) lives in the user's data and cache folders, so it survives a restart.
WebKitWebContext* new_persistent_context() {
    GCharPtr data(g_build_filename(g_get_user_data_dir(), "tallyfold", nullptr));
    GCharPtr cache(g_build_filename(g_get_user_cache_dir(), "tallyfold", nullptr));
    GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr)));
    return webkit_web_context_new_with_website_data_manager(manager.get());
}

}  // namespace

Host::Host(AppContext context, BuildVariant& variant, std::shared_ptr<GtkDialogService> native_dialogs,
           std::unique_ptr<tf::App> app, GtkApplication* application)
    : context_(std::move(context)),
      variant_(variant),
      native_dialogs_(std::move(native_dialogs)),
      app_(std::move(app)),
      application_(application),
      web_context_(new_persistent_context()),
      main_thread_(std::this_thread::get_id()) {
    add_builtin_operations(operations_);
    variant_.add_host_operations(operations_);
    register_asset_scheme(web_context_.get(), context_.assets);
}

Host::~Host() {
    // Workers may still be finishing: a dialog they wait for is dismissed, the
    // pool drains and joins, and the answers they queued are dropped on this
    // (the main) thread before the web context goes.
    native_dialogs_->shutdown();
    app_.reset();
    // Only the queued answers are drained: other sources (GTK settings that
    // fail to save, for one) may keep the context busy indefinitely.
    while (queued_answers_ > 0) g_main_context_iteration(nullptr, FALSE);
    main_window_.reset();
}

WebKitWebView* Host::create_main_window(bool automated) {
    if (main_window_) main_window_->retire();
    main_window_ = std::make_unique<MainWindow>(*this, context_.main_window(), automated);
    native_dialogs_->set_parent(main_window_->window());
    return main_window_->view();
}

bool Host::is_local_uri(std::string_view uri) const {
    if (variant_.use_dev_server()) {
        const std::string& origin = context_.config.dev_server.origin;
        return uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/';
    }
    return uri.starts_with(kLocalOrigin) && uri.size() > kLocalOrigin.size() && uri[kLocalOrigin.size()] == '/';
}

std::string Host::start_uri() const {
    if (variant_.use_dev_server()) return context_.config.dev_server.url;
    return std::string(kLocalOrigin) + "/" + context_.main_window().page;
}

void Host::run_event_loop() {
    GApplication* application = G_APPLICATION(application_);
    // Held for the whole run: the program ends when its main window closes
    // (main_window_closed), whether or not the window exists yet (a WebDriver
    // session makes its own) and however many windows GTK counts.
    g_application_hold(application);
    const gulong activated = g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
        // Another launch of the program: its user wants this window.
        auto* host = static_cast<Host*>(self);
        if (MainWindow* w = host->main_window(); w && !w->closed()) gtk_window_present(w->window());
    }), this);
    running_ = true;
    g_application_run(application, 0, nullptr);
    running_ = false;
    g_signal_handler_disconnect(application, activated);
    g_application_release(application);
}

void Host::main_window_closed() {
    native_dialogs_->set_parent(nullptr);
    if (running_) g_application_quit(G_APPLICATION(application_));
}

}  // namespace tf::host
