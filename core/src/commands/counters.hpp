#pragma once
// A project's row counters: the counting rules and the nine commands that
// read and change counters.json. Every command answers the whole file as it
// now stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command.hpp"
#include "records/counters.hpp"

namespace tf {

// Moves a sub-counter by delta (wrapping at 32 bits) and then wraps it around
// its repeat range at most once, counting the repeat up or down. The row is
// not reduced modulo the range: a 1..6 range stepped by +10 from 6 lands on 1.
void apply_repeat_step(Subcounter& sc, std::int32_t delta);

Result<CounterFile> get_counters(CommandContext& ctx, std::string_view project_id);
Result<CounterFile> increment_main(CommandContext& ctx, std::string_view project_id, std::int32_t delta);
Result<CounterFile> increment_subcounter(CommandContext& ctx, std::string_view project_id,
                                         std::string_view subcounter_id, std::int32_t delta);
Result<CounterFile> reset_counter(CommandContext& ctx, std::string_view project_id, std::string_view counter_id);
Result<CounterFile> add_subcounter(CommandContext& ctx, std::string_view project_id, const std::string& label);
Result<CounterFile> update_subcounter(CommandContext& ctx, std::string_view project_id, const Subcounter& changed);
Result<CounterFile> update_main_counter(CommandContext& ctx, std::string_view project_id, const std::string& label,
                                        std::optional<std::int32_t> target_rows);
Result<CounterFile> delete_subcounter(CommandContext& ctx, std::string_view project_id,
                                      std::string_view subcounter_id);
Result<CounterFile> set_counter_row(CommandContext& ctx, std::string_view project_id, std::string_view counter_id,
                                    std::int32_t value);

}  // namespace tf
