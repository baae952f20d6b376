// The argument readers on any payload: each reader accepts the value under
// its key or refuses the call with the invalid-args text, never more.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "args.hpp"
#include "records/counters.hpp"
#include "records/project.hpp"
#include "records/workspace.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

using Reader = std::function<bool(tf::Args&)>;

// One reader per kind, each under a key the interface uses for it.
const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        [](tf::Args& a) { std::string s; return a.string("projectId", s); },
        [](tf::Args& a) { std::optional<std::string> s; return a.opt_string("patternId", s); },
        [](tf::Args& a) { std::uint32_t n; return a.u32("page", n); },
        [](tf::Args& a) { std::int32_t n; return a.i32("delta", n); },
        [](tf::Args& a) { std::optional<std::int32_t> n; return a.opt_i32("targetRows", n); },
        [](tf::Args& a) { float f; return a.f32("scale", f); },
        [](tf::Args& a) { std::optional<double> d; return a.opt_f64("zoom", d); },
        [](tf::Args& a) { std::vector<std::uint8_t> b; return a.bytes("data", b); },
        [](tf::Args& a) { std::optional<std::vector<std::uint8_t>> b; return a.opt_bytes("fileBytes", b); },
        [](tf::Args& a) { std::vector<std::string> l; return a.string_list("overwriteIds", l); },
        [](tf::Args& a) { tf::Project p; return a.record("project", p); },
        [](tf::Args& a) { tf::Subcounter s; return a.record("subcounter", s); },
        [](tf::Args& a) { tf::WorkspaceSettings s; return a.record("settings", s); },
        [](tf::Args& a) { std::vector<tf::CustomTheme> t; return a.record("customThemes", t); },
    };
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const Reader& read : readers()) {
        tf::Args args("fuzzed_command", tf::Payload(text));
        const bool ok = read(args);
        require(ok != args.failed());
        if (!ok) require(args.refusal_text().starts_with("invalid args `"));
        // Whatever happened, a later reader never accepts after a refusal.
        std::string more;
        if (!ok) require(!args.string("title", more));
    }
    // A raw byte body refuses every key, optional ones too.
    tf::Args bytes("fuzzed_command", tf::Payload(std::vector<std::uint8_t>(data, data + size)));
    std::optional<std::string> none;
    require(!bytes.opt_string("patternId", none));
    return 0;
}
