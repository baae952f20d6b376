#include "startup.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <optional>

#include "dialogs_gtk.hpp"
#include "gobject_ptr.hpp"
#include "host.hpp"
#include "startup_error.hpp"

namespace tf::host {
namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

int fail(const StartupError& error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    std::fflush(stderr);
    return kStartupFailure;
}

struct ContextJob {
    std::span<const std::string_view> extra_grants;
    std::optional<StartupResult<AppContext>> result;
};

// Building the context goes through the permission tables and the asset
// set; it gets a thread with a known, generous stack of its own rather than
// whatever the main thread has left.
StartupResult<AppContext> build_context_on_own_thread(std::span<const std::string_view> extra_grants) {
    ContextJob job{extra_grants, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int err = pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread{};
    if (err == 0)
        err = pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                auto* job = static_cast<ContextJob*>(p);
                pthread_setname_np(pthread_self(), "context");
                job->result.emplace(generated_context(AssetSet::embedded(), job->extra_grants));
                return nullptr;
            },
            &job);
    pthread_attr_destroy(&attr);
    if (err != 0) return std::unexpected(StartupError::no_context_thread(err));
    pthread_join(thread, nullptr);
    if (!job.result) return std::unexpected(StartupError::context_failed(StartupError::no_context_built()));
    if (!*job.result) return std::unexpected(StartupError::context_failed(job.result->error()));
    return std::move(**job.result);
}

// Connecting to the session bus takes a round trip to the bus, or, where
// there is none, a failed attempt to launch one. Started before anything
// else, it runs on GIO's worker thread while the display and the toolkit come
// up; the registration on the bus then finds the connection made (or its
// failure known) instead of waiting for it. The connection is the process's
// shared one, so the registration uses this very connection.
void start_connecting_to_session_bus() {
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (GDBusConnection* bus = g_bus_get_finish(result, &error)) g_object_unref(bus);
            if (error) g_error_free(error);  // the registration below meets it too, and copes
        },
        nullptr);
}

}  // namespace

int run(int argc, char** argv, BuildVariant& variant) {
    start_connecting_to_session_bus();

    // 1. The builder's parts, registered in order: the dialog facility with
    //    its page script (part of the bridge's script), the state inside the
    //    App, and the dispatcher. The desktop interface calls no file-system
    //    operation, so none is registered, and none is granted.
    auto native_dialogs = std::make_shared<GtkDialogService>();
    std::shared_ptr<DialogService> dialogs = variant.dialogs(native_dialogs);
    // The state (no workspace, a fresh disk storage) exists from here on,
    // before any call can arrive.
    auto app = std::make_unique<tf::App>(std::move(dialogs));

    // 2. The built-in context, on its own 8 MiB thread, waited for at once.
    auto context = build_context_on_own_thread(variant.extra_grants());
    if (!context) return fail(context.error());

    // 3. The host: GTK, the web context, the window, the event loop.
    g_set_prgname("tallyfold");
    g_set_application_name(context->config.product_name.c_str());
    if (!gtk_init_check(&argc, &argv))
        return fail(StartupError::no_display());

    // One program per user session, known by the application identifier on
    // the session bus: when one already runs, it is asked to bring its window
    // forward and this launch ends here. (Without a session bus every launch
    // runs on its own.) Command-line arguments stay with the build variant.
    const GApplicationFlags flags = variant.single_instance() ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    GObjectPtr<GtkApplication> application(gtk_application_new(context->config.identifier.c_str(), flags));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application.get()), nullptr, &error)) {
        StartupError failure = StartupError::no_session_bus(error ? error->message : nullptr);
        if (error) g_error_free(error);
        return fail(failure);
    }
    if (g_application_get_is_remote(G_APPLICATION(application.get())))
        return g_application_run(G_APPLICATION(application.get()), 0, nullptr);

    {
        Host host(std::move(*context), variant, native_dialogs, std::move(app), application.get());
        if (variant.prepare(host, argc, argv)) host.create_main_window(false);
        host.run_event_loop();
    }
    return 0;
}

BuildVariant::~BuildVariant() = default;

std::shared_ptr<DialogService> BuildVariant::dialogs(std::shared_ptr<GtkDialogService> native) { return native; }

}  // namespace tf::host
