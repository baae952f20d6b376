/*
 * Turns each cause of a failed start into finished text, so that the caller only has to print it.
 * Errors nest by their text: a wrapping error ends with the message of the one inside.
 */
#include "startup_error.hpp"

#include "error.hpp"

namespace tf::host {
namespace {

constexpr std::string_view kRunning = "error while running application: ";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

StartupError StartupError::invalid_version(std::string_view text) {
    return StartupError("invalid version " + quoted(text));
}

StartupError StartupError::invalid_dev_server_address(std::string_view url) {
    return StartupError("invalid development server address " + quoted(url));
}

StartupError StartupError::no_context_thread(int err) {
    // The size is written out here and must be kept in step with kContextStack in startup.cpp. The
    // code in err is what a pthread call returned, not errno.
    return StartupError("unable to create thread with 8MiB stack: " + os_error_text(err));
}

StartupError StartupError::no_context_built() { return StartupError("no result"); }

StartupError StartupError::context_failed(const StartupError& why) {
    return StartupError("the generated application context failed during its creation: " + why.text());
}

StartupError StartupError::no_display() {
    return StartupError(std::string(kRunning) + "cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
}

StartupError StartupError::no_session_bus(const char* why) {
    // Streaming or joining a null char pointer is undefined, hence the substitute text.
    return StartupError(std::string(kRunning) + "cannot register on the session bus: " + (why ? why : "unknown error"));
}

}  // namespace tf::host
