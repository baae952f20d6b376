// The argument readers on any payload: each reader gives the value under its
// key or the invalid-args text, never anything else.
// fuzz dictionary: json.dict
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args.hpp"
#include "records/counters.hpp"
#include "records/project.hpp"
#include "records/workspace.hpp"
#include "storage.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

template <class T>
void read_one(const tf::Args& args, std::string_view key) {
    auto read = args.read<T>(key);
    if (!read)
        require(read.error().key == key && read.error().command == "fuzzed" &&
                read.error().text().starts_with("invalid args `" + std::string(key) + "` for command `fuzzed`: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tf::Args args("fuzzed", tf::Payload(text));
    // One reader of each kind, under a key the interface uses for it.
    read_one<std::string>(args, "projectId");
    read_one<std::optional<std::string>>(args, "patternId");
    read_one<std::uint32_t>(args, "page");
    read_one<std::int32_t>(args, "delta");
    read_one<std::optional<std::int32_t>>(args, "targetRows");
    read_one<float>(args, "scale");
    read_one<std::optional<double>>(args, "zoom");
    read_one<tf::Bytes>(args, "data");
    read_one<std::optional<tf::Bytes>>(args, "fileBytes");
    read_one<std::vector<std::string>>(args, "overwriteIds");
    read_one<tf::Project>(args, "project");
    read_one<tf::Subcounter>(args, "subcounter");
    read_one<tf::WorkspaceSettings>(args, "settings");
    read_one<std::vector<tf::CustomTheme>>(args, "customThemes");
    // A raw byte body refuses every key, optional ones too.
    const tf::Args bytes("fuzzed", tf::Payload(std::vector<std::uint8_t>(data, data + size)));
    require(!bytes.read<std::optional<std::string>>("patternId"));
    return 0;
}
