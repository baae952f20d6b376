#pragma once
// The test build: the same program, driven by WebKitWebDriver (automation is
// allowed) and with dialogs that a test can answer ahead of time. Never part
// of the shipped executable.
#include <memory>

#include "scripted_dialogs.hpp"
#include "variant.hpp"

namespace tf::host {

class TestBuild final : public BuildVariant {
public:
    std::shared_ptr<DialogService> dialogs(std::shared_ptr<GtkDialogService> native) override;
    std::span<const std::string_view> extra_grants() const override;
    void add_host_operations(HostOperations& ops) override;
    bool prepare(Host& host, int argc, char** argv) override;
    bool single_instance() const override { return false; }

private:
    // Answers a test queued come first; with none queued the real GTK
    // chooser is shown.
    std::shared_ptr<ScriptedDialogs> dialogs_;
};

// Lets WebKitWebDriver start sessions on this program's web context; the
// session's web view becomes the main window.
void allow_automation(Host& host);

}  // namespace tf::host
