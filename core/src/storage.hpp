#pragma once
// The file-storage interface through which every command body reaches the
// workspace, and its one implementation on the real disk.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace tf {

using Path = std::filesystem::path;
using Bytes = std::vector<std::uint8_t>;

struct DirEntry {
    Path path;         // the listed folder joined with the name
    std::string name;  // the name as UTF-8 text, invalid bytes replaced by U+FFFD
    bool is_dir;       // a real folder; a symbolic link to one is not
};

class Storage {
public:
    virtual ~Storage() = default;
    // The whole file as UTF-8 text ("stream did not contain valid UTF-8" otherwise).
    virtual Result<std::string> read_to_string(const Path& p) const = 0;
    virtual Result<Bytes> read(const Path& p) const = 0;
    // Create or truncate, then write everything. Not atomic.
    virtual Status write(const Path& p, std::string_view bytes) const = 0;
    // Replace the file whole through a sibling temporary file (see temp_path_for).
    virtual Status write_atomic(const Path& p, std::string_view bytes) const = 0;
    virtual bool exists(const Path& p) const = 0;
    virtual Status create_dir_all(const Path& p) const = 0;
    // Entries in the order the system lists them; one failing entry fails the call.
    virtual Result<std::vector<DirEntry>> read_dir(const Path& p) const = 0;
    virtual Status remove_file(const Path& p) const = 0;
    virtual Status remove_dir_all(const Path& p) const = 0;
    virtual Status copy(const Path& from, const Path& to) const = 0;
};

// The sibling temporary file of an atomic replacement: the last extension
// replaced by "tmp" (counters.json -> counters.tmp, notes -> notes.tmp,
// .hidden -> .hidden.tmp).
Path temp_path_for(const Path& target);

// Not final: a test may derive from it to break or pause one operation.
class DiskStorage : public Storage {
public:
    Result<std::string> read_to_string(const Path& p) const override;
    Result<Bytes> read(const Path& p) const override;
    Status write(const Path& p, std::string_view bytes) const override;
    Status write_atomic(const Path& p, std::string_view bytes) const override;
    bool exists(const Path& p) const override;
    Status create_dir_all(const Path& p) const override;
    Result<std::vector<DirEntry>> read_dir(const Path& p) const override;
    Status remove_file(const Path& p) const override;
    Status remove_dir_all(const Path& p) const override;
    Status copy(const Path& from, const Path& to) const override;
};

}  // namespace tf
