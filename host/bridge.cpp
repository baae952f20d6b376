#include "bridge.hpp"

#include "host.hpp"
#include "permissions.hpp"

namespace tf::host {
namespace {

constexpr const char* kHandler = "tallyfold";

std::string random_token() {
    std::string t;
    for (int k = 0; k < 4; ++k) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", g_random_int());
        t += buf;
    }
    return t;
}

std::string string_property(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
    if (!v || !jsc_value_is_string(v.get())) return {};
    GCharPtr text(jsc_value_to_string(v.get()));
    return text ? std::string(text.get()) : std::string();
}

// One call waiting for its answer. Holds the WebKit objects, which are only
// touched on the main thread: the answer is sent there, and if it never is
// (the loop ended first), the references are dropped there when the queued
// delivery is destroyed.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* js, std::shared_ptr<Bridge::Life> life)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))), life_(std::move(life)) {}
    ~PendingReply() { release(); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(const Answer& a) {
        if (!reply_) return;
        if (life_->open) {
            GObjectPtr<JSCValue> value(jsc_value_new_string(js_, a.envelope().c_str()));
            webkit_script_message_reply_return_value(reply_, value.get());
        }
        release();
    }

private:
    void release() {
        if (reply_) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
        if (js_) g_object_unref(std::exchange(js_, nullptr));
    }
    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
    std::shared_ptr<Bridge::Life> life_;
};

struct Delivery {
    Host* host;
    std::shared_ptr<PendingReply> reply;
    Answer answer;
};

void deliver(Host& host, PendingReply& reply, const Answer& a) {
    reply.send(a);
    host.variant().answered(host);
}

// The answer's way back: at once on the main thread, else queued to it, so
// WebKit is only ever touched there.
Responder responder_for(Host& host, std::shared_ptr<PendingReply> reply) {
    return [&host, reply = std::move(reply)](Answer a) mutable {
        if (host.on_main_thread()) {
            deliver(host, *reply, a);
            return;
        }
        auto d = std::make_unique<Delivery>(Delivery{&host, std::move(reply), std::move(a)});
        host.answer_queued();
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                auto* d = static_cast<Delivery*>(p);
                deliver(*d->host, *d->reply, d->answer);
                return G_SOURCE_REMOVE;
            },
            box(std::move(d)), [](gpointer p) {
                Host* host = static_cast<Delivery*>(p)->host;
                unbox_and_free<Delivery>(p);
                host->answer_unqueued();
            });
    };
}

}  // namespace

Bridge::Bridge(Host& host, Site& site, WebKitUserContentManager* content)
    : host_(host), site_(site), content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))), token_(random_token()) {
    handler_ = g_signal_connect(content_, "script-message-with-reply-received::tallyfold", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler, nullptr);

    // Only pages of the embedded interface get the script.
    std::string local_pattern = host.start_uri();
    local_pattern = local_pattern.substr(0, local_pattern.find('/', local_pattern.find("//") + 2)) + "/*";
    const char* allow[] = {local_pattern.c_str(), nullptr};
    std::string source = page_script(token_);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

Bridge::~Bridge() {
    close();
    g_signal_handler_disconnect(content_, handler_);
    g_object_unref(content_);
}

void Bridge::close() { life_->open = false; }

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<Bridge*>(self)->handle(message, reply);
    return TRUE;  // the reply is answered later, exactly once
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), life_);
    if (!life_->open) return;

    std::string cmd, args, token;
    if (jsc_value_is_object(message)) {
        cmd = string_property(message, "cmd");
        args = string_property(message, "args");
        token = string_property(message, "token");
    }
    if (args.empty()) args = "{}";

    // A call is local when it carries this page script's token and the view
    // shows the embedded interface; anything else is another origin.
    const char* uri = webkit_web_view_get_uri(site_.view());
    Origin origin;
    origin.local = token == token_ && uri && host_.is_local_uri(uri);
    if (!origin.local) origin.url = uri ? uri : "";
    const Caller caller{site_.label(), site_.label(), origin};

    switch (host_.context().authority.check(cmd, caller)) {
    case Verdict::Refused:
        deliver(host_, *pending, Answer::error_text(not_allowed_text(cmd)));
        return;
    case Verdict::RunHostOperation: {
        const Operation* op = host_.operations().find(cmd);
        // Only a build variant that grants more than it registers gets here.
        if (!op) {
            deliver(host_, *pending, Answer::error_text(command_not_found_text(cmd)));
            return;
        }
        site_.run_operation(*op, cmd, args, responder_for(host_, pending));
        return;
    }
    case Verdict::RunCommand:
        if (!host_.app().dispatch_command(cmd, Payload{std::move(args)}, responder_for(host_, pending)))
            deliver(host_, *pending, Answer::error_text(command_not_found_text(cmd)));
        return;
    }
}

}  // namespace tf::host
