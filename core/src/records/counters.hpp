#pragma once
// counters.json: a project's main row counter and its sub-counters.
//
// A default-constructed CounterFile is the file a new project starts with
// (version 1, the main counter "Main Row" at row 0, no sub-counters); the
// caller stamps updated_at.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace tf {

// The main counter's id. A counterId argument equal to this text always means
// the main counter, whatever ids the sub-counters carry.
inline constexpr std::string_view kMainCounterId = "ctr-main";

struct MainCounter {
    std::string id{kMainCounterId};
    std::string label = "Main Row";
    std::int32_t current_row = 0;
    std::optional<std::int32_t> target_rows;  // a goal the panel shows; nothing stops at it

    static constexpr std::string_view record_name = "MainCounter";
    template <class V> static void fields(V& v) {
        v.field("id", &MainCounter::id);
        v.field("label", &MainCounter::label);
        v.field("current_row", &MainCounter::current_row);
        v.field("target_rows", &MainCounter::target_rows);
    }
};

struct Subcounter {
    std::string id;
    std::string label;
    std::optional<std::string> color;
    std::int32_t current_row = 1;
    bool is_linked = false;
    std::optional<std::int32_t> repeat_start;
    std::optional<std::int32_t> repeat_end;
    bool is_archived = false;
    std::int32_t sort_order = 0;
    bool show_repeat_info = false;
    std::int32_t repeat_count = 0;

    static constexpr std::string_view record_name = "Subcounter";
    template <class V> static void fields(V& v) {
        v.field("id", &Subcounter::id);
        v.field("label", &Subcounter::label);
        v.field("color", &Subcounter::color);
        v.field("current_row", &Subcounter::current_row);
        v.field("is_linked", &Subcounter::is_linked);
        v.field("repeat_start", &Subcounter::repeat_start);
        v.field("repeat_end", &Subcounter::repeat_end);
        v.field("is_archived", &Subcounter::is_archived);
        v.field("sort_order", &Subcounter::sort_order);
        // Files written before these two existed lack them, also at the end
        // of the array form.
        v.field("show_repeat_info", &Subcounter::show_repeat_info, rec::defaults_to([] { return false; }));
        v.field("repeat_count", &Subcounter::repeat_count, rec::defaults_to([] { return std::int32_t{0}; }));
    }
};

struct CounterFile {
    std::int32_t version = 1;  // never compared; written back as read
    MainCounter main;
    std::vector<Subcounter> subcounters;  // in the order they were added; shown by sort_order
    std::string updated_at;

    static constexpr std::string_view record_name = "CounterFile";
    template <class V> static void fields(V& v) {
        v.field("version", &CounterFile::version);
        v.field("main", &CounterFile::main);
        v.field("subcounters", &CounterFile::subcounters);
        v.field("updated_at", &CounterFile::updated_at);
    }
};

}  // namespace tf
