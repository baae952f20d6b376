#pragma once
// The embedded web interface: every file of the web build, Brotli-compressed
// at build time into a table in the program's read-only data, sorted by key
// ("/index.html", "/assets/...").
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tf::host {

struct EmbeddedAsset {
    std::string_view key;                   // path below the web build, leading "/"
    std::span<const unsigned char> brotli;  // one complete Brotli stream
};

namespace generated {
extern const EmbeddedAsset web_assets[];
extern const std::size_t web_asset_count;
extern const std::span<const unsigned char> window_icon_png;
}  // namespace generated

// A view of a sorted asset table. Immutable; any thread may read it.
class AssetSet {
public:
    explicit AssetSet(std::span<const EmbeddedAsset> table) : table_(table) {}
    static AssetSet embedded() { return AssetSet({generated::web_assets, generated::web_asset_count}); }

    // The file's bytes, decompressed afresh on every call; nothing when the
    // key is not in the table or its stream is damaged.
    std::optional<std::string> get(std::string_view key) const;
    std::span<const EmbeddedAsset> entries() const { return table_; }

private:
    std::span<const EmbeddedAsset> table_;
};

std::optional<std::string> brotli_decompress(std::span<const unsigned char> packed);

// The Content-Type for a served path, by its extension. Module scripts need a
// JavaScript type or the web view refuses to run them.
std::string_view mime_type_for(std::string_view path);

}  // namespace tf::host
