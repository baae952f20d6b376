// LZMA, XZ and Zstandard entries, decoded with liblzma and libzstd into the
// entry's buffer, a slice at a time, so that the output never passes the
// declared size.
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "zip/decoders.hpp"

namespace tf::zip::detail {
namespace {

constexpr std::size_t kSlice = 1u << 20;

// Makes room for up to kSlice more bytes at the end of `out` (within the
// limit) and gives that room; `used` afterwards trims it to what was written.
class OutputSlice {
public:
    OutputSlice(Bytes& out, std::uint64_t limit) : out_(out), start_(out.size()) {
        std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kSlice, limit - start_));
        if (room == 0) {
            // The declared size is reached: one byte more tells whether the
            // stream holds more.
            data_ = &probe_;
            size_ = 1;
            probing_ = true;
        } else {
            out_.resize(start_ + room);
            data_ = out_.data() + start_;
            size_ = room;
        }
    }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Records how much was written; false when it went past the limit.
    bool used(std::size_t n) {
        if (probing_) return n == 0;
        out_.resize(start_ + n);
        return true;
    }

private:
    Bytes& out_;
    std::size_t start_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint8_t probe_ = 0;
    bool probing_ = false;
};

std::string lzma_message(lzma_ret r) {
    switch (r) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "the stream needs more memory than allowed";
    case LZMA_FORMAT_ERROR: return "not an XZ stream";
    case LZMA_OPTIONS_ERROR: return "unsupported compression options";
    case LZMA_DATA_ERROR: return "compressed data is corrupt";
    case LZMA_BUF_ERROR: return "unexpected end of compressed data";
    default: return "decoder error " + std::to_string(static_cast<int>(r));
    }
}

struct LzmaStream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&s); }
};

Decoded run_lzma(lzma_stream& s, std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit) {
    s.next_in = in.data();
    s.avail_in = in.size();
    for (;;) {
        OutputSlice slice(out, limit);
        s.next_out = slice.data();
        s.avail_out = slice.size();
        std::size_t before_in = s.avail_in;
        lzma_ret r = lzma_code(&s, LZMA_FINISH);
        std::size_t written = slice.size() - s.avail_out;
        if (!slice.used(written)) return std::unexpected(std::string(kMoreThanDeclared));
        if (r == LZMA_STREAM_END) return {};
        if (r != LZMA_OK) return std::unexpected(lzma_message(r));
        if (written == 0 && before_in == s.avail_in && s.avail_in == 0)
            return std::unexpected(lzma_message(LZMA_BUF_ERROR));
    }
}

}  // namespace

// An LZMA entry starts with the LZMA SDK's version (2 bytes) and the size of
// the properties that follow (2 bytes, 5 for LZMA1); the raw stream follows,
// with or without an end marker.
Decoded decode_lzma(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit) {
    if (in.size() < 9) return std::unexpected(std::string("LZMA header is cut short"));
    unsigned props_size = in[2] | (in[3] << 8);
    if (props_size != 5 || in.size() < 4 + props_size)
        return std::unexpected(std::string("invalid LZMA properties"));

    lzma_filter decoded{LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&decoded, nullptr, in.data() + 4, props_size) != LZMA_OK)
        return std::unexpected(std::string("invalid LZMA properties"));
    lzma_options_lzma opts = *static_cast<lzma_options_lzma*>(decoded.options);
    std::free(decoded.options);

    // The dictionary need never be larger than the entry itself, and a forged
    // header must not make the decoder reserve 4 GiB for a small entry.
    opts.dict_size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(opts.dict_size, std::max<std::uint64_t>(limit, LZMA_DICT_SIZE_MIN)));
    opts.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    opts.ext_size_low = static_cast<std::uint32_t>(limit);
    opts.ext_size_high = static_cast<std::uint32_t>(limit >> 32);
    lzma_filter chain[] = {{LZMA_FILTER_LZMA1EXT, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};

    LzmaStream s;
    if (lzma_ret r = lzma_raw_decoder(&s.s, chain); r != LZMA_OK) return std::unexpected(lzma_message(r));
    return run_lzma(s.s, in.subspan(4 + props_size), out, limit);
}

Decoded decode_xz(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit) {
    LzmaStream s;
    if (lzma_ret r = lzma_stream_decoder(&s.s, kXzMemoryLimit, 0); r != LZMA_OK)
        return std::unexpected(lzma_message(r));
    return run_lzma(s.s, in, out, limit);
}

Decoded decode_zstd(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx) return std::unexpected(std::string("out of memory"));
    // The library's default window limit (128 MiB) is kept on purpose: a frame
    // asking for more is refused rather than allocated.
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    for (;;) {
        OutputSlice slice(out, limit);
        ZSTD_outBuffer output{slice.data(), slice.size(), 0};
        std::size_t before_in = input.pos;
        std::size_t r = ZSTD_decompressStream(ctx.get(), &output, &input);
        if (ZSTD_isError(r)) return std::unexpected(std::string(ZSTD_getErrorName(r)));
        if (!slice.used(output.pos)) return std::unexpected(std::string(kMoreThanDeclared));
        // 0: a frame is complete and flushed. Once the input is used up
        // that is the end; before, another frame follows.
        bool input_done = input.pos == input.size;
        if (input_done && r == 0) return {};
        if (input_done && output.pos < output.size)
            return std::unexpected(std::string("unexpected end of compressed data"));
        if (output.pos == 0 && input.pos == before_in)
            return std::unexpected(std::string("compressed data is corrupt"));
    }
}

}  // namespace tf::zip::detail
