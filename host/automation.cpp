#include "host.hpp"
#include "test_build.hpp"
#include "window.hpp"

namespace tf::host {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    // A session drives a view made for it; a window shown before the session
    // began (the program was started without --automation) gives way.
    if (MainWindow* w = host.main_window(); w && !w->closed() && w->automated()) return w->view();
    return host.create_main_window(true);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    const SemanticVersion& v = host.context().package.version;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, host.context().package.name.c_str());
    webkit_application_info_set_version(info, v.major, v.minor, v.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void allow_automation(Host& host) {
    webkit_web_context_set_automation_allowed(host.web_context(), TRUE);
    g_signal_connect(host.web_context(), "automation-started", G_CALLBACK(on_automation_started), &host);
}

}  // namespace tf::host
