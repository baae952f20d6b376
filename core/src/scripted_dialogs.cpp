/*
 * Answers the three dialog calls through next(), which records the request, then takes the oldest
 * queued answer or turns to the fallback. One mutex guards both the queue and the record, so
 * answers may be queued from another thread.
 */
#include "scripted_dialogs.hpp"

namespace tf {

void ScriptedDialogs::queue(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(answer));
}

std::vector<ScriptedDialogs::Asked> ScriptedDialogs::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

template <class Ask>
DialogAnswer ScriptedDialogs::next(Asked asked, Ask ask) {
    {
        std::lock_guard lock(mutex_);
        // Recorded before an answer is looked for, so asked() also lists dialogs that found the
        // queue empty.
        asked_.push_back(std::move(asked));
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
    return next({Asked::Kind::Folder, {}, {}}, [](DialogService& d) { return d.pick_folder(); });
}

DialogAnswer ScriptedDialogs::pick_file(const std::vector<FileFilter>& filters) {
    // Capturing filters by reference is enough, because next() calls the lambda before it returns.
    return next({Asked::Kind::File, filters, {}}, [&](DialogService& d) { return d.pick_file(filters); });
}

DialogAnswer ScriptedDialogs::save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) {
    return next({Asked::Kind::Save, filters, suggested_name},
                [&](DialogService& d) { return d.save_file(filters, suggested_name); });
}

}  // namespace tf
