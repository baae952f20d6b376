#include "zip/archive_writer.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "zip/deflate_pool.hpp"

namespace tf::zip {
namespace {

constexpr std::uint64_t kMaxArchiveBytes = 0xffffffffu;
constexpr std::uint16_t kVersionNeeded = 20;                    // 2.0: Deflate, data descriptors
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | kVersionNeeded;  // 3: Unix, whose mode the entries carry
constexpr std::uint16_t kFlagDescriptor = 1 << 3;
constexpr std::uint16_t kFlagUtf8 = 1 << 11;
constexpr std::uint32_t kLocalHeader = 0x04034b50, kDescriptor = 0x08074b50, kCentralHeader = 0x02014b50,
                        kEndRecord = 0x06054b50;

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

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

bool plain_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The archive's bytes on their way to the sink: small pieces (headers,
// entries of a few bytes) gathered into writes of a slice, and the archive
// refused before it passes what 32-bit offsets and sizes can point to.
class Output {
public:
    explicit Output(const ArchiveSink& sink) : sink_(sink) { buffer_.reserve(kSliceBytes); }

    std::uint64_t offset() const { return written_; }

    Status put(std::string_view bytes) {
        if (bytes.size() > kMaxArchiveBytes - written_) return fail(detail::archive_too_large());
        written_ += bytes.size();
        if (buffer_.size() + bytes.size() > kSliceBytes) TF_TRY(flush());
        if (bytes.size() >= kSliceBytes) return sink_(bytes);
        buffer_.append(bytes);
        return {};
    }

    Status flush() {
        if (buffer_.empty()) return {};
        TF_TRY(sink_(buffer_));
        buffer_.clear();
        return {};
    }

private:
    const ArchiveSink& sink_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

// What the central directory says of one entry, known once it is written.
struct Written {
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compressed_size;
    std::uint64_t size;
    std::uint32_t offset;
};

// The fields that a local header and a central-directory record share, in
// the same order: flags, method, time and date, CRC-32, sizes, the name's
// length and an empty extra field.
void put_fields(std::string& out, const Written& w, DosTime t, std::string_view name) {
    put16(out, w.flags);
    put16(out, w.method);
    put16(out, t.time);
    put16(out, t.date);
    put32(out, w.crc);
    put32(out, static_cast<std::uint32_t>(w.compressed_size));
    put32(out, static_cast<std::uint32_t>(w.size));
    put16(out, static_cast<std::uint16_t>(name.size()));
    put16(out, 0);
}

// Reads the rest of an open file a slice at a time into `take`, until its end.
template <class Take>
Status each_slice(int fd, std::string& slice, Take take) {
    slice.resize(kSliceBytes);
    for (;;) {
        const ssize_t n = ::read(fd, slice.data(), slice.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::io_errno(errno));
        }
        if (n == 0) return {};
        TF_TRY(take(std::string_view(slice.data(), static_cast<std::size_t>(n))));
    }
}

}  // namespace

struct ArchiveWriter::Impl {
    std::vector<detail::Job> jobs;  // by entry index
    std::vector<DosTime> times;
    std::unordered_set<std::string> names;
    // The least the archive will take, from the entries' headers and the
    // sizes given for Stored entries (a Deflate entry may shrink to little);
    // the end record's 22 bytes are counted from the start.
    std::uint64_t least_bytes = 22;

