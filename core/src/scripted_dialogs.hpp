#pragma once
// Dialogs answered from a script instead of by a person: the command driver,
// the core's tests, the test build of the program and the benchmarks queue
// the answers ahead of time. A dialog with no queued answer goes to the
// fallback service (the test build's real choosers) or, without one, is
// dismissed as if the user had closed it.
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dialogs.hpp"

namespace tf {

class ScriptedDialogs final : public DialogService {
public:
    explicit ScriptedDialogs(std::shared_ptr<DialogService> fallback = nullptr) : fallback_(std::move(fallback)) {}

    void queue(DialogAnswer answer);
    void pick(std::filesystem::path path) { queue({DialogAnswer::Kind::Picked, std::move(path), {}}); }
    void dismiss() { queue({DialogAnswer::Kind::Dismissed, {}, {}}); }
    void not_local(std::string message) { queue({DialogAnswer::Kind::NotLocal, {}, std::move(message)}); }

    // What each dialog asked for, in order: a test checks the filters and
    // the suggested name a person would have seen.
    struct Asked {
        enum class Kind { Folder, File, Save };
        Kind kind;
        std::vector<FileFilter> filters;
        std::string suggested_name;
    };
    std::vector<Asked> asked() const;

    DialogAnswer pick_folder() override;
    DialogAnswer pick_file(const std::vector<FileFilter>& filters) override;
    DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) override;

private:
    // The next queued answer, or the fallback's through ask.
    template <class Ask> DialogAnswer next(Asked asked, Ask ask);

    std::shared_ptr<DialogService> fallback_;
    mutable std::mutex mutex_;
    std::deque<DialogAnswer> queue_;
    std::vector<Asked> asked_;
};

}  // namespace tf
