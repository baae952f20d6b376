#include "zip/archive_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "text.hpp"
#include "zip/decoders.hpp"

namespace tf::zip {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kReadSlice = 1u << 20;

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

// libzip hands a name out with each NUL turned into a space.
std::string as_libzip_shows(std::string name) {
    std::replace(name.begin(), name.end(), '\0', ' ');
    return name;
}

// The name that libzip takes for a central-directory record: the stored
// bytes, or the UTF-8 name of an Info-ZIP Unicode Path extra field (0x7075,
// version 1) whose CRC-32 matches the stored bytes.
std::string effective_name(std::span<const std::uint8_t> stored, std::span<const std::uint8_t> extra) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        std::uint16_t id = u16(extra, at), len = u16(extra, at + 2);
        if (at + 4 + len > extra.size()) break;
        auto field = extra.subspan(at + 4, len);
        if (id == 0x7075 && len >= 5 && field[0] == 1 &&
            u32(field, 1) == crc32_z(0, stored.data(), stored.size())) {
            std::string unicode(field.begin() + 5, field.end());
            if (is_valid_utf8(unicode)) return unicode;
        }
        at += 4 + len;
    }
    return std::string(stored.begin(), stored.end());
}

// Where an entry's local header starts: the 32-bit field, or when that is
// 0xffffffff, the offset in the Zip64 extra field (0x0001), which holds the
// sizes first if their own fields are 0xffffffff too.
std::uint64_t local_header_offset(std::span<const std::uint8_t> record, std::span<const std::uint8_t> extra) {
    std::uint64_t offset = u32(record, 42);
    if (offset != 0xffffffffu) return offset;
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        std::uint16_t id = u16(extra, at), len = u16(extra, at + 2);
        if (at + 4 + len > extra.size()) break;
        if (id == 0x0001) {
            std::size_t skip = (u32(record, 24) == 0xffffffffu ? 8 : 0) + (u32(record, 20) == 0xffffffffu ? 8 : 0);
            if (skip + 8 <= len) return u64(extra, at + 4 + skip);
        }
        at += 4 + len;
    }
    return std::numeric_limits<std::uint64_t>::max();
}

struct CentralRecord {
    std::string name;
    std::uint64_t local_offset;
};

