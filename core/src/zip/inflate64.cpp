// Deflate64 ("Enhanced Deflate", zip method 9): Deflate with a 64 KiB window,
// distance codes 30 and 31, and length code 285 carrying 16 extra bits
// instead of meaning 258. Neither zlib nor libzip decode it, so it is
// inflated here: canonical Huffman codes decoded bit by bit from the raw
// pieces as they come, back-references copied from the last 64 KiB of
// output, which is all that a match can reach.
#include <array>
#include <vector>

#include "zip/decoders.hpp"

namespace tf::zip::detail {
namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLitLen = 288;
constexpr int kMaxDist = 32;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, kMaxDist> kDistBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, kMaxDist> kDistExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,
                                                           4, 5, 5, 6, 6, 7, 7,  8,  8,  9,  9,
                                                           10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

class BitReader {
public:
    explicit BitReader(const RawSource& source) : source_(source) {}

    // Up to 16 bits, the first one read in the lowest position.
    std::uint32_t bits(int n) {
        while (count_ < n) {
            buf_ |= std::uint32_t{byte()} << count_;
            count_ += 8;
        }
        std::uint32_t v = buf_ & ((std::uint32_t{1} << n) - 1);
        buf_ >>= n;
        count_ -= n;
        return v;
    }
    // Drops the bits left in the current byte; fewer than 8 are ever held.
    void align() { buf_ = 0; count_ = 0; }
    // The next whole byte of the stream.
    std::uint8_t byte() {
        while (pos_ == piece_.size()) {
            auto next = source_();
            if (!next) throw std::move(next).error();
            if (next->empty()) throw DecodeError::damaged("unexpected end of compressed data");
            piece_ = *next;
            pos_ = 0;
        }
        return piece_[pos_++];
    }

private:
    const RawSource& source_;
    std::span<const std::uint8_t> piece_;
    std::size_t pos_ = 0;
    std::uint32_t buf_ = 0;
    int count_ = 0;
};

// The decoded bytes on their way to the receiver. The last kWindow of them
// stay at hand for matches to copy from; the rest go out a slice at a time.
class Window {
public:
    static constexpr std::size_t kWindow = 64 * 1024;
    static constexpr std::size_t kSlice = 1u << 20;

    Window(const DecodedSink& sink, std::uint64_t limit) : sink_(sink), limit_(limit) {}

    void room_for(std::uint64_t n) const {
        if (n > limit_ - total_) throw DecodeError::more_than_declared();
    }
    void put(std::uint8_t b) {
        buf_.push_back(b);
        ++total_;
        if (buf_.size() - sent_ == kSlice) flush();
    }
    // A match: len bytes from dist back, byte by byte, since a match may
    // overlap the bytes it produces.
    void copy(std::uint32_t dist, std::uint32_t len) {
        if (dist > buf_.size()) throw DecodeError::damaged("distance too far back");
        room_for(len);
        for (std::uint32_t i = 0; i < len; ++i) put(buf_[buf_.size() - dist]);
    }
    // Sends what has not gone out yet, keeping the window.
    void flush() {
        if (sent_ < buf_.size()) {
            if (auto taken = sink_({buf_.data() + sent_, buf_.size() - sent_}); !taken)
                throw DecodeError::stopped(std::move(taken).error());
        }
        if (buf_.size() > kWindow) buf_.erase(buf_.begin(), buf_.end() - static_cast<std::ptrdiff_t>(kWindow));
        sent_ = buf_.size();
    }

private:
    const DecodedSink& sink_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::vector<std::uint8_t> buf_;
    std::size_t sent_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// ordered by code.
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, kMaxLitLen> symbol{};

    void build(std::span<const std::uint8_t> lengths) {
        count.fill(0);
        for (auto len : lengths) ++count[len];
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count[len];
            if (left < 0) throw DecodeError::damaged("over-subscribed Huffman code");
        }
        // An incomplete code is allowed; its missing codes fail when met.
        std::array<std::uint16_t, kMaxBits + 1> offs{};
        for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + count[len];
        for (std::size_t sym = 0; sym < lengths.size(); ++sym)
            if (lengths[sym] != 0) symbol[offs[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
    }

    int decode(BitReader& in) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(in.bits(1));
            int n = count[len];
            if (code - n < first) return symbol[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        throw DecodeError::damaged("invalid Huffman code");
    }
};

class Inflater {
public:
    Inflater(const RawSource& in, const DecodedSink& out, std::uint64_t limit) : in_(in), out_(out, limit) {}

