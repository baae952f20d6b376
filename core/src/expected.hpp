#pragma once
// std::expected that the compiler will not let a caller drop: a failure
// that nobody looked at is a failure reported as success. Every result type
// of the core (Result, Status, the readers' and decoders' own) is one of
// these; a call whose failure is truly of no interest says so with a cast to
// void and a comment why.
#include <expected>
#include <utility>

namespace tf {

template <class T, class E>
class [[nodiscard]] Expected : public std::expected<T, E> {
public:
    using Base = std::expected<T, E>;
    using Base::Base;
    Expected() = default;
    // What and_then(), transform() and friends hand back.
    Expected(Base other) : Base(std::move(other)) {}

    // std::expected's own comparison with "any other value" would take a
    // second Expected for a value and recurse; two results compare as such.
    friend bool operator==(const Expected& a, const Expected& b) {
        return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    }
};

}  // namespace tf
