#pragma once
// The command bridge of one web view: the page script that gives the
// interface `window.__TALLYFOLD__.invoke(cmd, argsJson)`, the script message
// handler that receives each call, the access check, and the way back of
// every answer to the page, always on the main thread.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "host_ops.hpp"

namespace tf::host {

class Host;

class Bridge {
public:
    // What the bridge asks of the window whose web view it serves; the
    // bridge knows no more of that window than this.
    class Site {
    public:
        virtual WebKitWebView* view() const = 0;
        virtual const std::string& label() const = 0;
        // Runs a granted host operation on this window.
        virtual void run_operation(const Operation& op, std::string_view name, const std::string& args,
                                   Responder respond) = 0;

    protected:
        ~Site() = default;
    };

    Bridge(Host& host, Site& site, WebKitUserContentManager* content);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The page is gone: answers that arrive later are dropped.
    void close();

    // The script added at document start to pages of the embedded interface.
    static std::string page_script(std::string_view token);

    struct Life {
        bool open = true;  // main thread only
    };

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    Host& host_;
    Site& site_;
    WebKitUserContentManager* content_;
    gulong handler_ = 0;
    // Proves a call came from the page script in a page of the embedded
    // interface: a message without it is treated as coming from elsewhere.
    std::string token_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace tf::host
