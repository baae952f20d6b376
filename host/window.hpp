#pragma once
// The main window: an undecorated GTK window holding the web view, with thin
// edge strips for resizing (there is no system frame to grab), the window
// icon from the program's own data, and the navigation rules that keep the
// web view on the embedded interface.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <string>

#include "bridge.hpp"
#include "gobject_ptr.hpp"

namespace tf::host {

class Host;
struct WindowConfig;

class MainWindow final : private Bridge::Site {
public:
    MainWindow(Host& host, const WindowConfig& config, bool automated);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const override { return view_; }
    const std::string& label() const override { return label_; }
    bool closed() const { return closed_; }
    bool automated() const { return webkit_web_view_is_controlled_by_automation(view_); }

    // Takes the window down without ending the program (a new main window
    // replaces it).
    void retire();

    // Starts moving the window with the mouse button that was last pressed
    // on the web view (the title bar's drag region).
    void start_dragging();
    void toggle_maximize();

private:
    void run_operation(const Operation& op, std::string_view name, const std::string& args,
                       Responder respond) override;
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void on_view_close(WebKitWebView*, gpointer);
    static void on_destroy(GtkWidget*, gpointer);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
    static void on_close_answered(GObject*, GAsyncResult*, gpointer);
    static gboolean on_close_overdue(gpointer);
    void stop_close_wait();
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
    void add_resize_edges(GtkOverlay* overlay);

    Host& host_;
    std::string label_;
    GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<Bridge> bridge_;
    std::array<GtkWidget*, 4> edges_{};
    bool closed_ = false;
    gulong destroy_handler_ = 0;
    // A close asked by the window manager, while the page sends what waits.
    bool close_asked_ = false;
    guint close_timer_ = 0;
    GObjectPtr<GCancellable> close_query_;

    struct Press {
        guint button = 0;
        guint32 time = 0;
    } last_press_;
};

}  // namespace tf::host
