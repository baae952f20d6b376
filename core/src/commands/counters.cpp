#include "commands/counters.hpp"

#include <algorithm>
#include <vector>

#include "commands/families.hpp"
#include "records/record_file.hpp"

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

// The counter file of a project in the chosen workspace.
auto counter_file(std::string_view project_id) { return rec::at(paths::part_path, project_id, paths::kCountersPart); }

template <class Change>
Result<CounterFile> change_counters(CommandContext& ctx, std::string_view project_id, Change&& change) {
    return rec::modify<CounterFile>(ctx, counter_file(project_id), rec::IfMissing::Fail, change);
}

// increment_main and set_counter_row hold the state lock through their
// whole read-modify-write.
template <class Change>
Result<CounterFile> change_counters_held(CommandContext& ctx, std::string_view project_id, Change&& change) {
    return rec::modify_locked<CounterFile>(ctx, counter_file(project_id), rec::IfMissing::Fail, change);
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
    return rec::load<CounterFile>(ctx, counter_file(project_id), rec::IfMissing::Fail);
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

std::vector<CommandRow> counters_commands() {
    return {
        sync_command("get_counters", get_counters, "projectId"),
        sync_command("increment_main", increment_main, "projectId", "delta"),
        sync_command("increment_subcounter", increment_subcounter, "projectId", "subcounterId", "delta"),
        sync_command("reset_counter", reset_counter, "projectId", "counterId"),
        sync_command("add_subcounter", add_subcounter, "projectId", "label"),
        sync_command("update_subcounter", update_subcounter, "projectId", "subcounter"),
        sync_command("update_main_counter", update_main_counter, "projectId", "label", "targetRows"),
        sync_command("delete_subcounter", delete_subcounter, "projectId", "subcounterId"),
        sync_command("set_counter_row", set_counter_row, "projectId", "counterId", "value"),
    };
}

}  // namespace tf
