/*
 * Turns the collected record shapes into JSON text, and names the JSON type of a value from its
 * written text, which the catalog's type_of uses for members that are no optional, list or record.
 */
#include "records/record_fields.hpp"

#include "json/write.hpp"

namespace tf::rec {

std::string RecordCatalog::json_type_of(std::string_view text) {
    // The first character settles the type: "false" gives "boolean", while "0", "-1" and empty
    // text all fall to "number".
    switch (text.empty() ? '\0' : text.front()) {
        case '"': return "string";
        case 't':
        case 'f': return "boolean";
        case 'n': return "null";
        case '[': return "unknown[]";
        case '{': return "object";
        default: return "number";
    }
}

std::string RecordCatalog::json() const {
    std::string out;
    json::Writer w(out);
    w.begin_array();
    for (const RecordShape& r : records_) {
        w.begin_object();
        w.key("name");
        w.string(r.name);
        w.key("fields");
        w.begin_array();
        for (const FieldShape& f : r.fields) {
            w.begin_object();
            w.key("name");
            w.string(f.name);
            w.key("type");
            w.string(f.type);
            // Also true for a field with a default, whose type then carries no " | null".
            w.key("optional");
            w.boolean(f.optional);
            w.key("written");
            w.boolean(f.written);
            w.end_object();
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
    return out;
}

}  // namespace tf::rec
