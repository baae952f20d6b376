// Compiled by CTest once for each result type of the core with DROP set to
// that type, and once without: the build must refuse each dropped result and
// take the same file when nothing is dropped.
#include "error.hpp"
#include "json/value.hpp"
#include "pdf/render_size.hpp"
#include "records/record.hpp"
#include "zip/decoders.hpp"

namespace tf {

Status a_status();
Result<int> a_result();
rec::ReadStatus a_read_status();
zip::detail::Decoded a_decoded();

void caller() {
#if defined(DROP_STATUS)
    a_status();
#elif defined(DROP_RESULT)
    a_result();
#elif defined(DROP_READ_STATUS)
    a_read_status();
#elif defined(DROP_DECODED)
    a_decoded();
#elif defined(DROP_PARSE)
    json::parse("{}");
#elif defined(DROP_RENDER_CHECK)
    pdf::check_render_scale(1.0f);
#else
    (void)a_status();
    if (!a_result()) return;
#endif
}

}  // namespace tf