// The archive's bytes where they are: in memory, or in a file read in place.
class ArchiveBytes {
public:
    explicit ArchiveBytes(Bytes bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
    ArchiveBytes(Fd file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    std::uint64_t size() const { return size_; }
    const Bytes& held() const { return bytes_; }
    int fd() const { return file_.get(); }

    // Exactly out.size() bytes from `at`; nothing when they are not all there
    // (or the file fails to give them).
    std::optional<Bytes> at(std::uint64_t at, std::uint64_t n) const {
        if (at > size_ || n > size_ - at) return std::nullopt;
        Bytes out(static_cast<std::size_t>(n));
        if (!file_.ok()) {
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
            return out;
        }
        for (std::size_t got = 0; got < out.size();) {
            ssize_t r = ::pread(file_.get(), out.data() + got, out.size() - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return std::nullopt;
            got += static_cast<std::size_t>(r);
        }
        return out;
    }

private:
    Bytes bytes_;
    Fd file_;
    std::uint64_t size_;
};

// libzip hides two things this reader needs: a name's true bytes (a NUL
// comes out as a space, so "a\0/x" and "a /x" look alike) and where each
// local header starts. The central directory is walked here a second time
// for them; a walk that does not agree with libzip's, entry for entry, means
// the archive is not what it seems.
std::optional<std::vector<CentralRecord>> central_records(const ArchiveBytes& archive,
                                                          const std::vector<std::string>& libzip_names) {
    const std::uint64_t size = archive.size();
    auto walk = [&](std::uint64_t eocd_at, std::span<const std::uint8_t> eocd)
        -> std::optional<std::vector<CentralRecord>> {
        std::uint64_t count = u16(eocd, 10);
        std::uint64_t cd_size = u32(eocd, 12);
        std::uint64_t offset = u32(eocd, 16);
        if (eocd_at >= 20) {
            auto locator = archive.at(eocd_at - 20, 20);
            if (locator && u32(*locator, 0) == 0x07064b50) {
                auto end64 = archive.at(u64(*locator, 8), 56);
                if (end64 && u32(*end64, 0) == 0x06064b50) {
                    count = u64(*end64, 32);
                    cd_size = u64(*end64, 40);
                    offset = u64(*end64, 48);
                }
            }
        }
        if (count != libzip_names.size()) return std::nullopt;
        // libzip has read the same span already; records beyond it are not
        // the ones it read.
        auto directory = archive.at(offset, cd_size);
        if (!directory) return std::nullopt;
        std::span<const std::uint8_t> bytes(*directory);
        std::vector<CentralRecord> records;
        records.reserve(libzip_names.size());
        std::uint64_t at = 0;
        for (const auto& expected : libzip_names) {
            if (bytes.size() - at < 46 || u32(bytes, at) != 0x02014b50) return std::nullopt;
            std::uint64_t name_len = u16(bytes, at + 28), extra_len = u16(bytes, at + 30),
                          comment_len = u16(bytes, at + 32);
            std::uint64_t record_size = 46 + name_len + extra_len + comment_len;
            if (bytes.size() - at < record_size) return std::nullopt;
            auto record = bytes.subspan(at, record_size);
            auto extra = record.subspan(46 + name_len, extra_len);
            std::string name = effective_name(record.subspan(46, name_len), extra);
            if (as_libzip_shows(name) != expected) return std::nullopt;
            records.push_back({std::move(name), local_header_offset(record, extra)});
            at += record_size;
        }
        return records;
    };
    // Like libzip, accept an end record followed by a comment or by trailing bytes.
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndRecordSize + 0xffff);
    auto tail = archive.at(size - tail_size, tail_size);
    if (!tail) return std::nullopt;
    const std::span<const std::uint8_t> t(*tail);
    for (std::size_t at = t.size() - kEndRecordSize + 1; at-- > 0;) {
        if (u32(t, at) != 0x06054b50) continue;
        if (auto records = walk(size - tail_size + at, t.subspan(at, kEndRecordSize))) return records;
    }
    return std::nullopt;
}

std::string shown(std::string_view name) { return lossy_utf8(name); }

std::string zip_message(zip_error_t* err) { return zip_error_strerror(err); }

}  // namespace

struct ArchiveReader::Impl {
    explicit Impl(ArchiveBytes b) : bytes(std::move(b)) {}

    ArchiveBytes bytes;  // must outlive the archive handle, which reads from it
    std::unique_ptr<zip_t, ZipDiscard> archive;
    std::vector<Entry> entries;
    std::vector<std::uint64_t> local_offsets;  // by entry

    // libzip 1.7 reads only the lengths of a local header when it opens an
    // entry, so a header that is not one would go unnoticed until its data
    // came out wrong.
    bool local_header_intact(std::size_t index) const {
        const std::uint64_t at = local_offsets[index];
        auto header = bytes.at(at, 30);
        if (!header || u32(*header, 0) != 0x04034b50) return false;
        return bytes.size() - at - 30 >= std::uint64_t{u16(*header, 26)} + u16(*header, 28);
    }
};

ArchiveReader::ArchiveReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;
ArchiveReader::~ArchiveReader() = default;

namespace {

AppError too_large(std::uint64_t size) {
    return AppError::zip("the archive is larger than 4 GiB (" + std::to_string(size) + " bytes)");
}

// libzip's view of the archive's bytes: the buffer itself, or a stream of
// its own on the file.
zip_source_t* libzip_source(const ArchiveBytes& bytes, zip_error_t* err) {
    if (bytes.fd() < 0) return zip_source_buffer_create(bytes.held().data(), bytes.held().size(), 0, err);
    Fd copy(::fcntl(bytes.fd(), F_DUPFD_CLOEXEC, 0));
    FILE* file = copy.ok() ? ::fdopen(copy.get(), "rb") : nullptr;
    if (!file) {
        zip_error_set(err, ZIP_ER_READ, errno);
        return nullptr;
    }
    copy.release();  // the stream's now
    zip_source_t* src = zip_source_filep_create(file, 0, static_cast<zip_int64_t>(bytes.size()), err);
    if (!src) std::fclose(file);
    return src;
}

}  // namespace

Result<ArchiveReader> ArchiveReader::open(Bytes archive) {
    if (archive.size() > kMaxArchiveBytes) return fail(too_large(archive.size()));
    return open_impl(std::make_unique<Impl>(ArchiveBytes(std::move(archive))));
}

Result<ArchiveReader> ArchiveReader::open(Fd file) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail(AppError::io_errno(errno));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxArchiveBytes) return fail(too_large(size));
    return open_impl(std::make_unique<Impl>(ArchiveBytes(std::move(file), size)));
}

