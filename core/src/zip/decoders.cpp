// LZMA, XZ and Zstandard entries, decoded with liblzma and libzstd a slice
// at a time: raw pieces in as the decoder asks for them, decoded slices out
// to the receiver, and never more out than the declared size.
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "zip/decoders.hpp"

namespace tf::zip::detail {
namespace {

constexpr std::size_t kSlice = 1u << 20;

// Where a decoder writes: a slice of up to kSlice bytes within the limit,
// handed to the receiver once written. At the limit the room is one byte,
// which a stream that ends there leaves empty.
class SlicedOutput {
public:
    SlicedOutput(const DecodedSink& sink, std::uint64_t limit)
        : sink_(sink), limit_(limit), buf_(static_cast<std::size_t>(std::min<std::uint64_t>(kSlice, limit))) {}

    std::span<std::uint8_t> room() {
        const std::uint64_t left = limit_ - total_;
        probing_ = left == 0;
        if (probing_) return {&probe_, 1};
        return {buf_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), left))};
    }
    // Hands over the first n bytes of the room.
    Decoded used(std::size_t n) {
        if (probing_) {
            if (n != 0) return std::unexpected(DecodeError::more_than_declared());
            return {};
        }
        total_ += n;
        if (n == 0) return {};
        if (auto taken = sink_({buf_.data(), n}); !taken)
            return std::unexpected(DecodeError::stopped(std::move(taken).error()));
        return {};
    }

private:
    const DecodedSink& sink_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::vector<std::uint8_t> buf_;
    std::uint8_t probe_ = 0;
    bool probing_ = false;
};

// The raw stream's pieces, taken as the decoder has used up the last.
class RawInput {
public:
    explicit RawInput(const RawSource& source) : source_(source) {}

    // Makes sure the current piece has bytes left unless the stream ended.
    Decoded refill() {
        while (pos_ == piece_.size() && !ended_) {
            auto next = source_();
            if (!next) return std::unexpected(std::move(next).error());
            piece_ = *next;
            pos_ = 0;
            ended_ = piece_.empty();
        }
        return {};
    }
    std::span<const std::uint8_t> left() const { return piece_.subspan(pos_); }
    void consume(std::size_t n) { pos_ += n; }
    bool ended() const { return ended_ && pos_ == piece_.size(); }

private:
    const RawSource& source_;
    std::span<const std::uint8_t> piece_;
    std::size_t pos_ = 0;
    bool ended_ = false;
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

Decoded run_lzma(lzma_stream& s, RawInput& in, const DecodedSink& sink, std::uint64_t limit) {
    SlicedOutput out(sink, limit);
    for (;;) {
        TF_TRY(in.refill());
        const auto left = in.left();
        s.next_in = left.data();
        s.avail_in = left.size();
        const auto room = out.room();
        s.next_out = room.data();
        s.avail_out = room.size();
        // Told to finish only once the raw stream has nothing more to give.
        lzma_ret r = lzma_code(&s, in.ended() ? LZMA_FINISH : LZMA_RUN);
        in.consume(left.size() - s.avail_in);
        const std::size_t written = room.size() - s.avail_out;
        TF_TRY(out.used(written));
        if (r == LZMA_STREAM_END) return {};
        if (r != LZMA_OK) return std::unexpected(DecodeError::damaged(lzma_message(r)));
        if (written == 0 && s.avail_in == left.size() && in.ended())
            return std::unexpected(DecodeError::damaged(lzma_message(LZMA_BUF_ERROR)));
    }
}

}  // namespace

// An LZMA entry starts with the LZMA SDK's version (2 bytes) and the size of
// the properties that follow (2 bytes, 5 for LZMA1); the raw stream follows,
// with or without an end marker.
Decoded decode_lzma(const RawSource& source, const DecodedSink& sink, std::uint64_t limit) {
    RawInput in(source);
    std::vector<std::uint8_t> header;
    while (header.size() < 9) {
        TF_TRY(in.refill());
        if (in.ended()) return std::unexpected(DecodeError::damaged("LZMA header is cut short"));
        const auto left = in.left();
        const std::size_t n = std::min(left.size(), 9 - header.size());
        header.insert(header.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n));
        in.consume(n);
    }
    const unsigned props_size = header[2] | (header[3] << 8);
    if (props_size != 5) return std::unexpected(DecodeError::damaged("invalid LZMA properties"));

    lzma_filter decoded{LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&decoded, nullptr, header.data() + 4, props_size) != LZMA_OK)
        return std::unexpected(DecodeError::damaged("invalid LZMA properties"));
    lzma_options_lzma opts = *static_cast<lzma_options_lzma*>(decoded.options);
    std::free(decoded.options);

    // The dictionary need never be larger than the entry itself, and a forged
    // header must not make the decoder reserve 4 GiB for a small entry; nor
    // may a large entry make it take more than the decoders' bound.
    opts.dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        {opts.dict_size, std::max<std::uint64_t>(limit, LZMA_DICT_SIZE_MIN), kDecoderMemoryLimit}));
    opts.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    opts.ext_size_low = static_cast<std::uint32_t>(limit);
    opts.ext_size_high = static_cast<std::uint32_t>(limit >> 32);
    lzma_filter chain[] = {{LZMA_FILTER_LZMA1EXT, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};

    LzmaStream s;
    if (lzma_ret r = lzma_raw_decoder(&s.s, chain); r != LZMA_OK) return std::unexpected(DecodeError::damaged(lzma_message(r)));
    return run_lzma(s.s, in, sink, limit);
}

Decoded decode_xz(const RawSource& source, const DecodedSink& sink, std::uint64_t limit) {
    LzmaStream s;
    if (lzma_ret r = lzma_stream_decoder(&s.s, kDecoderMemoryLimit, 0); r != LZMA_OK)
        return std::unexpected(DecodeError::damaged(lzma_message(r)));
    RawInput in(source);
    return run_lzma(s.s, in, sink, limit);
}

Decoded decode_zstd(const RawSource& source, const DecodedSink& sink, std::uint64_t limit) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx) return std::unexpected(DecodeError::damaged("out of memory"));
    // The library's default window limit (128 MiB, kDecoderMemoryLimit) is
    // kept on purpose: a frame asking for more is refused rather than allocated.
    RawInput in(source);
    SlicedOutput out(sink, limit);
    // 0 once a frame is complete and flushed; before the first frame there
    // is none to complete.
    std::size_t frame_left = 1;
    for (;;) {
        TF_TRY(in.refill());
        if (in.ended() && frame_left == 0) return {};
        const auto left = in.left();
        ZSTD_inBuffer input{left.data(), left.size(), 0};
        const auto room = out.room();
        ZSTD_outBuffer output{room.data(), room.size(), 0};
        frame_left = ZSTD_decompressStream(ctx.get(), &output, &input);
        if (ZSTD_isError(frame_left)) return std::unexpected(DecodeError::damaged(ZSTD_getErrorName(frame_left)));
        in.consume(input.pos);
        TF_TRY(out.used(output.pos));
        // With the raw stream at its end, a frame that is not complete can
        // only still be flushing a full room.
        if (in.ended() && frame_left != 0 && output.pos < output.size)
            return std::unexpected(DecodeError::damaged("unexpected end of compressed data"));
        if (output.pos == 0 && input.pos == 0 && !left.empty())
            return std::unexpected(DecodeError::damaged("compressed data is corrupt"));
    }
}

}  // namespace tf::zip::detail
