/*
 * Hands out the workspace root and its storage as copies taken under one lock, so a caller keeps a
 * matching pair even if replace() runs afterwards.
 */
#include "state.hpp"

namespace tf {

Result<Workspace> AppState::current_workspace() const {
    std::lock_guard lock(mutex_);
    if (!workspace_) return fail(AppError::workspace_not_configured());
    return Workspace{*workspace_, storage_};
}

std::optional<Path> AppState::workspace_root() const {
    std::lock_guard lock(mutex_);
    return workspace_;
}

void AppState::replace(Path root, const StorageFactory& make) {
    // Made before locking, so a slow factory blocks nobody and one that throws leaves the old pair
    // in place.
    std::shared_ptr<const Storage> storage = make(root);
    std::lock_guard lock(mutex_);
    workspace_ = std::move(root);
    storage_ = std::move(storage);
}

Result<Workspace> AppState::Held::workspace() const {
    // Takes no lock: the guard already owns the mutex, which is not recursive.
    if (!state_.workspace_) return fail(AppError::workspace_not_configured());
    return Workspace{*state_.workspace_, state_.storage_};
}

}  // namespace tf
