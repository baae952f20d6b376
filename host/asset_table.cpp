#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace tf::host {

// The text is decoded straight into the string that is handed on, sized at
// first for a typical ratio of the interface's files and grown by half when
// it is short: every page of fresh memory costs a fault, and a staging buffer
// with a string doubling behind it touched about three times the file's size.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> packed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    constexpr std::size_t kExpectedRatio = 4;
    std::string out(std::max<std::size_t>(packed.size() * kExpectedRatio, 4096), '\0');
    std::size_t used = 0;
    const uint8_t* next_in = packed.data();
    size_t avail_in = packed.size();
    for (;;) {
        uint8_t* next_out = reinterpret_cast<uint8_t*>(out.data()) + used;
        size_t avail_out = out.size() - used;
        BrotliDecoderResult r =
            BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        used = out.size() - avail_out;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
            out.resize(used);
            return out;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() + out.size() / 2);
            continue;
        }
        return std::nullopt;  // an error, or a stream cut short
    }
}

std::optional<std::string> AssetSet::get(std::string_view key) const {
    auto it = std::lower_bound(table_.begin(), table_.end(), key,
                               [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
    if (it == table_.end() || it->key != key) return std::nullopt;
    return brotli_decompress(it->brotli);
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"},       {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"},    {".map", "application/json"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},            {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},            {".webp", "image/webp"},
        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},         {".woff", "font/woff"},
        {".ttf", "font/ttf"},          {".otf", "font/otf"},             {".wasm", "application/wasm"},
        {".txt", "text/plain"},        {".webmanifest", "application/manifest+json"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string ext(path.substr(dot));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        for (auto [e, type] : types)
            if (e == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace tf::host
