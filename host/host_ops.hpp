#pragma once
// Host operations ("facility:operation") that the interface calls besides
// the program's commands: the title bar's window operations, the web view's
// zoom and the message box behind the page's alert. The window "main" is
// granted exactly the operations registered here (permissions.hpp): no
// more, so that nothing the host does not do is ever admitted.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
    // Every registered name, sorted bytewise.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, op] : ops_) out.push_back(name);
        return out;
    }

private:
    std::map<std::string, Operation, std::less<>> ops_;
};

void add_builtin_operations(HostOperations& ops);
// The names add_builtin_operations registers.
std::vector<std::string> builtin_operation_names();

}  // namespace tf::host