Result<ArchiveReader> ArchiveReader::open_impl(std::unique_ptr<Impl> impl) {
    // libzip takes an empty buffer for a new, empty archive; an empty file
    // is no archive at all.
    if (impl->bytes.size() < kEndRecordSize) return fail(AppError::zip("Not a zip archive"));

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = libzip_source(impl->bytes, &err);
    if (!src) {
        std::string msg = zip_message(&err);
        zip_error_fini(&err);
        return fail(AppError::zip(msg));
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        zip_source_free(src);
        std::string msg = zip_message(&err);
        zip_error_fini(&err);
        return fail(AppError::zip(msg));
    }
    zip_error_fini(&err);
    impl->archive.reset(za);

    zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<std::string> libzip_names;
    libzip_names.reserve(static_cast<std::size_t>(count));
    impl->entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name)
            return fail(AppError::zip(zip_strerror(za)));
        libzip_names.emplace_back(st.name);
        Entry e;
        e.method = static_cast<std::uint16_t>(st.comp_method);
        e.size = st.size;
        e.compressed_size = st.comp_size;
        e.crc32 = st.crc;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        impl->entries.push_back(std::move(e));
    }
    auto records = central_records(impl->bytes, libzip_names);
    if (!records) return fail(AppError::zip("the central directory cannot be read consistently"));
    for (std::size_t i = 0; i < records->size(); ++i) {
        impl->entries[i].name = std::move((*records)[i].name);
        impl->local_offsets.push_back((*records)[i].local_offset);
    }
    return ArchiveReader(std::move(impl));
}

const std::vector<Entry>& ArchiveReader::entries() const { return impl_->entries; }

std::optional<std::size_t> ArchiveReader::find(std::string_view name) const {
    auto& es = impl_->entries;
    auto it = std::find_if(es.begin(), es.end(), [&](const Entry& e) { return e.name == name; });
    if (it == es.end()) return std::nullopt;
    return static_cast<std::size_t>(it - es.begin());
}

Result<OpenEntry> ArchiveReader::open_entry(std::size_t index) const {
    const Entry& e = impl_->entries.at(index);
    if (e.encrypted) return fail(AppError::zip(shown(e.name) + ": the entry is encrypted"));

    // What libzip here decodes itself (a build option) it decodes; the rest
    // is read raw and decoded by our own decoders.
    OpenEntry::Decoder decoder;
    if (e.method == ZIP_CM_STORE || zip_compression_method_supported(e.method, 0)) {
        decoder = OpenEntry::Decoder::Libzip;
    } else {
        switch (e.method) {
        case ZIP_CM_DEFLATE64: decoder = OpenEntry::Decoder::Deflate64; break;
        case ZIP_CM_LZMA: decoder = OpenEntry::Decoder::Lzma; break;
        case 93: decoder = OpenEntry::Decoder::Zstd; break;
        case ZIP_CM_XZ: decoder = OpenEntry::Decoder::Xz; break;
        default:
            return fail(AppError::zip(shown(e.name) + ": unsupported compression method " +
                                      std::to_string(e.method)));
        }
    }
    if (!impl_->local_header_intact(index)) return fail(AppError::zip(shown(e.name) + ": damaged local header"));
    zip_flags_t flags = decoder == OpenEntry::Decoder::Libzip ? 0 : ZIP_FL_COMPRESSED;
    zip_file_t* f = zip_fopen_index(impl_->archive.get(), index, flags);
    if (!f) return fail(AppError::zip(shown(e.name) + ": " + zip_strerror(impl_->archive.get())));
    return OpenEntry(e, f, decoder);
}

Status ArchiveReader::check_expansion() const {
    std::uint64_t total = 0;
    for (const Entry& e : impl_->entries) total = e.size > ~total ? ~std::uint64_t{0} : total + e.size;
    const std::uint64_t limit = std::max(kExpansionAllowance, kMaxExpansionRatio * impl_->bytes.size());
    if (total > limit)
        return fail(AppError::zip("the entries declare " + std::to_string(total) + " bytes in all, more than an " +
                                  "archive of " + std::to_string(impl_->bytes.size()) +
                                  " bytes can honestly hold (a zip bomb?)"));
    return {};
}

