#pragma once
// Every record that the workspace keeps in a file of its own, one type per
// kind of record file. The record readers are fuzzed over this list, so a
// new kind of record file is added here and nowhere else for that; the one
// writer of record files (rec::store) takes no record missing from it, so
// a record stored but not listed fails the build instead of going unfuzzed.
#include <type_traits>

#include "records/annotation.hpp"
#include "records/counters.hpp"
#include "records/note.hpp"
#include "records/pattern.hpp"
#include "records/project.hpp"
#include "records/stash.hpp"
#include "records/timer.hpp"
#include "records/workspace.hpp"

namespace tf::rec {

using RecordFileTypes = TypeList<WorkspaceFile, Project, CounterFile, TimerFile, AnnotationPage, NoteMeta,
                                 PatternMeta, StashYarnFile, ContainerFile>;

// Whether T is one of the kinds of record file.
template <class T>
inline constexpr bool is_record_file =
    []<class... K>(TypeList<K...>) { return (std::is_same_v<T, K> || ...); }(RecordFileTypes{});

// Calls visit.template operator()<T>() for each type of the list, in order.
template <class... T, class Visit>
void for_each_type(TypeList<T...>, Visit&& visit) {
    (visit.template operator()<T>(), ...);
}

// A record file always says which version of its form it holds.
static_assert([]<class... T>(TypeList<T...>) { return ((Record<T> && requires(T r) { r.version; }) && ...); }(
    RecordFileTypes{}));

}  // namespace tf::rec
