// bare-webkit-window: the least a WebKitGTK program does to show a page that
// calls one command and gets its answer: a window, a web view with a script
// message handler that replies, and a page posting one message at load. The
// yardstick for Tallyfold's start-up.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "startup_report.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>bare</title></head>
<body><div id="root"></div><script>
window.webkit.messageHandlers.bare.postMessage({cmd: "get_workspace_path", args: "{}"})
  .then((t) => { document.getElementById("root").textContent = t; });
</script></body></html>)";

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer window) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    tf::bench::report_first_answer();
    gtk_widget_destroy(GTK_WIDGET(window));
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message), window);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "bare://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
