#pragma once
// Declaring commands. A family lists its rows in one function; a row names
// the command, its body and the argument keys in reading order, one key per
// body parameter after the context, and each key is read by its parameter's
// type (see args.hpp):
//
//   Result<CounterFile> increment_main(CommandContext& ctx, std::string_view project_id, std::int32_t delta);
//   Result<PatternMeta> import_pattern_data(CommandContext& ctx, std::string_view title,
//                                           std::string_view filename, const Bytes& data);
//
//   std::vector<CommandRow> counters_commands() {
//       return {
//           sync_command("increment_main", increment_main, "projectId", "delta"),
//           async_command("import_pattern_data", import_pattern_data, "title", "filename", "data"),
//       };
//   }
//
// and the family's function is added to commands/families.hpp. Keys are read
// in order; the first refused one answers the call and the body does not
// run. The body's result is the answer: Result<T> answers T's compact JSON
// (records by their owners' writers), Status answers null, and a plain
// value is answered as it is; a Deferred<T> (deferred.hpp) answers T when it
// comes. A sync body runs on the calling thread, which waits for a deferred
// answer; an async one (it may wait for a dialog) runs on a worker,
// arguments and all, and a deferred answer lets the worker go while it waits.
// A body whose parameters are not its arguments one to one keeps a small
// wrapper with the row's signature:
//
//   Result<Project> create_titled(CommandContext& ctx, std::string_view title) { return create_project(ctx, title); }
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "answer.hpp"
#include "args.hpp"
#include "context.hpp"
#include "deferred.hpp"
#include "records/record_fields.hpp"

namespace tf {

enum class CommandKind { Sync, Async };

struct CommandRow {
    std::string_view name;
    CommandKind kind;
    std::vector<std::string_view> keys;  // in reading order
    std::function<Deferred<Answer>(CommandContext&, const Args&)> run;
    // Adds the records its answer and its arguments carry, for the print of
    // the records' fields.
    void (*add_records)(rec::RecordCatalog&) = nullptr;
    // Async: its calls start their answers in the order they arrived
    // (arrival_order.hpp).
    bool in_arrival_order = false;
};

namespace detail {

// Text arguments are owned by the call; the body may take them as views.
template <class P> struct ArgOf { using type = P; };
template <> struct ArgOf<std::string_view> { using type = std::string; };
template <class P> using arg_of = typename ArgOf<std::remove_cvref_t<P>>::type;

template <class R> struct Settled { using type = R; };
template <class T> struct Settled<Deferred<T>> { using type = T; };
// What a body's answer holds once it is there, deferred or not.
template <class R> using settled_t = typename Settled<std::remove_cvref_t<R>>::type;
template <class R> constexpr bool is_deferred = !std::is_same_v<settled_t<R>, std::remove_cvref_t<R>>;

template <class R>
Deferred<Answer> answer_of(R&& result) {
    if constexpr (is_deferred<R>)
        return std::move(result).then([](auto got) { return Result<Answer>(answer(got)); });
    else if constexpr (rec::detail::is_expected<std::remove_cvref_t<R>>) return answer(result);
    else return answer(Result<std::remove_cvref_t<R>>(std::forward<R>(result)));
}

template <class R, class... P, std::size_t... I>
Deferred<Answer> run_bound(R (*body)(CommandContext&, P...), const std::array<std::string_view, sizeof...(P)>& keys,
                 CommandContext& ctx, const Args& args, std::index_sequence<I...>) {
    std::tuple<arg_of<P>...> values;
    ArgError refusal;
    [[maybe_unused]] auto take = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        auto value = args.read<std::tuple_element_t<K, decltype(values)>>(keys[K]);
        if (!value) {
            refusal = std::move(value.error());
            return false;
        }
        std::get<K>(values) = std::move(*value);
        return true;
    };
    if (!(take(std::integral_constant<std::size_t, I>{}) && ...)) return Answer::error_text(refusal.text());
    return answer_of(body(ctx, std::move(std::get<I>(values))...));
}

template <class R, class... P, class... K>
CommandRow bind_command(std::string_view name, CommandKind kind, R (*body)(CommandContext&, P...), K... keys) {
    static_assert(sizeof...(K) == sizeof...(P), "one argument key per body parameter after the context");
    const std::array<std::string_view, sizeof...(P)> key_list{std::string_view(keys)...};
    return {name, kind, {key_list.begin(), key_list.end()},
            [body, key_list](CommandContext& ctx, const Args& args) {
                return run_bound(body, key_list, ctx, args, std::index_sequence_for<P...>{});
            },
            [](rec::RecordCatalog& catalog) {
                catalog.add<settled_t<R>>();
                (catalog.add<P>(), ...);
            }};
}

}  // namespace detail

template <class R, class... P, class... K>
CommandRow sync_command(std::string_view name, R (*body)(CommandContext&, P...), K... keys) {
    return detail::bind_command(name, CommandKind::Sync, body, keys...);
}

template <class R, class... P, class... K>
CommandRow async_command(std::string_view name, R (*body)(CommandContext&, P...), K... keys) {
    return detail::bind_command(name, CommandKind::Async, body, keys...);
}

// An async command whose calls hand their work on in the order they arrived.
inline CommandRow in_arrival_order(CommandRow row) {
    row.in_arrival_order = true;
    return row;
}

}  // namespace tf
