/*
 * Fills the table of operations that the page calls by name. Each entry takes an OperationCall,
 * acts on its window or reads from the host, and passes JSON or an error text to c.respond.
 * on_window and report wrap plain functions and answer for them, while set_zoom and show_message
 * answer for themselves, the latter only when its box is destroyed. The window operations call GTK
 * and so belong on the main thread. Every path has to respond, as the page's promise waits for it.
 */
#include "host_ops.hpp"

#include "host.hpp"
#include "json/write.hpp"
#include "window.hpp"

namespace tf::host {
namespace {

Answer json_bool(bool b) { return Answer::value_json(b ? "true" : "false"); }

Answer json_string(std::string_view s) {
    // Goes through the writer because a title may hold quotes or backslashes, which cannot stand
    // in JSON as they are.
    std::string out;
    json::Writer(out).string(s);
    return Answer::value_json(std::move(out));
}

Answer json_size(int width, int height) {
    return Answer::value_json("{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}");
}

// Physical pixels, as the sizes of the window operations are reported.
Answer window_size(GtkWindow* w) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // GTK gives sizes in logical pixels: 1200 by 800 at scale factor 2 is reported as 2400 by
    // 1600.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    return json_size(width * scale, height * scale);
}

bool window_state(GtkWindow* w, GdkWindowState flag) {
    // There is no GdkWindow until the widget is realized; the state then counts as not set.
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    return gw && (gdk_window_get_state(gw) & flag);
}

// Runs a synchronous window operation and answers null.
Operation on_window(void (*act)(MainWindow&)) {
    // The parameter is a plain function pointer, so only lambdas without captures fit. The answer
    // follows the action: for window:close the widget is already destroyed by then.
    return [act](OperationCall& c) {
        act(c.window);
        c.respond(Answer::value_json("null"));
    };
}

Operation report(Answer (*what)(OperationCall&)) {
    return [what](OperationCall& c) { c.respond(what(c)); };
}

void show_message(OperationCall& c) {
    auto message = Args(c.name, Payload{c.args}).read<std::string>("message");
    if (!message) {
        c.respond(Answer::error_text(message.error().text()));
        return;
    }
    // The text is passed as an argument to "%s", so a percent sign in it is shown and not read as
    // a format.
    GtkWidget* message_box = gtk_message_dialog_new(c.window.window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_OK, "%s", message->c_str());
    gtk_window_set_title(GTK_WINDOW(message_box), c.host.context().main_window().title.c_str());
    // The call is answered when the box goes away, whichever way it goes.
    auto respond = std::make_unique<Responder>(std::move(c.respond));
    // The button and the box's own close both lead to destroy, and so does the loss of the parent
    // window, through the dialog flag. Answering on destroy covers all three.
    g_signal_connect(message_box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    // The responder has moved to the heap because this function returns while the box is still
    // open; the closure frees it.
    g_signal_connect_data(
        message_box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { (*static_cast<Responder*>(p))(Answer::value_json("null")); }),
        box(std::move(respond)), unbox_and_free_closure<Responder>, GConnectFlags(0));
    gtk_widget_show(message_box);
}

void set_zoom(OperationCall& c) {
    auto value = Args(c.name, Payload{c.args}).read<float>("value");
    if (!value) {
        c.respond(Answer::error_text(value.error().text()));
        return;
    }
    // Written as a negation so that NaN is refused along with 0 and negative values; "<= 0" would
    // let NaN through.
    if (!(*value > 0)) {
        c.respond(Answer::error_text(invalid_args_text("value", c.name, zoom_not_positive_reason())));
        return;
    }
    webkit_web_view_set_zoom_level(c.window.view(), *value);
    c.respond(Answer::value_json("null"));
}

}  // namespace

// The page script spells out window:internal_toggle_maximize, window:start_dragging and
// dialog:message, so renaming one of them here needs the same change there.
void add_builtin_operations(HostOperations& ops) {
    ops.add("window:minimize", on_window([](MainWindow& w) { gtk_window_iconify(w.window()); }));
    ops.add("window:toggle_maximize", on_window([](MainWindow& w) { w.toggle_maximize(); }));
    // A double click on a drag region; the page script sends it.
    ops.add("window:internal_toggle_maximize", on_window([](MainWindow& w) {
                // A window of fixed size is left alone, but the call is still answered with null.
                if (gtk_window_get_resizable(w.window())) w.toggle_maximize();
            }));
    // Destroyed rather than asked to close: GTK drops a close request while a
    // modal dialog (a file chooser) holds the grab, and the title bar's close
    // must end the program all the same.
    ops.add("window:close", on_window([](MainWindow& w) { gtk_widget_destroy(GTK_WIDGET(w.window())); }));
    ops.add("window:start_dragging", on_window([](MainWindow& w) { w.start_dragging(); }));

    ops.add("window:title", report([](OperationCall& c) { return json_string(gtk_window_get_title(c.window.window())); }));
    ops.add("window:inner_size", report([](OperationCall& c) { return window_size(c.window.window()); }));
    // No frame: the outer size is the inner size.
    ops.add("window:outer_size", report([](OperationCall& c) { return window_size(c.window.window()); }));
    ops.add("window:scale_factor", report([](OperationCall& c) {
                return Answer::value_json(std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(c.window.window()))));
            }));
    ops.add("window:is_maximized", report([](OperationCall& c) { return json_bool(gtk_window_is_maximized(c.window.window())); }));
    // GTK 3 has no direct query for a minimised window, so the flag is read from the GdkWindow.
    ops.add("window:is_minimized",
            report([](OperationCall& c) { return json_bool(window_state(c.window.window(), GDK_WINDOW_STATE_ICONIFIED)); }));
    ops.add("window:is_decorated", report([](OperationCall& c) { return json_bool(gtk_window_get_decorated(c.window.window())); }));
    ops.add("window:is_resizable", report([](OperationCall& c) { return json_bool(gtk_window_get_resizable(c.window.window())); }));

    ops.add("webview:set_webview_zoom", set_zoom);
    ops.add("dialog:message", show_message);

    ops.add("app:name", report([](OperationCall& c) { return json_string(c.host.context().package.name); }));
    // The version text as configured, "1.0.0", not rebuilt from the parsed numbers.
    ops.add("app:version", report([](OperationCall& c) { return json_string(c.host.context().config.version); }));
    ops.add("app:identifier", report([](OperationCall& c) { return json_string(c.host.context().config.identifier); }));
}

std::vector<std::string> builtin_operation_names() {
    // A throwaway table, filled by the same function that serves the host, so a newly added
    // operation is granted without a second list to keep in step. Nothing in it is run, so no Host
    // is needed.
    HostOperations ops;
    add_builtin_operations(ops);
    return ops.names();
}

}  // namespace tf::host
