#include "decoder/requests.hpp"

#include <sys/mman.h>

#include <cerrno>

#include "decoder/jpeg_frame.hpp"
#include "decoder/pool.hpp"
#include "fd_io.hpp"

namespace tf::decoder {
namespace {

// The side a yarn photo has at most; anything larger is no photo of ours.
constexpr std::uint32_t kMaxPhotoSide = 800;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The reason a job stopped, in words about its subject.
struct Subject {
    std::string_view name;     // "the page"
    std::string_view work;     // "draw"
    std::string_view decoder;  // "the PDF engine"
};

std::string why_stopped(const Stopped& s, const Subject& subject) {
    switch (s.why) {
    case Stop::TookTooLong: return took_too_long_text(subject.name, subject.work, limits().time);
    case Stop::NeededTooMuchMemory:
        return needed_too_much_memory_text(subject.name, subject.work, limits().memory_bytes);
    case Stop::Crashed: return decoder_failed_text(subject.decoder, s.detail);
    case Stop::CannotStart: return decoder_cannot_start_text(subject.decoder, s.detail);
    }
    return {};
}

constexpr Subject kDocument{"the document", "read", "the PDF engine"};
constexpr Subject kPage{"the page", "draw", "the PDF engine"};
constexpr Subject kPicture{"the picture", "decode", "the picture decoder"};

Result<Bytes> photo_of(const Fd& picture) {
    auto answered = run_job({JobKind::YarnPhoto}, picture.get());
    if (!answered) return fail(AppError::io(why_stopped(answered.error(), kPicture)));
    if (answered->failed_at != FailedAt::Nothing) return fail(AppError::io(answered->why));
    const auto frame = read_jpeg_frame(bytes_of(answered->payload));
    if (!is_whole_jpeg(bytes_of(answered->payload)) || frame->width != frame->height ||
        frame->width > kMaxPhotoSide)
        return fail(AppError::io(decoder_failed_text(kPicture.decoder, "it answered no yarn photo")));
    return Bytes(answered->payload.begin(), answered->payload.end());
}

}  // namespace

Result<std::uint16_t> count_pages(const Storage& storage, const Path& pdf) {
    auto opened = storage.open_read(pdf);
    if (!opened) return fail(AppError::not_found("pdf load: " + opened.error().detail()));
    auto answered = run_job({JobKind::PageCount}, opened->get());
    if (!answered) return fail(AppError::not_found("pdf load: " + why_stopped(answered.error(), kDocument)));
    if (answered->failed_at != FailedAt::Nothing) return fail(AppError::not_found("pdf load: " + answered->why));
    if (answered->count > UINT16_MAX)
        return fail(AppError::not_found("pdf load: " + decoder_failed_text(kDocument.decoder, "it miscounted")));
    return static_cast<std::uint16_t>(answered->count);
}

Result<std::string> page_jpeg(const Fd& pdf, std::uint32_t page, float scale) {
    auto answered = run_job({JobKind::PageJpeg, page, scale}, pdf.get());
    if (!answered) return fail(AppError::not_found("render: " + why_stopped(answered.error(), kPage)));
    switch (answered->failed_at) {
    case FailedAt::Nothing: break;
    case FailedAt::Document: return fail(AppError::not_found("pdf: " + answered->why));
    case FailedAt::Page: return fail(AppError::not_found("page " + std::to_string(page) + ": " + answered->why));
    case FailedAt::Encoding: return fail(AppError::io(answered->why));
    default: return fail(AppError::not_found("render: " + answered->why));
    }
    // Stored in the cache and shown as it is: it must be one whole JPEG.
    if (!is_whole_jpeg(bytes_of(answered->payload)))
        return fail(AppError::not_found("render: " + decoder_failed_text(kPage.decoder, "it answered no JPEG")));
    return std::move(answered->payload);
}

Result<Bytes> yarn_photo(std::span<const std::uint8_t> picture) {
    // Bytes travel as a file in memory: the worker reads every picture from
    // a descriptor.
    Fd memory(::memfd_create("tallyfold-picture", MFD_CLOEXEC));
    if (!memory.ok()) return fail(AppError::io_errno(errno));
    TF_TRY(write_all(memory.get(),
                     std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size())));
    return photo_of(memory);
}

}  // namespace tf::decoder
