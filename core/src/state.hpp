#pragma once
// The one piece of shared, mutable state: the workspace root and the storage
// handle, replaced together and only by choose_workspace.
#include <memory>
#include <mutex>
#include <optional>

#include "error.hpp"
#include "storage.hpp"

namespace tf {

// What a command copies out of the state before it does any file work.
struct Workspace {
    Path root;
    std::shared_ptr<const Storage> storage;
};

class AppState {
public:
    AppState() : storage_(std::make_shared<DiskStorage>()) {}

    // Lock, copy root and handle, unlock. "Workspace not configured" without a root.
    Result<Workspace> current_workspace() const;
    std::optional<Path> workspace_root() const;
    // The workspace at root, reached through the storage `make` gives for it,
    // in place of the one before.
    void replace(Path root, const StorageFactory& make = disk_storage_for);

    // Holds the state lock for a whole read-modify-write, so no other command
    // can take the workspace (or replace it) until the guard is gone.
    class Held {
    public:
        Result<Workspace> workspace() const;
    private:
        friend class AppState;
        explicit Held(const AppState& s) : state_(s), lock_(s.mutex_) {}
        const AppState& state_;
        std::unique_lock<std::mutex> lock_;
    };
    Held hold() const { return Held(*this); }

private:
    mutable std::mutex mutex_;
    std::optional<Path> workspace_;
    std::shared_ptr<const Storage> storage_;
};

}  // namespace tf