    void run() {
        bool last = false;
        while (!last) {
            last = in_.bits(1) != 0;
            switch (in_.bits(2)) {
            case 0: stored(); break;
            case 1: fixed(); break;
            case 2: dynamic(); break;
            default: throw DecodeError::damaged("invalid block type");
            }
        }
        out_.flush();
    }

private:
    void stored() {
        in_.align();
        unsigned len = in_.byte();
        len |= unsigned{in_.byte()} << 8;
        unsigned nlen = in_.byte();
        nlen |= unsigned{in_.byte()} << 8;
        if ((len ^ 0xffffu) != nlen) throw DecodeError::damaged("invalid stored block lengths");
        out_.room_for(len);
        while (len--) out_.put(in_.byte());
    }

    void fixed() {
        std::array<std::uint8_t, kMaxLitLen> lit{};
        for (int s = 0; s < kMaxLitLen; ++s) lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        std::array<std::uint8_t, kMaxDist> dist{};
        dist.fill(5);
        Huffman lencode, distcode;
        lencode.build(lit);
        distcode.build(dist);
        codes(lencode, distcode);
    }

    void dynamic() {
        int nlen = static_cast<int>(in_.bits(5)) + 257;
        int ndist = static_cast<int>(in_.bits(5)) + 1;
        int ncode = static_cast<int>(in_.bits(4)) + 4;
        if (nlen > 286) throw DecodeError::damaged("too many length codes");
        std::array<std::uint8_t, 19> cl{};
        for (int i = 0; i < ncode; ++i) cl[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in_.bits(3));
        Huffman clcode;
        clcode.build(cl);

        std::array<std::uint8_t, kMaxLitLen + kMaxDist> lengths{};
        int n = 0;
        while (n < nlen + ndist) {
            int sym = clcode.decode(in_);
            if (sym < 16) {
                lengths[n++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            if (sym == 16) {
                if (n == 0) throw DecodeError::damaged("repeated length with no first length");
                value = lengths[n - 1];
                repeat = 3 + static_cast<int>(in_.bits(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(in_.bits(3));
            } else {
                repeat = 11 + static_cast<int>(in_.bits(7));
            }
            if (n + repeat > nlen + ndist) throw DecodeError::damaged("too many code lengths");
            while (repeat--) lengths[n++] = value;
        }
        if (lengths[256] == 0) throw DecodeError::damaged("missing end-of-block code");
        Huffman lencode, distcode;
        lencode.build(std::span(lengths).first(nlen));
        distcode.build(std::span(lengths).subspan(nlen, ndist));
        codes(lencode, distcode);
    }

    void codes(const Huffman& lencode, const Huffman& distcode) {
        for (;;) {
            int sym = lencode.decode(in_);
            if (sym < 256) {
                out_.room_for(1);
                out_.put(static_cast<std::uint8_t>(sym));
                continue;
            }
            if (sym == 256) return;
            sym -= 257;
            if (sym >= static_cast<int>(kLengthBase.size())) throw DecodeError::damaged("invalid length code");
            std::uint32_t len = kLengthBase[sym] + in_.bits(kLengthExtra[sym]);
            int dsym = distcode.decode(in_);
            std::uint32_t dist = kDistBase[dsym] + in_.bits(kDistExtra[dsym]);
            out_.copy(dist, len);
        }
    }

    BitReader in_;
    Window out_;
};

}  // namespace

Decoded inflate64(const RawSource& in, const DecodedSink& out, std::uint64_t limit) {
    try {
        Inflater(in, out, limit).run();
    } catch (DecodeError& e) {
        return std::unexpected(std::move(e));
    }
    return {};
}

}  // namespace tf::zip::detail
