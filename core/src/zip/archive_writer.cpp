#include "zip/archive_writer.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "zip/deflate_pool.hpp"

namespace tf::zip {
namespace {

constexpr std::uint64_t kMaxArchiveBytes = 0xffffffffu;
constexpr std::size_t kEndRecordSize = 22;

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// A byte buffer of fixed-size chunks that libzip writes into, and seeks
// back in to complete each local header.
class ChunkedBuffer {
public:
    static constexpr std::size_t kChunk = 1u << 20;

    std::uint64_t size() const { return size_; }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    void write_at(std::uint64_t at, const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            std::size_t index = static_cast<std::size_t>(at / kChunk), off = static_cast<std::size_t>(at % kChunk);
            while (chunks_.size() <= index) chunks_.emplace_back(kChunk);
            std::size_t part = std::min(n, kChunk - off);
            std::memcpy(chunks_[index].data() + off, data, part);
            at += part;
            data += part;
            n -= part;
            size_ = std::max(size_, at);
        }
    }
    void read_at(std::uint64_t at, std::uint8_t* out, std::size_t n) const {
        while (n > 0) {
            std::size_t index = static_cast<std::size_t>(at / kChunk), off = static_cast<std::size_t>(at % kChunk);
            std::size_t part = std::min(n, kChunk - off);
            std::memcpy(out, chunks_[index].data() + off, part);
            at += part;
            out += part;
            n -= part;
        }
    }
    std::uint16_t u16(std::uint64_t at) const {
        std::array<std::uint8_t, 2> b{};
        read_at(at, b.data(), 2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); }
    void put16(std::uint64_t at, std::uint16_t v) {
        std::array<std::uint8_t, 2> b{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        write_at(at, b.data(), 2);
    }
    std::vector<Bytes> take() && {
        if (!chunks_.empty()) {
            std::size_t used = static_cast<std::size_t>(size_ - (chunks_.size() - 1) * kChunk);
            chunks_.back().resize(used);
            chunks_.back().shrink_to_fit();
        }
        size_ = 0;
        return std::move(chunks_);
    }

private:
    std::vector<Bytes> chunks_;
    std::uint64_t size_ = 0;
};

struct DosTime {
    std::uint16_t time;
    std::uint16_t date;
};

DosTime dos_time(TimePoint t) {
    using namespace std::chrono;
    auto secs = floor<seconds>(t);
    auto day = floor<days>(secs);
    year_month_day ymd{day};
    int year = static_cast<int>(ymd.year());
    if (year < 1980 || year > 2107) return {0, (1 << 5) | 1};
    hh_mm_ss hms{secs - day};
    return {static_cast<std::uint16_t>((hms.hours().count() << 11) | (hms.minutes().count() << 5) |
                                       (hms.seconds().count() / 2)),
            static_cast<std::uint16_t>(((year - 1980) << 9) | (static_cast<unsigned>(ymd.month()) << 5) |
                                       static_cast<unsigned>(ymd.day()))};
}

}  // namespace

struct ArchiveWriter::Impl {
    ChunkedBuffer committed, pending;
    std::uint64_t read_pos = 0, write_pos = 0;
    zip_error_t sink_error;
    // The first failure of a content or of the output, which libzip itself
    // only knows as "read error" or "write error".
    std::optional<AppError> failure;
    std::vector<DosTime> times;
    std::vector<detail::Job> jobs;               // by entry index
    std::unique_ptr<detail::DeflatePool> pool;   // while the archive is written
    std::unique_ptr<zip_t, ZipDiscard> archive;  // declared last: discarded before the buffers

    Impl() { zip_error_init(&sink_error); }
    ~Impl() {
        archive.reset();
        zip_error_fini(&sink_error);
    }

    void record(AppError e) {
        if (!failure) failure = std::move(e);
    }

