#pragma once
// The file-storage interface through which every command body reaches the
// workspace, and its one implementation on the real disk.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "atomic_file.hpp"

namespace tf {

using Path = std::filesystem::path;
using Bytes = std::vector<std::uint8_t>;

struct DirEntry {
    Path path;         // the listed folder joined with the name
    std::string name;  // the name as UTF-8 text, invalid bytes replaced by U+FFFD
    bool is_dir;       // a real folder; a symbolic link to one is not
};

// Atomic replacements put in place together, for a command that writes many
// files at once (an import): the flush and the rename of each file run on a
// few threads of the batch's own, so that the disk takes many flushes in one
// go, and each folder is flushed once, by finish(). In what order the files
// of one batch come into place is not fixed; all of them are in place, and
// stay so after a power loss, once finish() has succeeded. After a failure no
// further file is put in place; dropping a batch puts in place what it was
// given, unless one failed.
class AtomicBatch {
public:
    // In commit order, one file after the other, for a folder where two
    // names can be one file (a file system that ignores case): the file
    // committed later is then the one that stays.
    enum class Order { Any, Committed };
    explicit AtomicBatch(Order order = Order::Any);
    ~AtomicBatch();
    AtomicBatch(const AtomicBatch&) = delete;
    AtomicBatch& operator=(const AtomicBatch&) = delete;

    // Takes a file whose content is written whole. Fails at once, taking the
    // file's temporary away, once another file of the batch has failed.
    Status commit(AtomicFile file);
    // Waits until every file is in place and flushes their folders; the
    // first failure of any of them.
    Status finish();

private:
    void work();
    Status place(AtomicFile& file);

