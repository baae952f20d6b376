/*
 * Sends page counts, page drawings and picture checks to the decoder pool and turns each outcome
 * into a value or an AppError worded for the caller. A request moves its open descriptor into
 * run_later, which submits the job once the Deferred is started, and a continuation judges the
 * answer. That answer can fail in two ways: the worker stopped (Stopped, worded by why_stopped) or
 * it replied with failed_at set. What is refused before the job comes back as an answer that is
 * ready at once.
 */
#include "decoder/requests.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "decoder/jpeg_frame.hpp"
#include "decoder/pool.hpp"

namespace tf::decoder {
namespace {

// The side a yarn photo has at most; anything larger is no photo of ours.
constexpr std::uint32_t kMaxPhotoSide = 800;

// Borrows the string's bytes: s must outlive the span.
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

// The job on a worker; its outcome comes to a task of the executor the
// answer was started on.
Deferred<Outcome> run_later(const Job& job, Fd input, std::string subject,
                            std::chrono::steady_clock::time_point asked_at = std::chrono::steady_clock::now()) {
    // Nothing is submitted until the Deferred is started, but a defaulted asked_at is taken when
    // run_later is called, so the job's place in the order dates from the request. The lambda is
    // mutable because it gives its descriptor away, so it can run only once.
    return Deferred<Outcome>::later([job, input = std::move(input), subject = std::move(subject), asked_at](
                                        Executor& ex, Deferred<Outcome>::Done done) mutable {
        submit(job, std::move(input), std::move(subject), asked_at,
               [&ex, done = std::move(done)](Outcome o) mutable {
                   // The pool calls back on its own thread, which serves every worker. Posting
                   // lets the continuation, with its JPEG checks, run on the executor instead. ex
                   // is held by reference and must outlive the job.
                   ex.post([done = std::move(done), o = std::move(o)]() mutable { done(std::move(o)); });
               });
    });
}

// A file held open as it is handed over: a regular file within the size a
// picture may have.
Status check_picture_file(const Fd& picture) {
    struct stat st {};
    // Asks the open descriptor, not a path, so the file checked is the one handed over even if its
    // name is given to another meanwhile.
    if (::fstat(picture.get(), &st) != 0) return fail(AppError::io_errno(errno));
    if (!S_ISREG(st.st_mode)) return fail(AppError::io("not a regular file"));
    // The kind is checked first because the size tells something only for a regular file. A file
    // of exactly 512 MiB passes.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPictureFileBytes)
        return fail(AppError::io(picture_file_too_large_text(st.st_size, kMaxPictureFileBytes)));
    return {};
}

}  // namespace

Deferred<std::uint16_t> count_pages(const Storage& storage, const Path& pdf) {
    auto opened = storage.open_read(pdf);
    if (!opened) return fail(AppError::not_found("pdf load: " + opened.error().detail()));
    return run_later({JobKind::PageCount}, std::move(*opened), pdf.native())
        .then([](Result<Outcome> answered) -> Result<std::uint16_t> {
            // The outer Result always holds a value here, since run_later passes on an Outcome and
            // never a failure; the inner one tells whether the worker stopped. Only after this
            // test may **answered be read as the Reply.
            if (!*answered)
                return fail(AppError::not_found("pdf load: " + why_stopped(answered->error(), kDocument)));
            const Reply& reply = **answered;
            if (reply.failed_at != FailedAt::Nothing) return fail(AppError::not_found("pdf load: " + reply.why));
            // 65,535 passes; 65,536 would become 0 in the cast below.
            if (reply.count > UINT16_MAX)
                return fail(
                    AppError::not_found("pdf load: " + decoder_failed_text(kDocument.decoder, "it miscounted")));
            return static_cast<std::uint16_t>(reply.count);
        });
}

Deferred<std::string> page_jpeg(Fd pdf, std::uint32_t page, float scale, std::string subject,
                                std::chrono::steady_clock::time_point asked_at) {
    return run_later({JobKind::PageJpeg, page, scale}, std::move(pdf), std::move(subject), asked_at)
        .then([page](Result<Outcome> answered) -> Result<std::string> {
            if (!*answered) return fail(AppError::not_found("render: " + why_stopped(answered->error(), kPage)));
            Reply& reply = **answered;
            switch (reply.failed_at) {
            case FailedAt::Nothing: break;
            case FailedAt::Document: return fail(AppError::not_found("pdf: " + reply.why));
            case FailedAt::Page: return fail(AppError::not_found("page " + std::to_string(page) + ": " + reply.why));
            case FailedAt::Encoding: return fail(AppError::io(reply.why));
            // Render, Picture and OutOfMemory end here, as would a value added to FailedAt later.
            default: return fail(AppError::not_found("render: " + reply.why));
            }
            // Stored in the cache and shown as it is: it must be one whole JPEG.
            if (!is_whole_jpeg(bytes_of(reply.payload)))
                return fail(
                    AppError::not_found("render: " + decoder_failed_text(kPage.decoder, "it answered no JPEG")));
            // The payload is part of answered, not a local of its own, so without the move the
            // whole JPEG would be copied.
            return std::move(reply.payload);
        });
}

Deferred<Bytes> yarn_photo(Fd picture, std::string subject) {
    TF_TRY(check_picture_file(picture));
    return run_later({JobKind::YarnPhoto}, std::move(picture), std::move(subject))
        .then([](Result<Outcome> answered) -> Result<Bytes> {
            if (!*answered) return fail(AppError::io(why_stopped(answered->error(), kPicture)));
            const Reply& reply = **answered;
            if (reply.failed_at != FailedAt::Nothing) return fail(AppError::io(reply.why));
            const auto frame = read_jpeg_frame(bytes_of(reply.payload));
            // The order of the tests matters: frame is dereferenced only after is_whole_jpeg has
            // accepted the payload. 800 x 800 passes, 800 x 600 is not square and 801 x 801 is too
            // large.
            if (!is_whole_jpeg(bytes_of(reply.payload)) || frame->width != frame->height ||
                frame->width > kMaxPhotoSide)
                return fail(AppError::io(decoder_failed_text(kPicture.decoder, "it answered no yarn photo")));
            return Bytes(reply.payload.begin(), reply.payload.end());
        });
}

// The memory file has no path and goes away with its last descriptor. It counts as a regular file,
// so check_picture_file accepts it like one opened from disk.
Result<Fd> picture_in_memory(std::span<const std::uint8_t> bytes) {
    Fd memory(::memfd_create("tallyfold-picture", MFD_CLOEXEC));
    if (!memory.ok()) return fail(AppError::io_errno(errno));
    TF_TRY(write_all(memory.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return memory;
}

Deferred<void> check_pattern_picture(Fd picture, std::string subject) {
    TF_TRY(check_picture_file(picture));
    return run_later({JobKind::PatternPicture}, std::move(picture), std::move(subject))
        .then([](Result<Outcome> answered) -> Status {
            if (!*answered) return fail(AppError::io(why_stopped(answered->error(), kPicture)));
            // Only the verdict counts: the reply's count and payload are not looked at.
            if ((*answered)->failed_at != FailedAt::Nothing) return fail(AppError::io((*answered)->why));
            return {};
        });
}

}  // namespace tf::decoder
