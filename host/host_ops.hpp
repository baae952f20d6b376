#pragma once
// Host operations ("facility:operation") that the interface calls besides
// the program's commands: the title bar's window operations, the web view's
// zoom and the message box behind the page's alert. Operations that are
// granted but have no entry here answer "Command <name> not found".
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "dispatch.hpp"

namespace tf::host {

class Host;
class MainWindow;

struct OperationCall {
    Host& host;
    MainWindow& window;  // the calling window
    std::string_view name;
    const std::string& args;  // JSON text
    Responder respond;        // called exactly once, on the main thread
};

using Operation = std::function<void(OperationCall&)>;

class HostOperations {
public:
    void add(std::string name, Operation op) { ops_[std::move(name)] = std::move(op); }
    const Operation* find(std::string_view name) const {
        auto it = ops_.find(name);
        return it == ops_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Operation, std::less<>> ops_;
};

void add_builtin_operations(HostOperations& ops);

}  // namespace tf::host
