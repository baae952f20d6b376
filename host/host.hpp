#pragma once
// The running program: the built-in context, the core's App with its state
// and task runtime, the dialog service, the web context that serves the
// embedded interface, and the main window. Lives on the main thread's stack
// from the end of start-up until the process exits.
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "context.hpp"
#include "dispatch.hpp"
#include "gobject_ptr.hpp"
#include "host_ops.hpp"
#include "variant.hpp"

namespace tf::host {

class GtkDialogService;
class MainWindow;

class Host {
public:
    // `application` is the registered, primary GtkApplication; it outlives the host.
    Host(AppContext context, BuildVariant& variant, std::shared_ptr<GtkDialogService> native_dialogs,
         std::unique_ptr<tf::App> app, GtkApplication* application);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const AppContext& context() const { return context_; }
    tf::App& app() { return *app_; }
    BuildVariant& variant() { return variant_; }
    HostOperations& operations() { return operations_; }
    WebKitWebContext* web_context() { return web_context_.get(); }

    // Creates the window "main" and its web view showing the interface's
    // page. `automated`: the view is driven by a WebDriver session.
    WebKitWebView* create_main_window(bool automated);
    MainWindow* main_window() { return main_window_.get(); }

    // The embedded interface (or, in a development build, the development
    // server): the only pages the web view may show and the only local origin.
    bool is_local_uri(std::string_view uri) const;
    std::string start_uri() const;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Answers finished on a worker and queued to the main thread, not yet
    // taken off the queue.
    void answer_queued() { ++queued_answers_; }
    void answer_unqueued() { --queued_answers_; }

    // Runs the event loop until the main window is gone, then lets every
    // worker finish: waiting dialogs are dismissed and late answers dropped.
    // A second launch of a single-instance program brings the main window
    // forward meanwhile.
    void run_event_loop();
    void main_window_closed();

private:
    AppContext context_;
    BuildVariant& variant_;
    std::shared_ptr<GtkDialogService> native_dialogs_;
    std::unique_ptr<tf::App> app_;
    GtkApplication* application_;
    HostOperations operations_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::unique_ptr<MainWindow> main_window_;
    std::thread::id main_thread_;
    bool running_ = false;
    std::atomic<std::size_t> queued_answers_ = 0;
};

}  // namespace tf::host
