/*
 * Gives the test build its scripted dialogs and the operations a test calls from the page. The
 * variant's dialogs() must run before add_host_operations(), whose handler copies the pointer made
 * there. The same name constants serve for granting and for registering, so the two cannot drift
 * apart. Finally prepare() settles whether the main window is made at once or left to the
 * automation session.
 */
#include "test_build.hpp"

#include <cstring>

#include "dialogs_gtk.hpp"
#include "host.hpp"
#include "json/value.hpp"
#include "window.hpp"

namespace tf::host {
namespace {

constexpr std::string_view kQueueAnswers = "test:queue_dialog_answers";
constexpr std::string_view kScreenshot = "test:screenshot_screen";
constexpr std::string_view kRequestClose = "test:request_close";
constexpr std::string_view kTestGrants[] = {kQueueAnswers, kScreenshot, kRequestClose};

// The whole X screen as a PNG: unlike WebDriver's screenshots it shows the
// native parts too (the window's edges, message boxes, file choosers).
void screenshot_screen(OperationCall& c) {
    auto path = Args(c.name, Payload{c.args}).read<std::string>("path");
    if (!path) {
        c.respond(Answer::error_text(path.error().text()));
        return;
    }
    GdkWindow* root = gdk_get_default_root_window();
    GObjectPtr<GdkPixbuf> shot(
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
    GError* error = nullptr;
    // Without an image the save is not tried and error stays null, which gives "no image". A
    // GError from the save belongs to this function and is freed once its message is in the
    // answer.
    if (!shot || !gdk_pixbuf_save(shot.get(), path->c_str(), "png", &error, nullptr)) {
        c.respond(Answer::error_text(std::string("screenshot failed: ") + (error ? error->message : "no image")));
        if (error) g_error_free(error);
        return;
    }
    c.respond(Answer::value_json("null"));
}

// {"answers":[{"pick":"/path"},{"cancel":true}]}
Expected<std::vector<DialogAnswer>, std::string> read_answers(const std::string& args) {
    auto bad = [](std::string_view why) { return std::unexpected(invalid_args_text("answers", kQueueAnswers, why)); };
    auto parsed = json::parse(args);
    if (!parsed) return bad(parsed.error().text());
    const json::Value* list = parsed->find("answers");
    if (!list || !list->is_array()) return bad("expected a list");
    std::vector<DialogAnswer> out;
    // One bad item rejects the whole list, and since queueing starts only after this function
    // succeeds, nothing of it is queued. A string "pick" wins over a "cancel" beside it; "cancel"
    // counts by being present, its value is not read.
    for (const json::Value& item : list->as_array()) {
        const json::Value* pick = item.is_object() ? item.find("pick") : nullptr;
        const json::Value* cancel = item.is_object() ? item.find("cancel") : nullptr;
        if (pick && pick->is_string()) out.push_back({DialogAnswer::Kind::Picked, pick->as_string(), {}});
        else if (cancel) out.push_back({});
        else return bad("each answer is {\"pick\": path} or {\"cancel\": true}");
    }
    return out;
}

}  // namespace

std::shared_ptr<DialogService> TestBuild::dialogs(std::shared_ptr<GtkDialogService> native) {
    dialogs_ = std::make_shared<ScriptedDialogs>(std::move(native));
    return dialogs_;
}

// The array has static storage, so the span stays valid on the thread that builds the context.
std::span<const std::string_view> TestBuild::extra_grants() const { return kTestGrants; }

void TestBuild::add_host_operations(HostOperations& ops) {
    // The handler holds its own share of the scripted dialogs, the same object the App was given,
    // so answers queued here reach the dialogs the program opens.
    ops.add(std::string(kQueueAnswers), [dialogs = dialogs_](OperationCall& c) {
        auto answers = read_answers(c.args);
        if (!answers) {
            c.respond(Answer::error_text(answers.error()));
            return;
        }
        for (DialogAnswer& a : *answers) dialogs->queue(std::move(a));
        c.respond(Answer::value_json("null"));
    });
    ops.add(std::string(kScreenshot), screenshot_screen);
    // What the window manager's close does (Alt+F4): a delete event, which
    // the window may hold back.
    ops.add(std::string(kRequestClose), [](OperationCall& c) {
        // Answered first, because closing may take away the page that waits for the reply.
        c.respond(Answer::value_json("null"));
        gtk_window_close(c.window.window());
    });
}

bool TestBuild::prepare(Host& host, int argc, char** argv) {
    // Needed on both paths: with false returned, run() makes no window and goes straight to the
    // event loop, where the session is awaited.
    allow_automation(host);
    // Started by WebKitWebDriver: the window comes with the session.
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--automation") == 0) return false;
    return true;
}

}  // namespace tf::host