OpenEntry::OpenEntry(OpenEntry&& o) noexcept
    : entry_(o.entry_), file_(std::exchange(o.file_, nullptr)), decoder_(o.decoder_) {}
OpenEntry& OpenEntry::operator=(OpenEntry&& o) noexcept {
    if (this != &o) {
        if (file_) zip_fclose(file_);
        entry_ = o.entry_;
        file_ = std::exchange(o.file_, nullptr);
        decoder_ = o.decoder_;
    }
    return *this;
}
OpenEntry::~OpenEntry() {
    if (file_) zip_fclose(file_);
}

namespace {

std::string file_error(zip_file_t* f) { return zip_error_strerror(zip_file_get_error(f)); }

}  // namespace

Status OpenEntry::read_to(const ChunkSink& sink) && {
    const Entry& e = *entry_;
    const std::string name = shown(e.name);
    auto damaged = [&](std::string_view why) { return fail(AppError::io(name + ": " + std::string(why))); };

    if (e.size > kMaxEntryBytes)
        return damaged("its declared size of " + std::to_string(e.size) +
                       " bytes is more than an entry may hold (1 GiB)");
    std::uint64_t got = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    auto take = [&](std::span<const std::uint8_t> piece) -> Status {
        got += piece.size();
        crc = crc32_z(crc, piece.data(), piece.size());
        return sink(piece);
    };
    Bytes slice(static_cast<std::size_t>(std::clamp<std::uint64_t>(
        decoder_ == Decoder::Libzip ? e.size : e.compressed_size, 1, kReadSlice)));

    if (decoder_ == Decoder::Libzip) {
        while (got < e.size) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(slice.size(), e.size - got));
            zip_int64_t n = zip_fread(file_, slice.data(), want);
            if (n < 0) return damaged(file_error(file_));
            if (n == 0) break;
            TF_TRY(take({slice.data(), static_cast<std::size_t>(n)}));
        }
        // One byte more: libzip decodes past the declared size if the data
        // goes on, and checks the CRC-32 only when it meets the end.
        std::uint8_t probe;
        zip_int64_t more = zip_fread(file_, &probe, 1);
        if (more < 0) return damaged(file_error(file_));
        if (more != 0) return fail(detail::DecodeError::more_than_declared().in_entry(name));
    } else {
        std::uint64_t raw_left = e.compressed_size;
        detail::RawSource raw = [&]() -> Expected<std::span<const std::uint8_t>, detail::DecodeError> {
            if (raw_left == 0) return std::span<const std::uint8_t>();
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(slice.size(), raw_left));
            zip_int64_t n = zip_fread(file_, slice.data(), want);
            if (n < 0) return std::unexpected(detail::DecodeError::damaged(file_error(file_)));
            if (n == 0) return std::unexpected(detail::DecodeError::damaged("unexpected end of compressed data"));
            raw_left -= static_cast<std::uint64_t>(n);
            return std::span<const std::uint8_t>(slice.data(), static_cast<std::size_t>(n));
        };
        detail::Decoded decoded;
        switch (decoder_) {
        case Decoder::Deflate64: decoded = detail::inflate64(raw, take, e.size); break;
        case Decoder::Lzma: decoded = detail::decode_lzma(raw, take, e.size); break;
        case Decoder::Zstd: decoded = detail::decode_zstd(raw, take, e.size); break;
        case Decoder::Xz: decoded = detail::decode_xz(raw, take, e.size); break;
        case Decoder::Libzip: break;
        }
        if (!decoded) return fail(decoded.error().in_entry(name));
    }
    if (got != e.size) return damaged("less data than its declared size");
    if (crc != e.crc32) return damaged("CRC-32 mismatch");
    return {};
}

Result<Bytes> OpenEntry::read() && {
    const Entry& e = *entry_;
    Bytes out;
    // Reserved, not filled: a declared size that the data does not back
    // costs address space only.
    if (e.size <= kMaxEntryBytes) {
        try {
            out.reserve(static_cast<std::size_t>(e.size));
        } catch (const std::bad_alloc&) {
            return fail(AppError::io(shown(e.name) + ": cannot allocate " + std::to_string(e.size) + " bytes"));
        }
    }
    TF_TRY(std::move(*this).read_to([&](std::span<const std::uint8_t> piece) -> Status {
        out.insert(out.end(), piece.begin(), piece.end());
        return {};
    }));
    return out;
}

}  // namespace tf::zip