    struct Shared;
    std::unique_ptr<Shared> shared_;
};

class Storage {
public:
    virtual ~Storage() = default;
    // The whole file as UTF-8 text ("stream did not contain valid UTF-8"
    // otherwise). Records are read only from regular files of at most
    // kMaxRecordBytes.
    virtual Result<std::string> read_to_string(const Path& p) const = 0;
    // The whole of a regular file.
    virtual Result<Bytes> read(const Path& p) const = 0;
    // A regular file open for reading, for a reader that takes a descriptor
    // (a decoder, an archive). Opened non-blocking, so a FIFO or device in
    // its place is refused at once instead of hanging the caller.
    virtual Result<Fd> open_read(const Path& p) const = 0;
    // Create or truncate, then write everything. Not atomic.
    virtual Status write(const Path& p, std::string_view bytes) const = 0;
    // Replace the file whole through a file of its own in the same folder
    // (see AtomicFile in fd_io.hpp), keeping the replaced file's permissions
    // where the file system keeps any.
    virtual Status write_atomic(const Path& p, std::string_view bytes) const = 0;
    // The same replacement (see AtomicFile in fd_io.hpp), for content written
    // in pieces: a file taken from an archive, a copied pattern file.
    virtual Result<AtomicFile> open_atomic(const Path& p) const = 0;
    // Whether something stands at p. Only "not there" answers false: the
    // path or a folder on its way is missing (ENOENT), a file stands where
    // a folder was expected (ENOTDIR), or a name is too long for anything to
    // stand there (ENAMETOOLONG); any other failure (no permission, a link
    // loop, an I/O error) is that error, never a guess either way.
    virtual Result<bool> exists(const Path& p) const = 0;
    virtual Status create_dir_all(const Path& p) const = 0;
    // Entries in the order the system lists them; one failing entry fails the call.
    virtual Result<std::vector<DirEntry>> read_dir(const Path& p) const = 0;
    virtual Status remove_file(const Path& p) const = 0;
    virtual Status remove_dir_all(const Path& p) const = 0;
    // Removes a folder only while it is empty ("Directory not empty" else):
    // whatever anyone put in it meanwhile keeps it.
    virtual Status remove_empty_dir(const Path& p) const = 0;
    // Fails, changing nothing, with the failure remove_dir_all(p) would meet
    // part-way as things stand: a folder of the tree that cannot be listed,
    // or one whose entries may not be taken out of it. A removal looked over
    // first removes all or, but for a change made meanwhile, nothing.
    virtual Status check_removable(const Path& p) const = 0;
    // Moves a file or folder to a name where nothing stands; never over
    // anything ("File exists").
    virtual Status rename_new(const Path& from, const Path& to) const = 0;
    // The target is replaced whole, as by write_atomic.
    virtual Status copy(const Path& from, const Path& to) const = 0;
    // When the file or folder at p last changed; nothing when that cannot be
    // told (it is missing) and for a link, which is never followed here.
    virtual std::optional<std::chrono::system_clock::time_point> modified_time(const Path& p) const = 0;
};

// Whether a read or a listing of p that failed did so because nothing is
// there, as exists() tells it: only that ever stands for empty or not found.
// Anything else (a locked folder, a failing disk) is a failure to answer.
inline bool is_absent(const Storage& storage, const Path& p) {
    const Result<bool> there = storage.exists(p);
    return there && !*there;
}

// No record comes near this size; a larger file is refused before it is read
// ("File too large"), so a planted or runaway file cannot exhaust memory.
inline constexpr std::size_t kMaxRecordBytes = 64u << 20;

// The sibling temporary file of an atomic replacement: the last extension
// replaced by the writer's own unique part and "tmp" (counters.json ->
// counters.<unique>.tmp, notes -> notes.<unique>.tmp, .hidden ->
// .hidden.<unique>.tmp). Every name ends in ".tmp", so no listing of records
// takes one left behind by a crash for a record.
Path temp_path_for(const Path& target, std::string_view unique);

// A name of that form, <stem>.<16 lower-case hex digits>.tmp, and no other:
// what a replacement cut short by a crash can leave behind where the file
// system has no files without a name, or in the moment between naming one
// and renaming it. No stored name takes the form: exports leave such files
// out, imports pass them over, and opening a workspace removes old ones in
// the layout's own folders.
bool is_temporary_name(std::string_view name);

// Not final: a test may derive from it to break or pause one operation.
//
// Bound to a workspace root, it resolves every path below the root without
// following any link ("Too many levels of symbolic links"), so a link planted
// in the workspace never leads a read or a write outside it; a link below the
// root is as absent for exists(). Paths outside the root, and every path of
// an unbound storage, are taken as given. (So for exists() below a bound
// root the "Too many levels of symbolic links" of a link on the way means
// absent, while outside one it is a loop, and an error.)
class DiskStorage : public Storage {
public:
    DiskStorage() = default;
    explicit DiskStorage(Path root);

    Result<std::string> read_to_string(const Path& p) const override;
    Result<Bytes> read(const Path& p) const override;
    Result<Fd> open_read(const Path& p) const override;
    Status write(const Path& p, std::string_view bytes) const override;
    Status write_atomic(const Path& p, std::string_view bytes) const override;
    Result<AtomicFile> open_atomic(const Path& p) const override;
    Result<bool> exists(const Path& p) const override;
    Status create_dir_all(const Path& p) const override;
    Result<std::vector<DirEntry>> read_dir(const Path& p) const override;
    Status remove_file(const Path& p) const override;
    Status remove_dir_all(const Path& p) const override;
    Status remove_empty_dir(const Path& p) const override;
    Status check_removable(const Path& p) const override;
    Status rename_new(const Path& from, const Path& to) const override;
    Status copy(const Path& from, const Path& to) const override;
    std::optional<std::chrono::system_clock::time_point> modified_time(const Path& p) const override;

private:
    std::optional<Path> root_;
};

// Makes the storage through which the workspace at `root` is reached, when
// a workspace is chosen.
using StorageFactory = std::function<std::shared_ptr<const Storage>(const Path& root)>;

// The real disk bound to the workspace's root: no command reaches the disk
// through a link planted in the workspace.
std::shared_ptr<const Storage> disk_storage_for(const Path& root);

}  // namespace tf
