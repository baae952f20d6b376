#include "commands/counters.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "paths.hpp"

namespace tf {
namespace {

// Counter arithmetic wraps around at 32 bits like the stored integers do.
// Adding as unsigned is defined for every pair, and converting back to a
// signed type is modular, so no value can overflow into undefined behaviour.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The first sub-counter with exactly this id; ids repeated in a hand-edited
// file leave the later ones alone.
Subcounter* find_subcounter(CounterFile& file, std::string_view id) {
    auto it = std::ranges::find_if(file.subcounters, [&](const Subcounter& s) { return s.id == id; });
    return it == file.subcounters.end() ? nullptr : &*it;
}

Result<CounterFile> load_counters(const Storage& storage, const Path& path) {
    TF_TRY_ASSIGN(std::string text, storage.read_to_string(path));
    return rec::from_text<CounterFile>(text);
}

using Change = std::function<Status(CounterFile&)>;

// Read, change, stamp and replace the file whole. A change that fails leaves
// the file as it was: nothing is written before the change has succeeded.
Result<CounterFile> change_counters(const Workspace& ws, const Clock& clock, std::string_view project_id,
                                    const Change& change) {
    TF_TRY_ASSIGN(Path path, paths::counters_path(ws.root, project_id));
    TF_TRY_ASSIGN(CounterFile file, load_counters(*ws.storage, path));
    TF_TRY(change(file));
    file.updated_at = now_rfc3339(clock);
    TF_TRY(ws.storage->write_atomic(path, rec::to_pretty(file)));
    return file;
}

// For the commands that change the file with the state lock released.
Result<CounterFile> change_counters(CommandContext& ctx, std::string_view project_id, const Change& change) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    return change_counters(ws, ctx.clock, project_id, change);
}

// increment_main and set_counter_row keep the state lock from before the read
// until after the write. A change of workspace replaces the state under the
// same lock, so it waits until a count being stored is on disk: once the
// switch is done, no count is still on its way into the old folder, and a
// count is never read from one workspace and written while another is
// already chosen. The guard releases the lock on every return path.
Result<CounterFile> change_counters_held(CommandContext& ctx, std::string_view project_id, const Change& change) {
    const AppState::Held held = ctx.state.hold();
    TF_TRY_ASSIGN(Workspace ws, held.workspace());
    return change_counters(ws, ctx.clock, project_id, change);
}

Status not_found(std::string_view id) { return fail(AppError::not_found(std::string(id))); }

}  // namespace

void apply_repeat_step(Subcounter& sc, std::int32_t delta) {
    const std::int32_t row = wrapping_add(sc.current_row, delta);
    sc.current_row = row;
    // The end test comes first and excludes the start test, so a range whose
    // start lies above its end sends every row above the end to the start.
    if (sc.repeat_end && row > *sc.repeat_end) {
        sc.current_row = sc.repeat_start.value_or(1);
        sc.repeat_count = wrapping_add(sc.repeat_count, 1);
    } else if (sc.repeat_start && row < *sc.repeat_start) {
        sc.current_row = sc.repeat_end.value_or(*sc.repeat_start);
        sc.repeat_count = wrapping_add(sc.repeat_count, -1);
    }
}

Result<CounterFile> get_counters(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path path, paths::counters_path(ws.root, project_id));
    return load_counters(*ws.storage, path);
}

Result<CounterFile> increment_main(CommandContext& ctx, std::string_view project_id, std::int32_t delta) {
    return change_counters_held(ctx, project_id, [&](CounterFile& f) -> Status {
        f.main.current_row = wrapping_add(f.main.current_row, delta);
        // Archived sub-counters still follow the main counter: archiving only
        // hides them in the panel.
        for (Subcounter& sc : f.subcounters)
            if (sc.is_linked) apply_repeat_step(sc, delta);
        return {};
    });
}

Result<CounterFile> increment_subcounter(CommandContext& ctx, std::string_view project_id,
                                         std::string_view subcounter_id, std::int32_t delta) {
    return change_counters(ctx, project_id, [&](CounterFile& f) -> Status {
        Subcounter* sc = find_subcounter(f, subcounter_id);
        if (!sc) return not_found(subcounter_id);
        apply_repeat_step(*sc, delta);
        return {};
    });
}

Result<CounterFile> set_counter_row(CommandContext& ctx, std::string_view project_id, std::string_view counter_id,
                                    std::int32_t value) {
    return change_counters_held(ctx, project_id, [&](CounterFile& f) -> Status {
        if (counter_id == kMainCounterId) {
            f.main.current_row = value;
            return {};
        }
        Subcounter* sc = find_subcounter(f, counter_id);
        if (!sc) return not_found(counter_id);
        sc->current_row = value;
        return {};
    });
}

Result<CounterFile> reset_counter(CommandContext& ctx, std::string_view project_id, std::string_view counter_id) {
    return change_counters(ctx, project_id, [&](CounterFile& f) -> Status {
        if (counter_id == kMainCounterId) {
            f.main.current_row = 1;
            return {};
        }
        Subcounter* sc = find_subcounter(f, counter_id);
        if (!sc) return not_found(counter_id);
        sc->current_row = sc->repeat_start.value_or(1);
        sc->repeat_count = 0;
        return {};
    });
}

Result<CounterFile> add_subcounter(CommandContext& ctx, std::string_view project_id, const std::string& label) {
    return change_counters(ctx, project_id, [&](CounterFile& f) -> Status {
        Subcounter sc;
        sc.id = new_uuid_v4();
        sc.label = label;
        // Archived sub-counters count too, so the new one lands below all of them.
        sc.sort_order = static_cast<std::int32_t>(f.subcounters.size());
        f.subcounters.push_back(std::move(sc));
        return {};
    });
}