    Status write_entry(Output& out, std::size_t index, detail::Prepared p, std::string& central,
                       std::string& slice, std::string& packed);
};

namespace {

// A file larger than a slice, as it is read: raw for a Stored entry, through
// one Deflate stream for a Deflate entry. Sizes are checked as they grow, so
// a file that grows past the limit while it is read fails the export too.
Status stream_entry(Output& out, const detail::Job& job, int fd, Written& w, std::string& slice,
                    std::string& packed) {
    if (job.method == Method::Stored) {
        return each_slice(fd, slice, [&](std::string_view raw) -> Status {
            if (raw.size() > kMaxStoredEntryBytes - w.size) return fail(detail::entry_too_large(job.name));
            w.size += raw.size();
            w.compressed_size = w.size;
            w.crc = static_cast<std::uint32_t>(crc32_z(w.crc, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
            return out.put(raw);
        });
    }
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(AppError::zip("Zlib error: cannot start compressing " + job.name));
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    packed.resize(kSliceBytes);
    auto pump = [&](std::string_view raw, int flush) -> Status {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        z.avail_in = static_cast<uInt>(raw.size());
        int r;
        do {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) return fail(AppError::zip("Zlib error: cannot compress " + job.name));
            const std::size_t made = packed.size() - z.avail_out;
            if (made > kMaxStoredEntryBytes - w.compressed_size) return fail(detail::entry_too_large(job.name));
            w.compressed_size += made;
            TF_TRY(out.put(std::string_view(packed.data(), made)));
        } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
        return {};
    };
    TF_TRY(each_slice(fd, slice, [&](std::string_view raw) -> Status {
        if (raw.size() > kMaxStoredEntryBytes - w.size) return fail(detail::entry_too_large(job.name));
        w.size += raw.size();
        w.crc = static_cast<std::uint32_t>(crc32_z(w.crc, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
        return pump(raw, Z_NO_FLUSH);
    }));
    return pump({}, Z_FINISH);
}

}  // namespace

Status ArchiveWriter::Impl::write_entry(Output& out, std::size_t index, detail::Prepared p, std::string& central,
                                        std::string& slice, std::string& packed) {
    const detail::Job& job = jobs[index];
    const DosTime t = times[index];
    Written w{};
    w.flags = plain_ascii(job.name) ? 0 : kFlagUtf8;
    if (p.streamed()) w.flags |= kFlagDescriptor;
    w.method = job.method == Method::Deflate ? 8 : 0;
    w.offset = static_cast<std::uint32_t>(out.offset());  // Output keeps every offset within 32 bits
    if (!p.streamed()) {
        w.crc = p.crc;
        w.size = p.size;
        w.compressed_size = p.data.size();
        if (w.compressed_size > kMaxStoredEntryBytes) return fail(detail::entry_too_large(job.name));
    }

    std::string header;
    header.reserve(30 + job.name.size());
    put32(header, kLocalHeader);
    put16(header, kVersionNeeded);
    put_fields(header, w, t, job.name);  // CRC-32 and sizes are 0 ahead of a data descriptor
    header += job.name;
    TF_TRY(out.put(header));

    if (p.streamed()) {
        TF_TRY(stream_entry(out, job, p.file.get(), w, slice, packed));
        std::string descriptor;
        put32(descriptor, kDescriptor);
        put32(descriptor, w.crc);
        put32(descriptor, static_cast<std::uint32_t>(w.compressed_size));
        put32(descriptor, static_cast<std::uint32_t>(w.size));
        TF_TRY(out.put(descriptor));
    } else {
        TF_TRY(out.put(p.data));
    }

    put32(central, kCentralHeader);
    put16(central, kVersionMadeBy);
    put16(central, kVersionNeeded);
    put_fields(central, w, t, job.name);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, kFileMode << 16);
    put32(central, w.offset);
    central += job.name;
    return {};
}

ArchiveWriter::ArchiveWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveWriter::ArchiveWriter(ArchiveWriter&&) noexcept = default;
ArchiveWriter& ArchiveWriter::operator=(ArchiveWriter&&) noexcept = default;
ArchiveWriter::~ArchiveWriter() = default;

Result<ArchiveWriter> ArchiveWriter::create() { return ArchiveWriter(std::make_unique<Impl>()); }

Status ArchiveWriter::add(std::string_view name, Method method, TimePoint started, Content content,
                          std::uint64_t size) {
    const std::string text(name);
    if (name.empty() || name.size() > 0xffff || name.find('\0') != std::string_view::npos)
        return fail(AppError::zip("invalid entry name"));
    if (impl_->jobs.size() >= kMaxArchiveEntries)
        return fail(AppError::zip("an archive without 64-bit fields holds at most 65535 entries"));
    if (size > kMaxStoredEntryBytes) return fail(detail::entry_too_large(text));
    // A local header and a central-directory record, each with the name.
    const std::uint64_t least = 30 + 46 + 2 * std::uint64_t{name.size()} + (method == Method::Stored ? size : 0);
    if (least > kMaxArchiveBytes - impl_->least_bytes) return fail(detail::archive_too_large());
    if (!impl_->names.insert(text).second) return fail(AppError::zip("File already exists: " + text));
    impl_->least_bytes += least;
    impl_->jobs.push_back({std::move(content), text, method});
    impl_->times.push_back(dos_time(started));
    return {};
}

Result<std::uint64_t> ArchiveWriter::finish(const ArchiveSink& sink) && {
    Impl& w = *impl_;
    Output out(sink);
    std::string central, slice, packed;
    {
        detail::DeflatePool pool(w.jobs, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        for (std::size_t i = 0; i < w.jobs.size(); ++i) {
            Result<detail::Prepared> p =
                w.jobs[i].method == Method::Deflate ? pool.take(i) : detail::prepare(w.jobs[i]);
            if (!p) return fail(std::move(p).error());
            TF_TRY(w.write_entry(out, i, std::move(*p), central, slice, packed));
        }
    }
    const auto central_offset = static_cast<std::uint32_t>(out.offset());
    TF_TRY(out.put(central));
    std::string end;
    put32(end, kEndRecord);
    put16(end, 0);  // this disk
    put16(end, 0);  // the disk where the central directory starts
    put16(end, static_cast<std::uint16_t>(w.jobs.size()));
    put16(end, static_cast<std::uint16_t>(w.jobs.size()));
    put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, central_offset);
    put16(end, 0);  // no comment
    TF_TRY(out.put(end));
    TF_TRY(out.flush());
    return out.offset();
}

}  // namespace tf::zip
