#include "scripted_dialogs.hpp"

namespace tf {

void ScriptedDialogs::queue(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(answer));
}

template <class Ask>
DialogAnswer ScriptedDialogs::next(Ask ask) {
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            DialogAnswer a = std::move(queue_.front());
            queue_.pop_front();
            return a;
        }
    }
    // Outside the lock: a real dialog waits for the user.
    if (fallback_) return ask(*fallback_);
    return {};
}

DialogAnswer ScriptedDialogs::pick_folder() {
    return next([](DialogService& d) { return d.pick_folder(); });
}

DialogAnswer ScriptedDialogs::pick_file(const std::vector<FileFilter>& filters) {
    return next([&](DialogService& d) { return d.pick_file(filters); });
}

DialogAnswer ScriptedDialogs::save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) {
    return next([&](DialogService& d) { return d.save_file(filters, suggested_name); });
}

}  // namespace tf
