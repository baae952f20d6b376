#pragma once
// The test build: the same program, driven by WebKitWebDriver (automation is
// allowed) and with dialogs that a test can answer ahead of time. Never part
// of the shipped executable.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "variant.hpp"

namespace tf::host {

// Answers queued by the test come first; with none queued the real GTK
// chooser is shown.
class QueuedDialogs final : public DialogService {
public:
    explicit QueuedDialogs(std::shared_ptr<DialogService> native) : native_(std::move(native)) {}
    void queue(std::vector<DialogAnswer> answers);

    DialogAnswer pick_folder() override;
    DialogAnswer pick_file(const std::vector<FileFilter>& filters) override;
    DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) override;

private:
    std::optional<DialogAnswer> next();
    std::shared_ptr<DialogService> native_;
    std::mutex mutex_;
    std::deque<DialogAnswer> queue_;
};

class TestBuild final : public BuildVariant {
public:
    std::shared_ptr<DialogService> dialogs(std::shared_ptr<GtkDialogService> native) override;
    std::span<const std::string_view> extra_grants() const override;
    void add_host_operations(HostOperations& ops) override;
    bool prepare(Host& host, int argc, char** argv) override;
    bool single_instance() const override { return false; }

private:
    std::shared_ptr<QueuedDialogs> dialogs_;
};

// Lets WebKitWebDriver start sessions on this program's web context; the
// session's web view becomes the main window.
void allow_automation(Host& host);

}  // namespace tf::host
