#pragma once
// Record files: reading one whole, writing one whole through the atomic
// replacement, and the read-change-stamp-write of a command that changes
// one. Where a record lives is a builder of the path layout with its ids,
// given the workspace root once the workspace is known:
//
//   Result<CounterFile> set_main_row(CommandContext& ctx, std::string_view project_id, std::int32_t value) {
//       return rec::modify_locked<CounterFile>(ctx, rec::at(paths::part_path, project_id, paths::kCountersPart),
//                                              rec::IfMissing::Fail,
//                                              [&](CounterFile& f) { f.main.current_row = value; });
//   }
//
// A change is void(T&) or Status(T&); a change that fails leaves the file as
// it was, since nothing is written before it has succeeded. A record with an
// updated_at field is stamped with the clock's time on every change.
#include <cerrno>
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include "context.hpp"
#include "paths.hpp"
#include "records/file_kinds.hpp"
#include "records/record.hpp"

namespace tf::rec {

// What a read gives when the file is not there. Only a missing file is
// ever the default: a file that is there but cannot be read, or does not
// parse, fails, so a later write never replaces what could not be read.
enum class IfMissing { Fail, Default };

// A path builder of the layout with its ids bound:
// at(paths::part_path, id, paths::kCountersPart).
template <class... Ids>
auto at(Result<Path> (*build)(const Path&, Ids...), std::type_identity_t<Ids>... ids) {
    return [build, ids...](const Path& root) { return build(root, ids...); };
}

// A builder taking the root alone (paths::workspace_file) serves as it is.
template <class W>
concept Where = std::invocable<const W&, const Path&> &&
                std::convertible_to<std::invoke_result_t<const W&, const Path&>, Result<Path>>;

// The record in the file, or make_default() when there is no such file.
template <Record T, std::invocable Make>
Result<T> load_or(const Storage& storage, const Path& file, Make&& make_default) {
    auto text = storage.read_to_string(file);
    if (!text) {
        if (text.error().is_missing_file()) return make_default();
        return fail(std::move(text).error());
    }
    return from_text<T>(*text);
}

template <Record T>
Result<T> load(const Storage& storage, const Path& file, IfMissing missing) {
    if (missing == IfMissing::Default) return load_or<T>(storage, file, [] { return T{}; });
    TF_TRY_ASSIGN(std::string text, storage.read_to_string(file));
    return from_text<T>(text);
}

// The file form: pretty, two-space indentation, no newline at the end. A
// record larger than any read takes is refused before anything is written
// ("File too large"): a save answered ok must read back.
template <Record T>
Status store(const Storage& storage, const Path& file, const T& record) {
    static_assert(is_record_file<T>,
                  "a record stored in a file of its own is listed in RecordFileTypes (records/file_kinds.hpp), "
                  "whose readers are fuzzed");
    const std::string text = to_pretty(record);
    if (text.size() > kMaxRecordBytes) return fail(AppError::io_errno(EFBIG));
    return storage.write_atomic(file, text);
}

namespace detail {

template <class T, class Change>
Status apply(T& record, Change& change) {
    if constexpr (std::is_void_v<std::invoke_result_t<Change&, T&>>) {
        change(record);
        return {};
    } else {
        return change(record);
    }
}

template <Record T, class Change>
Result<T> modify_file(const Storage& storage, const Path& file, const Clock& clock, IfMissing missing,
                      Change& change) {
    TF_TRY_ASSIGN(T record, load<T>(storage, file, missing));
    TF_TRY(apply(record, change));
    if constexpr (requires(T& r) { r.updated_at = std::string(); }) record.updated_at = now_rfc3339(clock);
    TF_TRY(store(storage, file, record));
    return record;
}

}  // namespace detail

// The record where `where` points in the chosen workspace.
template <Record T, Where W>
Result<T> load(const CommandContext& ctx, const W& where, IfMissing missing) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, Result<Path>(where(ws.root)));
    return load<T>(*ws.storage, file, missing);
}

template <Record T, Where W>
Status store(const CommandContext& ctx, const W& where, const T& record) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, Result<Path>(where(ws.root)));
    return store(*ws.storage, file, record);
}

// Read, change, stamp and replace the file whole; answers the record as
// stored. The state lock is taken only to copy the workspace out.
template <Record T, Where W, class Change>
Result<T> modify(const CommandContext& ctx, const W& where, IfMissing missing, Change&& change) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, Result<Path>(where(ws.root)));
    return detail::modify_file<T>(*ws.storage, file, ctx.clock, missing, change);
}

// The same, with the state lock held from before the read until after the
// write. Two changes made this way never read the same old record: two
// increments of a count must never both start from the same old count, or
// one of them is lost. And a change of workspace replaces the state under
// the same lock, so it waits until the record being stored is on disk: once
// the switch is done, nothing is still on its way into the old folder.
template <Record T, Where W, class Change>
Result<T> modify_locked(const CommandContext& ctx, const W& where, IfMissing missing, Change&& change) {
    const AppState::Held held = ctx.state.hold();
    TF_TRY_ASSIGN(Workspace ws, held.workspace());
    TF_TRY_ASSIGN(Path file, Result<Path>(where(ws.root)));
    return detail::modify_file<T>(*ws.storage, file, ctx.clock, missing, change);
}

}  // namespace tf::rec