Result<CounterFile> update_subcounter(CommandContext& ctx, std::string_view project_id, const Subcounter& changed) {
    return change_counters(ctx, project_id, [&](CounterFile& f) -> Status {
        Subcounter* sc = find_subcounter(f, changed.id);
        if (!sc) return not_found(changed.id);
        // The row moves only through the counting commands; a settings change
        // built from an older copy must not roll it back.
        const std::int32_t row = sc->current_row;
        *sc = changed;
        sc->current_row = row;
        return {};
    });
}

Result<CounterFile> update_main_counter(CommandContext& ctx, std::string_view project_id, const std::string& label,
                                        std::optional<std::int32_t> target_rows) {
    return change_counters(ctx, project_id, [&](CounterFile& f) -> Status {
        f.main.label = label;
        f.main.target_rows = target_rows;
        return {};
    });
}

Result<CounterFile> delete_subcounter(CommandContext& ctx, std::string_view project_id,
                                      std::string_view subcounter_id) {
    return change_counters(ctx, project_id, [&](CounterFile& f) -> Status {
        const auto removed = std::erase_if(f.subcounters, [&](const Subcounter& s) { return s.id == subcounter_id; });
        if (removed == 0) return not_found(subcounter_id);
        // Close the gap without changing the order the user sees: renumber by
        // the present sort_order (ties in list order); the list itself stays.
        std::vector<Subcounter*> shown;
        shown.reserve(f.subcounters.size());
        for (Subcounter& s : f.subcounters) shown.push_back(&s);
        std::ranges::stable_sort(shown, {}, [](const Subcounter* s) { return s->sort_order; });
        std::int32_t next = 0;
        for (Subcounter* s : shown) s->sort_order = next++;
        return {};
    });
}

namespace {

Answer cmd_get_counters(CommandContext& ctx, Args& a) {
    std::string project_id;
    if (!a.string("projectId", project_id)) return a.refusal();
    return answer(get_counters(ctx, project_id));
}

Answer cmd_increment_main(CommandContext& ctx, Args& a) {
    std::string project_id;
    std::int32_t delta = 0;
    if (!a.string("projectId", project_id) || !a.i32("delta", delta)) return a.refusal();
    return answer(increment_main(ctx, project_id, delta));
}

Answer cmd_increment_subcounter(CommandContext& ctx, Args& a) {
    std::string project_id, subcounter_id;
    std::int32_t delta = 0;
    if (!a.string("projectId", project_id) || !a.string("subcounterId", subcounter_id) || !a.i32("delta", delta))
        return a.refusal();
    return answer(increment_subcounter(ctx, project_id, subcounter_id, delta));
}

Answer cmd_reset_counter(CommandContext& ctx, Args& a) {
    std::string project_id, counter_id;
    if (!a.string("projectId", project_id) || !a.string("counterId", counter_id)) return a.refusal();
    return answer(reset_counter(ctx, project_id, counter_id));
}

Answer cmd_add_subcounter(CommandContext& ctx, Args& a) {
    std::string project_id, label;
    if (!a.string("projectId", project_id) || !a.string("label", label)) return a.refusal();
    return answer(add_subcounter(ctx, project_id, label));
}

Answer cmd_update_subcounter(CommandContext& ctx, Args& a) {
    std::string project_id;
    Subcounter changed;
    if (!a.string("projectId", project_id) || !a.record("subcounter", changed)) return a.refusal();
    return answer(update_subcounter(ctx, project_id, changed));
}

Answer cmd_update_main_counter(CommandContext& ctx, Args& a) {
    std::string project_id, label;
    std::optional<std::int32_t> target_rows;
    if (!a.string("projectId", project_id) || !a.string("label", label) || !a.opt_i32("targetRows", target_rows))
        return a.refusal();
    return answer(update_main_counter(ctx, project_id, label, target_rows));
}

Answer cmd_delete_subcounter(CommandContext& ctx, Args& a) {
    std::string project_id, subcounter_id;
    if (!a.string("projectId", project_id) || !a.string("subcounterId", subcounter_id)) return a.refusal();
    return answer(delete_subcounter(ctx, project_id, subcounter_id));
}

Answer cmd_set_counter_row(CommandContext& ctx, Args& a) {
    std::string project_id, counter_id;
    std::int32_t value = 0;
    if (!a.string("projectId", project_id) || !a.string("counterId", counter_id) || !a.i32("value", value))
        return a.refusal();
    return answer(set_counter_row(ctx, project_id, counter_id, value));
}

constexpr CommandSpec kCommands[] = {
    {"get_counters", CommandKind::Sync, {"projectId"}, cmd_get_counters},
    {"increment_main", CommandKind::Sync, {"projectId", "delta"}, cmd_increment_main},
    {"increment_subcounter", CommandKind::Sync, {"projectId", "subcounterId", "delta"}, cmd_increment_subcounter},
    {"reset_counter", CommandKind::Sync, {"projectId", "counterId"}, cmd_reset_counter},
    {"add_subcounter", CommandKind::Sync, {"projectId", "label"}, cmd_add_subcounter},
    {"update_subcounter", CommandKind::Sync, {"projectId", "subcounter"}, cmd_update_subcounter},
    {"update_main_counter", CommandKind::Sync, {"projectId", "label", "targetRows"}, cmd_update_main_counter},
    {"delete_subcounter", CommandKind::Sync, {"projectId", "subcounterId"}, cmd_delete_subcounter},
    {"set_counter_row", CommandKind::Sync, {"projectId", "counterId", "value"}, cmd_set_counter_row},
};

}  // namespace

std::span<const CommandSpec> counters_commands() { return kCommands; }

}  // namespace tf
