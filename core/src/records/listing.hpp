#pragma once
// Reading the record files of a listing (projects, patterns, notes, yarns)
// on the listing threads.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "parallel.hpp"
#include "records/record_file.hpp"

namespace tf::rec {

// The records in the files, kept in the files' order, each given through
// as(T&&) (a summary's of) or as it is. A file that does not read is left
// out: a listing shows what it can.
template <Record T, class As = std::identity>
auto load_readable(const Storage& storage, const std::vector<Path>& files, As as = {}) {
    using R = std::remove_cvref_t<std::invoke_result_t<As&, T&&>>;
    return parallel_collect(files, [&](const Path& file) -> std::optional<R> {
        auto record = load<T>(storage, file, IfMissing::Fail);
        if (!record) return std::nullopt;
        return as(std::move(*record));
    });
}

}  // namespace tf::rec
