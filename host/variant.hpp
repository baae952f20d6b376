#pragma once
// What sets one executable built from the host's sources apart from another:
// the shipped program uses the defaults; the test build allows automation
// and lets tests answer dialogs; a development build loads the development
// server; a benchmark probe times the first answer. Only the executable that
// needs a variant's code links it.
#include <memory>
#include <span>
#include <string_view>

#include "dialogs.hpp"

namespace tf::host {

class Host;
class HostOperations;
class GtkDialogService;

class BuildVariant {
public:
    virtual ~BuildVariant();

    // The dialog service the commands get, given the native one.
    virtual std::shared_ptr<DialogService> dialogs(std::shared_ptr<GtkDialogService> native);
    // Host operations that exist only in this build, granted to "main".
    virtual std::span<const std::string_view> extra_grants() const { return {}; }
    virtual void add_host_operations(HostOperations&) {}
    // Called once the web context exists, before the event loop starts.
    // Returns false when the variant creates the main window itself later.
    virtual bool prepare(Host&, int /*argc*/, char** /*argv*/) { return true; }
    // Development builds load the interface from the development server.
    virtual bool use_dev_server() const { return false; }
    // The shipped program runs once per user session: a second launch brings
    // the first one's window forward and ends. Builds that tests and
    // benchmarks start side by side each run on their own.
    virtual bool single_instance() const { return true; }
    // Called on the main thread after every answer the bridge sends.
    virtual void answered(Host&) {}
};

}  // namespace tf::host