    static zip_int64_t sink(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    static zip_int64_t content(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    Status patch_times();
};

// The archive's output: libzip writes into `pending` and commits it.
zip_int64_t ArchiveWriter::Impl::sink(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& s = *static_cast<Impl*>(self);
    try {
        switch (cmd) {
        case ZIP_SOURCE_OPEN: s.read_pos = 0; return 0;
        case ZIP_SOURCE_READ: {
            std::uint64_t n = std::min<std::uint64_t>(len, s.committed.size() - s.read_pos);
            s.committed.read_at(s.read_pos, static_cast<std::uint8_t*>(data), static_cast<std::size_t>(n));
            s.read_pos += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to = zip_source_seek_compute_offset(s.read_pos, s.committed.size(), data, len, &s.sink_error);
            if (to < 0) return -1;
            s.read_pos = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(s.read_pos);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s.sink_error);
            if (!st) return -1;
            zip_stat_init(st);
            st->valid |= ZIP_STAT_SIZE;
            st->size = s.committed.size();
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_BEGIN_WRITE: s.pending.clear(); s.write_pos = 0; return 0;
        case ZIP_SOURCE_WRITE:
            if (s.write_pos + len > kMaxArchiveBytes) {
                s.record(AppError::io("the archive would be larger than 4 GiB, more than a zip file "
                                      "without 64-bit fields can hold"));
                zip_error_set(&s.sink_error, ZIP_ER_WRITE, EFBIG);
                return -1;
            }
            s.pending.write_at(s.write_pos, static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(len));
            s.write_pos += len;
            return static_cast<zip_int64_t>(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_int64_t to = zip_source_seek_compute_offset(s.write_pos, s.pending.size(), data, len, &s.sink_error);
            if (to < 0) return -1;
            s.write_pos = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(s.write_pos);
        case ZIP_SOURCE_COMMIT_WRITE:
            s.committed = std::move(s.pending);
            s.pending = {};
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE: s.pending.clear(); return 0;
        case ZIP_SOURCE_REMOVE: s.committed.clear(); return 0;
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s.sink_error, data, len);
        case ZIP_SOURCE_FREE: return 0;  // the buffers belong to the writer
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default: zip_error_set(&s.sink_error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    } catch (const std::bad_alloc&) {
        zip_error_set(&s.sink_error, ZIP_ER_MEMORY, 0);
        return -1;
    }
}

namespace {

// One entry as a libzip source: its bytes are asked for when libzip first
// asks about them and dropped once libzip has copied them.
struct EntryContent {
    void* writer;  // the ArchiveWriter::Impl
    std::size_t index;
    std::optional<detail::Prepared> prepared;  // kept for the second stat, after the bytes are dropped
    std::uint64_t pos = 0;
    zip_error_t error;
};

}  // namespace

zip_int64_t ArchiveWriter::Impl::content(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* c = static_cast<EntryContent*>(state);
    Impl& w = *static_cast<Impl*>(c->writer);
    auto load = [&]() -> bool {
        if (c->prepared) return true;
        const detail::Job& job = w.jobs[c->index];
        Result<detail::Prepared> got =
            job.method == Method::Deflate ? w.pool->take(c->index) : detail::stored(job);
        if (!got) {
            w.record(std::move(got).error());
            zip_error_set(&c->error, ZIP_ER_READ, 0);
            return false;
        }
        c->prepared = std::move(*got);
        return true;
    };
    switch (cmd) {
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &c->error);
        if (!st) return -1;
        if (!load()) return -1;
        const detail::Prepared& p = *c->prepared;
        zip_stat_init(st);
        st->valid |= ZIP_STAT_SIZE;
        st->size = p.size;
        if (p.deflated) {
            // Compressed already: libzip copies the bytes as they are.
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
            st->comp_size = p.data.size();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = p.crc;
            st->encryption_method = ZIP_EM_NONE;
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        if (!load()) return -1;
        c->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const Bytes& bytes = c->prepared->data;
        std::uint64_t n = std::min<std::uint64_t>(len, bytes.size() - c->pos);
        std::memcpy(data, bytes.data() + c->pos, static_cast<std::size_t>(n));
        c->pos += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        c->prepared->data = Bytes();
        return 0;
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&c->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&c->error);
        delete c;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&c->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// libzip 1.7 converts entry times with localtime(); the fields are set here
// instead, after the fact, in every local header and central-directory
// record, so that they hold UTC whatever the machine's time zone (a
// conversion back and forth through local time would also lose an hour on
// the night the clocks go forward).
Status ArchiveWriter::Impl::patch_times() {
    const auto& b = committed;
    auto broken = [] { return fail(AppError::zip("the written archive has an unexpected layout")); };
    if (b.size() < kEndRecordSize) return broken();
    std::uint64_t eocd = b.size() - kEndRecordSize;
    if (b.u32(eocd) != 0x06054b50 || b.u16(eocd + 10) != times.size()) return broken();
    std::uint64_t at = b.u32(eocd + 16);
    for (const DosTime& t : times) {
        if (at + 46 > eocd || b.u32(at) != 0x02014b50) return broken();
        std::uint64_t local = b.u32(at + 42);
        if (local + 30 > at || b.u32(local) != 0x04034b50) return broken();
        committed.put16(at + 12, t.time);
        committed.put16(at + 14, t.date);
        committed.put16(local + 10, t.time);
        committed.put16(local + 12, t.date);
        at += 46 + b.u16(at + 28) + b.u16(at + 30) + b.u16(at + 32);
    }
    return {};
}

ArchiveWriter::ArchiveWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveWriter::ArchiveWriter(ArchiveWriter&&) noexcept = default;
ArchiveWriter& ArchiveWriter::operator=(ArchiveWriter&&) noexcept = default;
ArchiveWriter::~ArchiveWriter() = default;

Result<ArchiveWriter> ArchiveWriter::create() {
    auto impl = std::make_unique<Impl>();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_function_create(&Impl::sink, impl.get(), &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &err) : nullptr;
    if (!za) {
        if (src) zip_source_free(src);
        std::string msg = zip_error_strerror(&err);
        zip_error_fini(&err);
        return fail(AppError::zip(msg));
    }
    zip_error_fini(&err);
    impl->archive.reset(za);
    return ArchiveWriter(std::move(impl));
}

Status ArchiveWriter::add(std::string_view name, Method method, TimePoint started, Content content) {
    zip_t* za = impl_->archive.get();
    const std::string text(name);
    if (name.find('\0') != std::string_view::npos) return fail(AppError::zip("invalid entry name"));
    if (impl_->times.size() >= kMaxArchiveEntries)
        return fail(AppError::zip("an archive without 64-bit fields holds at most 65535 entries"));

    auto* state = new EntryContent{impl_.get(), impl_->jobs.size(), {}, 0, {}};
    zip_error_init(&state->error);
    zip_source_t* src = zip_source_function(za, &Impl::content, state);
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
        return fail(AppError::zip(zip_strerror(za)));
    }
    zip_int64_t index = zip_file_add(za, text.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);  // frees the state too
        if (zip_error_code_zip(zip_get_error(za)) == ZIP_ER_EXISTS)
            return fail(AppError::zip("File already exists: " + text));
        return fail(AppError::zip(std::string(zip_strerror(za)) + ": " + text));
    }
    auto idx = static_cast<zip_uint64_t>(index);
    // A Deflate entry keeps libzip's default method, so that libzip takes
    // the bytes compressed already, as the entry's source says they are.
    if ((method == Method::Stored && zip_set_file_compression(za, idx, ZIP_CM_STORE, 0) != 0) ||
        zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, kFileMode << 16) != 0)
        return fail(AppError::zip(zip_strerror(za)));
    impl_->jobs.push_back({std::move(content), text, method});
    impl_->times.push_back(dos_time(started));
    return {};
}

Result<ArchiveBytes> ArchiveWriter::finish() && {
    ArchiveBytes out;
    if (impl_->times.empty()) {
        // libzip writes nothing at all for an archive without entries; the
        // end record alone is the empty archive that unzip tools accept.
        Bytes empty(kEndRecordSize, 0);
        const std::uint8_t sig[] = {0x50, 0x4b, 0x05, 0x06};
        std::copy(std::begin(sig), std::end(sig), empty.begin());
        out.chunks_.push_back(std::move(empty));
        return out;
    }
    impl_->pool = std::make_unique<detail::DeflatePool>(impl_->jobs, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int closed = zip_close(impl_->archive.get());
    impl_->pool.reset();
    if (closed != 0) {
        if (impl_->failure) return fail(*impl_->failure);
        return fail(AppError::zip(zip_strerror(impl_->archive.get())));
    }
    (void)impl_->archive.release();  // zip_close freed it
    TF_TRY(impl_->patch_times());
    out.chunks_ = std::move(impl_->committed).take();
    return out;
}

std::uint64_t ArchiveBytes::size() const {
    std::uint64_t n = 0;
    for (const auto& c : chunks_) n += c.size();
    return n;
}

Bytes ArchiveBytes::to_bytes() const {
    Bytes all;
    all.reserve(static_cast<std::size_t>(size()));
    for (const auto& c : chunks_) all.insert(all.end(), c.begin(), c.end());
    return all;
}

}  // namespace tf::zip
