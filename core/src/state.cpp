#include "state.hpp"

#include <typeinfo>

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

void AppState::replace(Path root, std::shared_ptr<const Storage> storage) {
    // A plain real-disk storage is bound to the root it is stored with, so no
    // command reaches the disk through a link planted in the workspace. The
    // disk storage holds nothing else, so a new one stands in for it; a test's
    // own storage built on it is kept as given.
    if (storage && typeid(*storage) == typeid(DiskStorage))
        storage = std::make_shared<DiskStorage>(root);
    std::lock_guard lock(mutex_);
    workspace_ = std::move(root);
    storage_ = std::move(storage);
}

Result<Workspace> AppState::Held::workspace() const {
    if (!state_.workspace_) return fail(AppError::workspace_not_configured());
    return Workspace{*state_.workspace_, state_.storage_};
}

}  // namespace tf
