#pragma once
// The fields of the records the commands exchange, as the core reads and
// writes them, for the interface's check of its own spelling of each record
// (tallyfold-driver --record-fields). A record's fields come from its one
// fields() declaration, the same that its reader and writer walk, so what is
// printed cannot differ from what is read and written.
//
// A field's type is told in the interface's words: "string", "number",
// "boolean", a record's name, "T[]" for a list and "T | null" for a
// std::optional. A type with a writer of its own (a status written as text)
// is told by what that writer writes for its default value.
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/record.hpp"

namespace tf::rec {

struct FieldShape {
    std::string name;
    std::string type;
    bool optional = false;  // the reader takes an object without it (std::optional, or a default)
    bool written = true;    // false for a field older files carry and no writer emits
};

struct RecordShape {
    std::string_view name;
    std::vector<FieldShape> fields;
};

// A type that is no record but is written with records inside it (by a
// writer of its own) names them: using holds_records = TypeList<...>.
template <class T>
concept HoldsRecords = requires { typename T::holds_records; };

// The records met through the types added, each once and in the order met,
// the records a record holds after it.
class RecordCatalog {
public:
    // T: a command's argument or answer type; Result, std::optional and
    // std::vector are looked through, and anything else that holds no record
    // adds nothing.
    template <class T>
    void add() {
        using U = std::remove_cvref_t<T>;
        if constexpr (detail::is_expected<U> || detail::is_optional<U>::value || detail::is_vector<U>) {
            if constexpr (!std::is_void_v<typename U::value_type>) add<typename U::value_type>();
        } else if constexpr (Record<U>) {
            add_record<U>();
        } else if constexpr (HoldsRecords<U>) {
            add_each(typename U::holds_records{});
        }
    }

    const std::vector<RecordShape>& records() const { return records_; }
    // [{"name":"NoteMeta","fields":[{"name":"version","type":"number","optional":false,"written":true},...]},...]
    std::string json() const;

private:
    template <class... T>
    void add_each(TypeList<T...>) {
        (add<T>(), ...);
    }

    template <Record T>
    void add_record() {
        for (const RecordShape& r : records_)
            if (r.name == T::record_name) return;
        // Placed before its fields are walked: a record it holds comes after
        // it, and one that holds it back is not walked again.
        const std::size_t at = records_.size();
        records_.push_back({T::record_name, {}});
        FieldWalker<T> walker{*this, {}};
        T::fields(walker);
        records_[at].fields = std::move(walker.fields);
    }

    template <class T>
    struct FieldWalker {
        RecordCatalog& catalog;
        std::vector<FieldShape> fields;
        template <class M, FieldOf<T> C, class... O>
        void field(std::string_view name, M C::*, const O&...) {
            fields.push_back({std::string(name), catalog.type_of<M>(),
                              detail::is_optional<M>::value || (detail::is_default<O>::value || ...),
                              !detail::is_read_only<O...>});
        }
    };

    template <class M>
    std::string type_of() {
        if constexpr (detail::is_optional<M>::value) {
            return type_of<typename M::value_type>() + " | null";
        } else if constexpr (detail::is_vector<M>) {
            std::string element = type_of<typename M::value_type>();
            if (element.find(' ') != std::string::npos) element = "(" + element + ")";
            return element + "[]";
        } else if constexpr (Record<M>) {
            add_record<M>();
            return std::string(M::record_name);
        } else {
            std::string text;
            json::Writer w(text);
            write_value(w, M{});
            return json_type_of(text);
        }
    }

    // "string", "number", "boolean", ... for the text of one JSON value.
    static std::string json_type_of(std::string_view text);

    std::vector<RecordShape> records_;
};

}  // namespace tf::rec
