#pragma once
// Why the program cannot start, and every text start-up prints before it
// ends with status 101. The texts are built in startup_error.cpp and nowhere
// else.
#include <string>
#include <string_view>

#include "expected.hpp"

namespace tf::host {

class StartupError {
public:
    // "invalid version \"<text>\""
    static StartupError invalid_version(std::string_view text);
    // "invalid development server address \"<url>\""
    static StartupError invalid_dev_server_address(std::string_view url);
    // The thread that builds the context could not be made: errno err.
    static StartupError no_context_thread(int err);
    // The context builder ended without an answer.
    static StartupError no_context_built();
    // The context could not be built, for the reason given.
    static StartupError context_failed(const StartupError& why);
    static StartupError no_display();
    // why: GLib's message, or null when it gave none.
    static StartupError no_session_bus(const char* why);

    const std::string& text() const { return text_; }

private:
    explicit StartupError(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

template <class T>
using StartupResult = Expected<T, StartupError>;

}  // namespace tf::host
