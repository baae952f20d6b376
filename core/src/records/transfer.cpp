/*
 * Writes an import's answer as one JSON object with the type key first; the form hangs on
 * conflicts alone, so an import with both lists empty answers success.
 */
#include "records/transfer.hpp"

namespace tf {

void write_value(json::Writer& w, const ImportResult& r) {
    w.begin_object();
    w.key("type");
    if (!r.is_conflict()) {
        w.string("success");
        w.key("imported");
        rec::write_value(w, r.imported);
    } else {
        w.string("conflict");
        w.key("file_path");
        w.string(r.file_path);
        w.key("imported");
        rec::write_value(w, r.imported);
        w.key("conflicts");
        rec::write_value(w, r.conflicts);
    }
    w.end_object();
}

}  // namespace tf
