/*
 * Builds the GTK window around its web view and routes the signals of both into static handlers
 * that get the MainWindow back as their user data. A close can start from the page, the window
 * manager, a timeout or the destructor; these all destroy the GTK window, and its "destroy"
 * handler does the shared teardown and tells the host. Only retire() bypasses that handler, so the
 * host hears nothing. The pending close query and its timer hold a raw pointer to the object, so
 * each teardown path stops them first, and closed_ keeps the window from being destroyed twice.
 */
#include "window.hpp"

#include "context.hpp"
#include "host.hpp"

namespace tf::host {
namespace {

constexpr int kEdge = 5;       // width of the resize strips, in logical pixels
constexpr int kCorner = 16;    // a press this close to a strip's end resizes diagonally

// Decodes the PNG held in memory and returns a reference the caller must release, or null when
// decoding fails. The constructor then simply sets no icon.
GdkPixbuf* window_icon(std::span<const unsigned char> png) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return nullptr;
    // The loader owns this pixbuf and drops it on leaving the function, hence the extra reference
    // on return.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

enum class Side { Top, Bottom, Left, Right };

// Picks the resize direction from where along a strip the press fell, counted from its left or top
// end. On a top strip 800 long, 10 gives north-west, 400 north and 790 north-east, since the far
// corner starts above 784. On a strip shorter than two corners both tests can hold, and the start
// wins.
GdkWindowEdge edge_for(Side side, double along, double length) {
    const bool start = along < kCorner, end = along > length - kCorner;
    switch (side) {
    case Side::Top: return start ? GDK_WINDOW_EDGE_NORTH_WEST : end ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
    case Side::Bottom: return start ? GDK_WINDOW_EDGE_SOUTH_WEST : end ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
    case Side::Left: return start ? GDK_WINDOW_EDGE_NORTH_WEST : end ? GDK_WINDOW_EDGE_SOUTH_WEST : GDK_WINDOW_EDGE_WEST;
    case Side::Right: return start ? GDK_WINDOW_EDGE_NORTH_EAST : end ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_EAST;
    }
    // Every Side returns above; this only gives the function a value on all paths.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Handles a plain primary press only; the extra event GTK sends for a double click has another
// type and is passed on. The side travels inside the user data pointer itself, so nothing has to
// be allocated or freed.
gboolean on_edge_press(GtkWidget* strip, GdkEventButton* event, gpointer side_ptr) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto side = static_cast<Side>(GPOINTER_TO_INT(side_ptr));
    GtkAllocation a;
    gtk_widget_get_allocation(strip, &a);
    const bool vertical = side == Side::Left || side == Side::Right;
    GdkWindowEdge edge = edge_for(side, vertical ? event->y : event->x, vertical ? a.height : a.width);
    // The position within the strip chose the edge, but the drag itself needs root coordinates,
    // along with the button and time of the press that began it.
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(strip)), edge, event->button,
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

// A strip has no GdkWindow to carry a cursor until it is realized, so this waits for that signal.
// The GdkWindow keeps its own reference to the cursor, and a name the theme lacks leaves the
// inherited cursor in place.
void on_edge_realize(GtkWidget* strip, gpointer cursor_name) {
    GObjectPtr<GdkCursor> cursor(
        gdk_cursor_new_from_name(gtk_widget_get_display(strip), static_cast<const char*>(cursor_name)));
    gdk_window_set_cursor(gtk_widget_get_window(strip), cursor.get());
}

}  // namespace

MainWindow::MainWindow(Host& host, const WindowConfig& config, bool automated) : host_(host), label_(config.label) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    gtk_window_set_decorated(window_, config.decorated ? TRUE : FALSE);
    gtk_window_set_resizable(window_, config.resizable ? TRUE : FALSE);
    GdkGeometry limits{};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
    if (GObjectPtr<GdkPixbuf> icon{window_icon(host.context().window_icon_png)}) gtk_window_set_icon(window_, icon.get());

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), host.variant().use_dev_server());
    // The interface has no use for a back/forward history of its own page.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    // The context, content manager and automation flag can be given only at construction, so they
    // are passed here instead of through setters. The view takes its own references, which lets
    // the local pointers go at the end of the constructor.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(),
                                         "user-content-manager", content.get(), "settings", settings.get(),
                                         "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    bridge_ = std::make_unique<Bridge>(host, static_cast<Site&>(*this), content.get());

    // Files dropped on the window are the host's: the web view would
    // otherwise open them in place of the interface.
    gtk_drag_dest_unset(GTK_WIDGET(view_));

    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    // The id is kept because retire() has to disconnect this one handler.
    destroy_handler_ = g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    if (config.resizable && !config.decorated) add_resize_edges(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(window_), overlay);

    // Loading starts only after the bridge exists and the handlers are connected, so the
    // navigation rules already cover the first page.
    webkit_web_view_load_uri(view_, host.start_uri().c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

// Destroying a window that is still open runs on_destroy from here, so the host is notified and
// must still be alive. The members, bridge_ included, outlive this body.
MainWindow::~MainWindow() {
    stop_close_wait();
    if (!closed_ && window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Does the teardown of on_destroy itself, except for telling the host. The handler must be
// disconnected before the destroy, or the host would take this for the main window closing. A
// second call does nothing.
void MainWindow::retire() {
    if (closed_) return;
    stop_close_wait();
    closed_ = true;
    bridge_->close();
    g_signal_handler_disconnect(window_, destroy_handler_);
    gtk_widget_destroy(GTK_WIDGET(window_));
}

// The call object is a local, so a reference to it must not be kept after the operation returns.
void MainWindow::run_operation(const Operation& op, std::string_view name, const std::string& args,
                               Responder respond) {
    OperationCall call{host_, *this, name, args, std::move(respond)};
    op(call);
}

void MainWindow::add_resize_edges(GtkOverlay* overlay) {
    struct Strip {
        Side side;
        GtkAlign h, v;
        int w, hgt;
        const char* cursor;
    };
    // A size of -1 sets no minimum, and FILL stretches the strip along that side. Left and right
    // are added last and so lie on top where strips cross. Either strip gives the same diagonal
    // there: a press at (2, 2) is north-west from both.
    const Strip strips[4] = {
        {Side::Top, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
        {Side::Bottom, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
        {Side::Left, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
        {Side::Right, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    };
    for (int k = 0; k < 4; ++k) {
        GtkWidget* strip = gtk_event_box_new();
        gtk_widget_set_halign(strip, strips[k].h);
        gtk_widget_set_valign(strip, strips[k].v);
        gtk_widget_set_size_request(strip, strips[k].w, strips[k].hgt);
        gtk_widget_add_events(strip, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(strip, "button-press-event", G_CALLBACK(on_edge_press), GINT_TO_POINTER(int(strips[k].side)));
        // The cursor names are string literals, so the pointers stay valid after this array is
        // gone.
        g_signal_connect(strip, "realize", G_CALLBACK(on_edge_realize), const_cast<char*>(strips[k].cursor));
        gtk_overlay_add_overlay(overlay, strip);
        edges_[k] = strip;
    }
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    if (event->type == GDK_BUTTON_PRESS) w->last_press_ = {event->button, event->time};
    return FALSE;  // the page gets the press as usual
}

// A move drag needs the button and time of a real press, which on_button_press stored earlier.
// With no press yet the button is 0, and the call is ignored. The pointer position is read afresh,
// as it may have moved since the press.
void MainWindow::start_dragging() {
    if (last_press_.button != GDK_BUTTON_PRIMARY) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, last_press_.button, x, y, last_press_.time);
}

void MainWindow::toggle_maximize() {
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
}

// Returning TRUE means the decision was made here; FALSE leaves it to WebKit's default handling.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The web view never leaves the embedded interface: not for a link,
        // not for a dropped file, not for a script. Blank and srcdoc frames
        // carry no page of their own.
        if (w->host_.is_local_uri(uri) || uri == "about:blank" || uri == "about:srcdoc") webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);  // the program has one window
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // Nothing is downloaded: a response the view cannot show is dropped.
        if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void MainWindow::on_view_close(WebKitWebView*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    if (!w->closed_) gtk_widget_destroy(GTK_WIDGET(w->window_));
}

// The host is told last, when the timer and query are stopped, closed_ is set and the bridge is
// closed.
void MainWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    w->stop_close_wait();
    w->closed_ = true;
    w->bridge_->close();
    w->host_.main_window_closed();
}

// A close from the window manager (Alt+F4, a panel's menu) first lets the page
// send the saves still waiting on their timers; the page then closes the
// window itself, as its own close button does. A page that does not take the
// request up (not loaded, or showing no interface) closes at once, and one
// that takes it up but never closes is not waited for long.
namespace {
// The typeof test makes a page without the function yield false rather than throw, and the strict
// comparison accepts nothing but true.
constexpr const char* kCloseRequest =
    "typeof window.__tallyfoldCloseRequested === 'function' && window.__tallyfoldCloseRequested() === true";
constexpr guint kCloseWaitMs = 5000;
}  // namespace

// TRUE holds back GTK's default, which would destroy the window; FALSE on a second request lets it
// proceed.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    if (w->close_asked_) return FALSE;  // asked twice: the person means it
    w->close_asked_ = true;
    w->close_query_.reset(g_cancellable_new());
    webkit_web_view_evaluate_javascript(w->view_, kCloseRequest, -1, nullptr, nullptr, w->close_query_.get(),
                                        on_close_answered, w);
    w->close_timer_ = g_timeout_add(kCloseWaitMs, on_close_overdue, w);
    return TRUE;
}

// Runs later from the main loop, also after a cancel, so self may not be touched until the error
// has been checked. Any other error leaves no value and counts as not taken, which closes the
// window. When the page did take the request, the timer keeps running as the limit.
void MainWindow::on_close_answered(GObject* view, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (cancelled) return;  // the window is gone, and `self` with it
    auto* w = static_cast<MainWindow*>(self);
    if (!taken && !w->closed_) gtk_widget_destroy(GTK_WIDGET(w->window_));
}

gboolean MainWindow::on_close_overdue(gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // Cleared before the destroy, because on_destroy calls stop_close_wait: this source ends
    // through its return value and should not also be removed by id.
    w->close_timer_ = 0;
    if (!w->closed_) gtk_widget_destroy(GTK_WIDGET(w->window_));
    return G_SOURCE_REMOVE;
}

// Can be called at any time, even with nothing pending: a timer id of 0 means none. Cancelling
// does not suppress on_close_answered; it makes that callback report a cancelled error and leave
// the object alone.
void MainWindow::stop_close_wait() {
    if (close_timer_ != 0) g_source_remove(close_timer_);
    close_timer_ = 0;
    if (close_query_) g_cancellable_cancel(close_query_.get());
    close_query_.reset();
}

// A maximized or fullscreen window has no edges to drag, so the strips are hidden and the page
// gets those presses. The entries are null when the constructor added no strips.
gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    const bool full = event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    for (GtkWidget* strip : w->edges_)
        if (strip) gtk_widget_set_visible(strip, !full);
    return FALSE;
}

}  // namespace tf::host
