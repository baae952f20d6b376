/*
 * Checks the catalog that describes record types as JSON, taken from each type's own fields
 * function. The structs here are sample records that between them use numbers, text, optionals,
 * lists, nested records and a cycle. The tests add types to a catalog, wrapped in results,
 * references, lists or optionals, and compare what it then holds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "records/project.hpp"
#include "records/record_fields.hpp"

namespace tf::test {
namespace {

struct Needle {
    double size_mm = 0;

    static constexpr std::string_view record_name = "Needle";
    // The visitor is a template parameter, so one declaration can serve different visitors. The
    // order of the calls is the order of the described fields.
    template <class V> static void fields(V& v) { v.field("size_mm", &Needle::size_mm); }
};

// Declared ahead because the two structs name each other. A vector member may have an incomplete
// element type as long as the type is complete before the vector is used.
struct Swatch;

// Holds the record that holds it: walked once.
struct Pattern {
    std::vector<Swatch> swatches;

    static constexpr std::string_view record_name = "Pattern";
    template <class V> static void fields(V& v) { v.field("swatches", &Pattern::swatches); }
};

struct Swatch {
    std::uint32_t version = 1;
    std::string id;
    std::optional<std::int32_t> rows;
    std::vector<Needle> needles;
    std::vector<std::optional<std::string>> labels;
    ProjectStatus status = ProjectStatus::Active;  // written as text by a writer of its own
    bool blocked = false;
    std::optional<std::string> yarn;  // read from older files, never written
    std::vector<Pattern> patterns;

    static constexpr std::string_view record_name = "Swatch";
    template <class V> static void fields(V& v) {
        v.field("version", &Swatch::version);
        v.field("id", &Swatch::id);
        v.field("rows", &Swatch::rows);
        v.field("needles", &Swatch::needles);
        v.field("labels", &Swatch::labels);
        v.field("status", &Swatch::status);
        // The default makes the field optional in the description while its type stays plain
        // boolean, unlike rows, which is optional because it may be null.
        v.field("blocked", &Swatch::blocked, rec::defaults_in_object_to([] { return false; }));
        v.field("yarn", &Swatch::yarn, rec::read_only);
        v.field("patterns", &Swatch::patterns);
    }
};

struct SwatchImport {
    using holds_records = rec::TypeList<Needle>;
};

// A record's fields as its own declaration gives them, in its order, with
// what the reader lets be absent and what the writer leaves out; the records
// it holds follow it, each once.
TEST(RecordFields, DescribeEachRecordOnceFromItsDeclaration) {
    // Swatch brings in Needle and Pattern, in the order its fields name them. The second add
    // repeats Swatch behind a const reference and the last repeats Needle, so neither adds an
    // entry. Status and string_view hold no record and add nothing.
    rec::RecordCatalog catalog;
    catalog.add<Result<std::vector<Swatch>>>();
    catalog.add<const Swatch&>();
    catalog.add<Status>();
    catalog.add<std::string_view>();
    catalog.add<std::optional<Needle>>();
    EXPECT_EQ(catalog.json(),
              R"([{"name":"Swatch","fields":[)"
              R"({"name":"version","type":"number","optional":false,"written":true},)"
              R"({"name":"id","type":"string","optional":false,"written":true},)"
              R"({"name":"rows","type":"number | null","optional":true,"written":true},)"
              R"({"name":"needles","type":"Needle[]","optional":false,"written":true},)"
              R"({"name":"labels","type":"(string | null)[]","optional":false,"written":true},)"
              R"({"name":"status","type":"string","optional":false,"written":true},)"
              R"({"name":"blocked","type":"boolean","optional":true,"written":true},)"
              R"({"name":"yarn","type":"string | null","optional":true,"written":false},)"
              R"({"name":"patterns","type":"Pattern[]","optional":false,"written":true}]},)"
              R"({"name":"Needle","fields":[{"name":"size_mm","type":"number","optional":false,"written":true}]},)"
              R"({"name":"Pattern","fields":[)"
              R"({"name":"swatches","type":"Swatch[]","optional":false,"written":true}]}])");
}

TEST(RecordFields, AnAnswerWrittenByItsOwnWriterNamesTheRecordsItHolds) {
    rec::RecordCatalog catalog;
    catalog.add<Result<std::optional<SwatchImport>>>();
    // SwatchImport has no fields function, just its holds_records list, so Needle is the single
    // entry and SwatchImport itself does not appear. The size is asserted first because the next
    // line indexes the list.
    ASSERT_EQ(catalog.records().size(), 1u);
    EXPECT_EQ(catalog.records()[0].name, "Needle");
}

}  // namespace
}  // namespace tf::test
