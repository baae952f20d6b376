#pragma once
// Workspaces, archives and answers for the export and import tests: a
// workspace whose files are laid down by hand, archive listings as zipinfo
// gives them, and every file below a folder for byte-for-byte comparisons.
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "commands/workspace.hpp"
#include "json/value.hpp"
#include "records/pattern.hpp"
#include "records/project.hpp"
#include "zip_fixtures.hpp"

namespace tf::test {

namespace fs = std::filesystem;

// Relative path (with "/") -> content of every file below dir.
inline std::map<std::string, std::string> files_below(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = slurp(e.path());
    return out;
}

// Everything below dir, folders too, with a trailing "/" on folders.
inline std::vector<std::string> tree_below(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(e.path().lexically_relative(dir).generic_string() +
                      (fs::is_directory(e.symlink_status()) ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// The folders below dir that hold nothing, with a trailing "/".
inline std::vector<std::string> empty_folders_below(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (fs::is_directory(e.symlink_status()) && fs::is_empty(e.path()))
            out.push_back(e.path().lexically_relative(dir).generic_string() + "/");
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string project_json(std::string id, std::string title, std::vector<std::string> pattern_ids = {},
                                std::string updated_at = "2024-04-01T09:00:00+00:00") {
    Project p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.pattern_ids = std::move(pattern_ids);
    p.created_at = "2024-03-01T09:00:00+00:00";
    p.updated_at = std::move(updated_at);
    return rec::to_pretty(p);
}

// A pattern's meta.json that reads, so that its folder counts as there.
inline std::string pattern_json(std::string id, std::string title, std::string filename = "chart.pdf") {
    PatternMeta m;
    m.id = std::move(id);
    m.title = std::move(title);
    m.filename = std::move(filename);
    m.file_type = "pdf";
    m.created_at = "2024-03-01T09:00:00+00:00";
    return rec::to_pretty(m);
}

// One entry as zipinfo -T shows it.
struct Listed {
    std::string mode, method, time, name;
    bool operator==(const Listed&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << l.mode << " " << l.method << " " << l.time << " " << l.name;
}

// The entries of an archive file, in order, read by Info-ZIP's zipinfo.
inline std::vector<Listed> zipinfo(const fs::path& archive) {
    Ran r = run_in(archive.parent_path(), "zipinfo -T '" + archive.filename().string() + "'");
    std::vector<Listed> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with('-')) continue;  // headers and the summary
        std::istringstream fields(line);
        std::string mode, version, os, size, kind, method, time;
        fields >> mode >> version >> os >> size >> kind >> method >> time;
        std::string name;
        std::getline(fields >> std::ws, name);
        out.push_back({mode, method, time, name});
    }
    return out;
}

inline std::vector<std::string> names_of(const std::vector<Listed>& listed) {
    std::vector<std::string> out;
    for (const auto& l : listed) out.push_back(l.name);
    return out;
}

// Bytes as the interface sends them: a JSON array of numbers.
inline std::string json_bytes(const std::string& bytes) {
    std::string out = "[";
    for (unsigned char c : bytes) out += (out.size() > 1 ? "," : "") + std::to_string(c);
    return out + "]";
}

inline std::string json_text(std::string_view s) {
    std::string out;
    json::Writer w(out);
    w.string(s);
    return out;
}

// A workspace fixture whose dialogs are answered ahead of each call, with
// a second, fresh workspace to import into.
class TransferFixture : public WorkspaceFixture {
protected:
    // Puts a file below the workspace root.
    void put(const std::string& rel, const std::string& content) { spit(root() / rel, content); }

    Answer export_to(std::string_view command, const fs::path& target, std::string args = "{}") {
        dialogs.pick(target);
        return call(command, std::move(args));
    }

    // Makes `other` the chosen workspace, prepared as a chosen folder is.
    void switch_to(const fs::path& other) {
        auto storage = std::make_shared<DiskStorage>();
        ASSERT_TRUE(init_workspace(other, *storage, clock));
        state.replace(other);
    }

    Answer import_file(std::string_view command, const fs::path& archive, std::string_view overwrite_ids = "") {
        std::string args = "{\"filePath\":" + json_text(archive.string());
        if (!overwrite_ids.empty()) args += ",\"overwriteIds\":" + std::string(overwrite_ids);
        return call(command, args + "}");
    }

    std::size_t dialogs_asked() const { return dialogs.asked().size(); }

    // The ids a listing command answers in the chosen workspace.
    std::vector<std::string> listed(std::string_view command) {
        Answer a = call(command);
        EXPECT_TRUE(a.ok) << a.json;
        const auto list = json::parse(a.json);
        std::vector<std::string> ids;
        if (!list) return ids;
        for (const json::Value& v : list->as_array()) ids.push_back(v.find("id")->as_string());
        return ids;
    }

    TempDir out;  // where saved and hand-made archives go
};

}  // namespace tf::test
