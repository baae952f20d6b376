#pragma once
// Native dialogs, as the commands ask for them. The program implements this
// with GTK file choosers; tests, tools and benchmarks answer from a script
// (scripted_dialogs.hpp).
// Every call blocks the calling worker until the user answers; it is never
// made on the main thread.
#include <filesystem>
#include <string>
#include <vector>

namespace tf {

struct FileFilter {
    std::string name;                     // "ZIP Archive"
    std::vector<std::string> extensions;  // {"zip"}

    bool operator==(const FileFilter&) const = default;
};

struct DialogAnswer {
    enum class Kind { Picked, Dismissed, NotLocal };
    Kind kind = Kind::Dismissed;
    std::filesystem::path path;  // Picked
    std::string message;         // NotLocal: the host's description of the failure
};

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual DialogAnswer pick_folder() = 0;
    virtual DialogAnswer pick_file(const std::vector<FileFilter>& filters) = 0;
    virtual DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& suggested_name) = 0;
};

}  // namespace tf
