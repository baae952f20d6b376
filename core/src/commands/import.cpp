// The imports of the export family: archives of projects and of the stash
// read back into the workspace. Every file comes out of the archive byte for
// byte, decoded a slice at a time straight into the temporary file of an
// atomic replacement, so that a file is in place whole or not at all and no
// entry is ever held in memory whole; never as a link and never with the
// archive's permission bits. An entry whose name could lead outside its
// folder is passed over, and so is one of what a sync service, a NAS or
// version control keeps in a folder (.git, @eaDir), which exports leave home.
//
// What makes a record visible is written last: a project's project.json
// after its other files (and, for an archive of one project, after its
// patterns), a pattern's meta.json after its other files, a yarn's record
// after its photo. Whatever stops an import (a full disk, a kill, a damaged
// entry), nothing half made is ever listed, and the same import run again
// once the cause is gone finishes what was cut short: a project folder
// without its record, and a pattern folder without a record that reads,
// are written as if they were not there. The folders a failed import made
// and left empty are taken away again.
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>
#include <variant>

#include "commands/export.hpp"
#include "paths.hpp"
#include "records/pattern.hpp"
#include "records/project.hpp"
#include "records/record_file.hpp"
#include "records/stash.hpp"
#include "text.hpp"
#include "zip/archive_reader.hpp"
#include "zip/entry_name.hpp"

namespace tf {
namespace {

std::string_view as_text(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
std::string_view as_text(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Whether any part of the name, between its "/", is one that `is`.
template <class Is>
bool any_part(std::string_view name, Is is) {
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t slash = std::min(name.find('/', at), name.size());
        if (is(name.substr(at, slash - at))) return true;
        at = slash + 1;
    }
    return false;
}

// An entry of the temporary form, or below a folder of it: what only a
// replacement cut short makes, which no export carries and which the next
// opening of the workspace would take for a leftover and remove.
bool names_a_temporary(std::string_view name) { return any_part(name, is_temporary_name); }

// An entry of what a sync service, a NAS or version control keeps, or below
// a folder of it (notes/.git/index, @eaDir/...): never the program's own,
// and one written over the workspace's copy would set that tool's own
// record of the folder back.
bool names_kept_by_others(std::string_view name) { return any_part(name, paths::is_kept_by_others); }

// Whether the workspace's file system takes names without regard to case
// (exFAT, FAT, most NAS shares): its own workspace.json, or projects,
// answers to the name in capitals too. There two entries whose names differ
// only in case are one file.
bool ignores_case(const Workspace& ws) {
    auto capitals = [](const Path& p) {
        std::string name = p.filename().native();
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return p.parent_path() / name;
    };
    return ws.storage->exists(capitals(paths::workspace_file(ws.root))).value_or(false) ||
           ws.storage->exists(capitals(paths::projects_dir(ws.root))).value_or(false);
}

// The folders an import makes for its files. When it fails, each one it
// made and that is still empty (a full disk stops the first file of a new
// project or yarn) is taken away again, deepest first, so that no empty
// projects/<id>/ or stash/<id>/ is left behind; one that holds anything, or
// that was there before, stays. A folder known to be there is not made
// again for each file.
class MadeFolders {
public:
    MadeFolders(std::shared_ptr<const Storage> storage, Path root)
        : storage_(std::move(storage)), root_(std::move(root)) {}
    MadeFolders(MadeFolders&& o) noexcept
        : storage_(std::move(o.storage_)), root_(std::move(o.root_)), made_(std::move(o.made_)),
          there_(std::move(o.there_)), kept_(std::exchange(o.kept_, true)) {}
    MadeFolders& operator=(MadeFolders&&) = delete;
    ~MadeFolders() {
        if (kept_) return;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) (void)storage_->remove_empty_dir(*it);
    }

    Status make(const Path& dir) {
        if (there_.contains(dir.native())) return {};
        // Noted before they are made: a creation that fails half-way has
        // made some of them.
        std::vector<Path> missing;
        for (Path d = dir; d != root_ && d.has_relative_path() && !there_.contains(d.native()); d = d.parent_path()) {
            TF_TRY_ASSIGN(bool exists, storage_->exists(d));
            if (exists) break;
            missing.push_back(d);
        }
        made_.insert(made_.end(), missing.rbegin(), missing.rend());
        TF_TRY(storage_->create_dir_all(dir));
        there_.insert(dir.native());
        for (const Path& d : missing) there_.insert(d.native());
        return {};
    }

    // The import went through: what it made stays, empty or not.
    void keep() { kept_ = true; }

private:
    std::shared_ptr<const Storage> storage_;
    Path root_;
    std::vector<Path> made_;  // in the order they were made
    std::unordered_set<std::string> there_;
    bool kept_ = false;
};

// Entries bound for their targets, in the archive's order.
using Planned = std::vector<std::pair<std::size_t, Path>>;

// Of the entries planned for one target only the last: a name the archive
// holds twice lands as its later copy, as when both were written in turn,
// every time, whatever order a batch puts files in place.
Planned last_of_each_target(Planned planned) {
    std::unordered_set<std::string> seen;
    Planned kept;
    for (auto it = planned.rbegin(); it != planned.rend(); ++it)
        if (seen.insert(it->second.lexically_normal().native()).second) kept.push_back(std::move(*it));
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// The same by entry: the target of each entry that lands, nothing for the
// rest, so that a walk over every entry writes each as it passes it.
std::vector<std::optional<Path>> landing_targets(std::size_t count, Planned planned) {
    std::vector<std::optional<Path>> targets(count);
    for (auto& [index, target] : last_of_each_target(std::move(planned))) targets[index] = std::move(target);
    return targets;
}

struct ArchiveSource {
    std::variant<Bytes, Fd> archive;  // the bytes sent, or the file opened for reading
    std::string path_text;            // empty for bytes sent by the interface
};

// A file named or picked by the person is opened only if it is a regular
// file, and without waiting: a FIFO in its place is refused at once.
Result<ArchiveSource> archive_file(const Storage& storage, const Path& path, std::string path_text) {
    TF_TRY_ASSIGN(Fd fd, storage.open_read(path));
    return ArchiveSource{std::move(fd), std::move(path_text)};
}

// The archive: the bytes given, else the file at the path given, else the
// file the person picks. Nothing when they dismiss the dialog.
Result<std::optional<ArchiveSource>> archive_source(CommandContext& ctx, const Storage& storage,
                                                    std::optional<std::string> file_path,
                                                    std::optional<Bytes> file_bytes, bool path_must_be_text) {
    if (file_bytes) return ArchiveSource{std::move(*file_bytes), {}};
    if (file_path) return archive_file(storage, *file_path, *file_path);
    const DialogAnswer picked = ctx.dialogs.pick_file(archive_file_filters());
    if (picked.kind == DialogAnswer::Kind::Dismissed) return std::optional<ArchiveSource>{};
    if (picked.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::not_found(picked.message));
    std::string shown = lossy_utf8(picked.path.native());
    // A path answered with U+FFFD in it would name no file when the
    // interface sends it back to settle a conflict.
    if (path_must_be_text && !is_valid_utf8(picked.path.native()))
        return fail(AppError::not_found(path_not_text_text(shown)));
    return archive_file(storage, picked.path, std::move(shown));
}

// The opened archive. Every walk over the entries stops at the first one
// that cannot be opened (encrypted, an unknown method, a damaged header),
// also where it would skip that entry; whether an entry opens is learnt once
// and kept, since a project import walks the entries once per project.
class ImportArchive {
public:
    static Result<ImportArchive> open(ArchiveSource& source, const Workspace& ws) {
        auto opened = std::holds_alternative<Bytes>(source.archive)
                          ? zip::ArchiveReader::open(std::move(std::get<Bytes>(source.archive)))
                          : zip::ArchiveReader::open(std::move(std::get<Fd>(source.archive)));
        TF_TRY_ASSIGN(zip::ArchiveReader reader, std::move(opened));
        TF_TRY(reader.check_expansion());
        return ImportArchive(std::move(reader), ws);
    }

    // How the files of one step go into place: together, or where names
    // that differ only in case are one file, in the archive's order, so that
    // the later copy is the one that stays, every time.
    AtomicBatch::Order batch_order() const { return batch_order_; }
    // A folder for the import's files, taken away again if the import fails
    // while it is still empty.
    Status make_folder(const Path& dir) { return folders_.make(dir); }
    // The import went through.
    void succeeded() { folders_.keep(); }

    const std::vector<zip::Entry>& entries() const { return reader_.entries(); }
    // The last entry of the name: of repeated names the later one wins.
    std::optional<std::size_t> find(std::string_view name) const {
        const auto& es = entries();
        for (std::size_t i = es.size(); i-- > 0;)
            if (es[i].name == name) return i;
        return std::nullopt;
    }

    // "ZIP error: ..." for an entry that cannot be opened.
    Status check_opens(std::size_t index) {
        if (!opens_[index]) {
            auto open = reader_.open_entry(index);
            opens_[index] = open ? Status{} : Status{fail(open.error())};
        }
        return *opens_[index];
    }

    // A record entry whole, to be parsed: "ZIP error: ..." when it cannot be
    // opened, "IO error: ..." when it fails while read (a CRC-32 mismatch
    // included), or when it is larger than any record the workspace reads.
    Result<Bytes> read_record(std::size_t index) {
        if (entries()[index].size > kMaxRecordBytes) return fail(AppError::io_errno(EFBIG));
        TF_TRY_ASSIGN(zip::OpenEntry open, reader_.open_entry(index));
        return std::move(open).read();
    }

    // The entry into the file at target, replacing it whole once the entry
    // has been read to its end and checked (by the batch, which puts the
    // files of one step in place together); until then the target is as it
    // was, and a failure leaves nothing behind.
    Status extract(const Storage& storage, std::size_t index, const Path& target, AtomicBatch& batch) {
        TF_TRY_ASSIGN(AtomicFile file, extracted(storage, index, target));
        return batch.commit(std::move(file));
    }
    // The same for a record, in place at once.
    Status extract(const Storage& storage, std::size_t index, const Path& target) {
        TF_TRY_ASSIGN(AtomicFile file, extracted(storage, index, target));
        return file.commit();
    }

private:
    Result<AtomicFile> extracted(const Storage& storage, std::size_t index, const Path& target) {
        TF_TRY(folders_.make(target.parent_path()));
        TF_TRY_ASSIGN(zip::OpenEntry open, reader_.open_entry(index));
        TF_TRY_ASSIGN(AtomicFile file, storage.open_atomic(target));
        TF_TRY(std::move(open).read_to(
            [&](std::span<const std::uint8_t> piece) { return file.write(as_text(piece)); }));
        return file;
    }

    ImportArchive(zip::ArchiveReader reader, const Workspace& ws)
        : reader_(std::move(reader)), opens_(reader_.entries().size()),
          batch_order_(ignores_case(ws) ? AtomicBatch::Order::Committed : AtomicBatch::Order::Any),
          folders_(ws.storage, ws.root) {}

    zip::ArchiveReader reader_;
    std::vector<std::optional<Status>> opens_;
    AtomicBatch::Order batch_order_;
    MadeFolders folders_;
};

// ---- projects ----

// The project record of the entry named exactly `name`. One that is there
// but cannot be opened (encrypted, a method nothing here decodes) is named
// for what it is, not as missing.
Result<Project> read_archive_project(ImportArchive& archive, std::string_view name) {
    auto index = archive.find(name);
    if (!index) return fail(AppError::not_found(not_in_archive_text(lossy_utf8(name))));
    TF_TRY(archive.check_opens(*index));
    TF_TRY_ASSIGN(Bytes bytes, archive.read_record(*index));
    return rec::from_text<Project>(as_text(bytes));
}

// The conflict an incoming project meets, if any. A project folder without
// its project.json holds no project that could be lost or shown to the
// person, so it blocks nothing and the import writes into it.
Result<std::optional<ImportConflict>> conflict_of(const Workspace& ws, const Project& incoming,
                                                  const std::vector<std::string>& overwrite_ids) {
    auto file = paths::part_path(ws.root, incoming.id, paths::kProjectRecord);
    if (!file) return fail(AppError::zip(unusable_project_id_text(incoming.id)));
    TF_TRY_ASSIGN(bool taken, ws.storage->exists(*file));
    if (!taken ||
        std::find(overwrite_ids.begin(), overwrite_ids.end(), incoming.id) != overwrite_ids.end())
        return std::optional<ImportConflict>{};
    TF_TRY_ASSIGN(Project existing, rec::load<Project>(*ws.storage, *file, rec::IfMissing::Fail));
    return ImportConflict{incoming.id, std::move(existing.title), std::move(existing.updated_at), incoming.title,
                          incoming.updated_at};
}

// One project's files into projects/<id>/: every entry below the prefix (or
// every entry outside patterns/, for the empty prefix), by its relative
// name; all but the project's record, whose entry it gives back for the
// caller to write last. Of two entries of one name the later one wins, as
// when both were written in turn.
Result<std::optional<std::size_t>> extract_project_files(const Workspace& ws, ImportArchive& archive,
                                                         std::string_view prefix, std::string_view project_id) {
    TF_TRY_ASSIGN(Path dir, paths::project_dir(ws.root, project_id));
    const std::string below = prefix.empty() ? std::string() : std::string(prefix) + "/";
    std::optional<std::size_t> record;
    Planned files;
    for (std::size_t i = 0; i < archive.entries().size(); ++i) {
        std::string_view name = archive.entries()[i].name;
        if (name.starts_with("patterns/") || !name.starts_with(below)) continue;
        std::string_view relative = name.substr(below.size());
        if (relative.empty() || relative.ends_with('/')) continue;  // folders come with their files
        if (relative == paths::kProjectRecord.name) {
            record = i;
            continue;
        }
        if (names_a_temporary(relative) || names_kept_by_others(relative)) continue;
        auto target = paths::archive_entry_target(dir, relative);
        if (!target) continue;
        files.emplace_back(i, std::move(*target));
    }
    const auto targets = landing_targets(archive.entries().size(), std::move(files));
    AtomicBatch batch(archive.batch_order());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        TF_TRY(archive.check_opens(i));
        if (targets[i]) TF_TRY(archive.extract(*ws.storage, i, *targets[i], batch));
    }
    TF_TRY(batch.finish());
    return record;
}

// The project's record, which makes it a project in the list.
Status write_project_record(const Workspace& ws, ImportArchive& archive, std::optional<std::size_t> record,
                            std::string_view project_id) {
    if (!record) return {};
    TF_TRY_ASSIGN(Path file, paths::part_path(ws.root, project_id, paths::kProjectRecord));
    return archive.extract(*ws.storage, *record, file);
}

// The part of an entry name between its first and second "/" (or its end).
std::string_view second_part(std::string_view name) {
    std::size_t start = name.find('/');
    if (start == std::string_view::npos) return {};
    std::size_t end = name.find('/', start + 1);
    return name.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
}

// The pattern folder's own record: patterns/<id>/meta.json exactly.
bool is_pattern_record(std::string_view name, std::string_view id) {
    return name.size() == 9 + id.size() + 10 && name.ends_with("/meta.json");
}

// Whether any part of the name below patterns/<id>/ begins with "_": the
// page cache, and anything else of the folder's own that exports leave
// home; an archive must never plant pages that the viewer would show.
bool is_folder_own(std::string_view name, std::string_view id) {
    std::string_view rest = name.substr(std::min(name.size(), 9 + id.size() + 1));
    for (std::size_t at = 0; at < rest.size();) {
        if (rest[at] == '_') return true;
        const std::size_t slash = rest.find('/', at);
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return false;
}

// Every pattern folder of the archive that the workspace lacks. One whose
// meta.json reads is there and keeps its files as they are; one without
// (what an import cut short leaves) is written whole, its record last.
Status extract_patterns(const Workspace& ws, ImportArchive& archive) {
    const Path patterns = paths::patterns_dir(ws.root);
    // Fixed before anything is written, so that every entry of an incoming
    // pattern is written, although the first one makes its folder.
    std::set<std::string, std::less<>> present;
    for (const zip::Entry& e : archive.entries()) {
        std::string_view name = e.name;
        if (!name.starts_with("patterns/")) continue;
        std::string_view id = second_part(name);
        if (id.empty() || present.contains(id)) continue;
        auto record = paths::archive_entry_target(patterns, std::string(id) + "/meta.json");
        if (record && rec::load<PatternMeta>(*ws.storage, *record, rec::IfMissing::Fail)) present.emplace(id);
    }
    // The pattern file that an incoming pattern's meta.json names travels
    // whatever its name: one sent without a name was stored as ".pdf".
    std::map<std::string, std::optional<std::string>, std::less<>> own_files;
    auto is_own_file = [&](std::string_view name, std::string_view id) {
        auto known = own_files.find(id);
        if (known == own_files.end()) {
            std::optional<std::string> file;
            if (auto index = archive.find("patterns/" + std::string(id) + "/meta.json"))
                if (auto bytes = archive.read_record(*index))
                    if (auto meta = rec::from_text<PatternMeta>(as_text(*bytes))) file = std::move(meta->filename);
            known = own_files.emplace(std::string(id), std::move(file)).first;
        }
        return known->second && name == "patterns/" + std::string(id) + "/" + *known->second;
    };
    // Which entry lands where, learnt first: of one name the later copy.
    auto incoming = [&](std::size_t i) -> std::optional<std::pair<std::string_view, Path>> {
        std::string_view name = archive.entries()[i].name;
        if (!name.starts_with("patterns/")) return std::nullopt;
        std::string_view id = second_part(name);
        if (id.empty() || present.contains(id) || is_folder_own(name, id) || names_a_temporary(name))
            return std::nullopt;
        if (names_kept_by_others(name) && !is_own_file(name, id)) return std::nullopt;
        auto target = paths::archive_entry_target(ws.root, name);
        if (!target) return std::nullopt;
        return std::pair{id, std::move(*target)};
    };
    Planned files, records;
    for (std::size_t i = 0; i < archive.entries().size(); ++i) {
        auto in = incoming(i);
        std::string_view name = archive.entries()[i].name;
        if (!in || name.ends_with('/')) continue;
        if (is_pattern_record(name, in->first)) records.emplace_back(i, std::move(in->second));
        else files.emplace_back(i, std::move(in->second));
    }
    const auto file_targets = landing_targets(archive.entries().size(), std::move(files));
    AtomicBatch file_batch(archive.batch_order());
    for (std::size_t i = 0; i < file_targets.size(); ++i) {
        TF_TRY(archive.check_opens(i));
        if (archive.entries()[i].name.ends_with('/')) {
            if (auto in = incoming(i)) TF_TRY(archive.make_folder(in->second));
        } else if (file_targets[i]) {
            TF_TRY(archive.extract(*ws.storage, i, *file_targets[i], file_batch));
        }
    }
    TF_TRY(file_batch.finish());
    AtomicBatch record_batch(archive.batch_order());
    for (const auto& [index, target] : last_of_each_target(std::move(records)))
        TF_TRY(archive.extract(*ws.storage, index, target, record_batch));
    return record_batch.finish();
}

Result<ImportResult> import_single_project_archive(const Workspace& ws, ImportArchive& archive,
                                                   const std::vector<std::string>& overwrite_ids,
                                                   std::string path_text) {
    TF_TRY_ASSIGN(Project incoming, read_archive_project(archive, paths::kProjectRecord.name));
    TF_TRY_ASSIGN(std::optional<ImportConflict> conflict, conflict_of(ws, incoming, overwrite_ids));
    ImportResult result;
    result.file_path = std::move(path_text);
    if (conflict) {
        result.conflicts.push_back(std::move(*conflict));
        return result;
    }
    // The record after the patterns too: a project listed is whole with the
    // patterns it came with, and a retry that met it listed would only
    // answer a conflict.
    TF_TRY_ASSIGN(std::optional<std::size_t> record, extract_project_files(ws, archive, "", incoming.id));
    TF_TRY(extract_patterns(ws, archive));
    TF_TRY(write_project_record(ws, archive, record, incoming.id));
    result.imported.push_back(std::move(incoming.id));
    return result;
}

// The record's entry in a project's folder of an archive: <key>/project.json.
std::string record_entry(std::string_view key) { return std::string(key) + "/" + std::string(paths::kProjectRecord.name); }

// projects/<folder> of every projects/<folder>/.../project.json, once each,
// in the archive's order.
std::vector<std::string> archive_project_folders(const ImportArchive& archive) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const zip::Entry& e : archive.entries()) {
        std::string_view name = e.name;
        if (!name.starts_with("projects/") || !name.ends_with(record_entry(""))) continue;
        std::string key = "projects/" + std::string(second_part(name));
        if (seen.insert(key).second) keys.push_back(std::move(key));
    }
    return keys;
}

Result<ImportResult> import_multi_project_archive(const Workspace& ws, ImportArchive& archive,
                                                  const std::vector<std::string>& overwrite_ids,
                                                  std::string path_text) {
    ImportResult result;
    result.file_path = std::move(path_text);
    for (const std::string& key : archive_project_folders(archive)) {
        TF_TRY_ASSIGN(Project incoming, read_archive_project(archive, record_entry(key)));
        TF_TRY_ASSIGN(std::optional<ImportConflict> conflict, conflict_of(ws, incoming, overwrite_ids));
        if (conflict) {
            result.conflicts.push_back(std::move(*conflict));
            continue;
        }
        TF_TRY_ASSIGN(std::optional<std::size_t> record, extract_project_files(ws, archive, key, incoming.id));
        TF_TRY(write_project_record(ws, archive, record, incoming.id));
        result.imported.push_back(std::move(incoming.id));
    }
    // Also when every project was a conflict: patterns never conflict, and a
    // retry of an import cut short finishes them here.
    TF_TRY(extract_patterns(ws, archive));
    return result;
}

// ---- the stash ----

// <yarnId>.json at any depth, but not the containers file at the root.
bool is_yarn_file_entry(std::string_view name) { return name.ends_with(".json") && name != "containers.json"; }

// A yarn-file entry's yarn id; for any other entry, its name up to the first "/".
std::string_view entry_key(std::string_view name) {
    if (is_yarn_file_entry(name)) return name.substr(0, name.size() - 5);
    return name.substr(0, name.find('/'));
}

// An entry of a stash archive that is neither counted nor written: one
// whose name could lead outside the stash folder, of the temporary form, of
// what others keep there, or the containers file's name in another case,
// which on a file system that ignores case would replace the merged file.
bool passed_over_in_stash(std::string_view name) {
    return !zip::is_safe_entry_name(name) || names_a_temporary(name) || names_kept_by_others(name) ||
           (name != "containers.json" && paths::same_name_any_case(name, "containers.json"));
}

// Merges the archive's containers into the workspace's file by id; counts
// into the summary. Nothing is written when nothing is added.
Status merge_containers(const Workspace& ws, const Clock& clock, ImportArchive& archive, std::size_t index,
                        StashImportSummary& summary) {
    TF_TRY(archive.check_opens(index));
    TF_TRY_ASSIGN(Bytes bytes, archive.read_record(index));
    TF_TRY_ASSIGN(ContainerFile incoming, rec::from_text<ContainerFile>(as_text(bytes)));
    const Path file = paths::containers_path(ws.root);
    TF_TRY_ASSIGN(ContainerFile local, rec::load<ContainerFile>(*ws.storage, file, rec::IfMissing::Default));
    std::unordered_set<std::string> local_ids;
    for (const StashContainer& c : local.containers) local_ids.insert(c.id);
    for (StashContainer& c : incoming.containers) {
        if (local_ids.contains(c.id)) {
            ++summary.skipped_containers;
        } else {
            local.containers.push_back(std::move(c));
            ++summary.added_containers;
        }
    }
    if (summary.added_containers == 0) return {};
    local.updated_at = now_rfc3339(clock);
    TF_TRY(archive.make_folder(paths::stash_dir(ws.root)));
    return rec::store(*ws.storage, file, local);
}

}  // namespace

Result<std::optional<ImportResult>> import_project(CommandContext& ctx, std::optional<std::string> file_path,
                                                   std::optional<Bytes> file_bytes,
                                                   const std::vector<std::string>& overwrite_ids) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(std::optional<ArchiveSource> source,
                  archive_source(ctx, *ws.storage, std::move(file_path), std::move(file_bytes), true));
    if (!source) return std::optional<ImportResult>{};
    TF_TRY_ASSIGN(ImportArchive archive, ImportArchive::open(*source, ws));
    // Case matters, and only the root counts: Project.json or x/project.json
    // make no archive of one project.
    TF_TRY_ASSIGN(ImportResult result,
                  archive.find(paths::kProjectRecord.name)
                      ? import_single_project_archive(ws, archive, overwrite_ids, std::move(source->path_text))
                      : import_multi_project_archive(ws, archive, overwrite_ids, std::move(source->path_text)));
    archive.succeeded();
    return result;
}

Result<std::optional<StashImportSummary>> import_stash(CommandContext& ctx, std::optional<std::string> file_path,
                                                       std::optional<Bytes> file_bytes) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(std::optional<ArchiveSource> source,
                  archive_source(ctx, *ws.storage, std::move(file_path), std::move(file_bytes), false));
    if (!source) return std::optional<StashImportSummary>{};
    TF_TRY_ASSIGN(ImportArchive archive, ImportArchive::open(*source, ws));
    const Path stash = paths::stash_dir(ws.root);
    const auto& entries = archive.entries();

    // Learnt before anything is written. A key whose yarn file the workspace
    // holds keeps everything under it as it is: the file and the photo
    // folder, whether or not the archive carries that yarn's file, so an
    // archive holding only <id>/photo.jpg never replaces an existing yarn's
    // photo. Entries that are passed over count for nothing.
    std::unordered_set<std::string> kept_keys;
    std::unordered_set<std::string> existing_yarn_ids;
    std::vector<std::string_view> archive_yarn_ids;
    for (const zip::Entry& e : entries) {
        std::string_view name = e.name;
        if (passed_over_in_stash(name)) continue;
        std::string key(entry_key(name));
        bool kept = kept_keys.contains(key);
        if (!kept) {
            auto yarn_file = paths::archive_entry_target(stash, key + ".json");
            if (yarn_file) {
                TF_TRY_ASSIGN(kept, ws.storage->exists(*yarn_file));
            }
            if (kept) kept_keys.insert(key);
        }
        if (!is_yarn_file_entry(name)) continue;
        archive_yarn_ids.push_back(entry_key(name));
        if (kept) existing_yarn_ids.insert(key);
    }
    StashImportSummary summary;
    summary.skipped_yarns = existing_yarn_ids.size();
    summary.added_yarns = static_cast<std::uint64_t>(
        std::count_if(archive_yarn_ids.begin(), archive_yarn_ids.end(),
                      [&](std::string_view id) { return !existing_yarn_ids.contains(std::string(id)); }));

    if (auto containers = archive.find("containers.json"))
        TF_TRY(merge_containers(ws, ctx.clock, archive, *containers, summary));

    // A yarn's record after its photo: a yarn is listed only once its
    // photo is in place, and one whose record did not come is written again
    // whole by the next import.
    Planned files, yarn_files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string_view name = entries[i].name;
        if (name == "containers.json" || name.ends_with('/') || passed_over_in_stash(name)) continue;
        if (kept_keys.contains(std::string(entry_key(name)))) continue;
        auto target = paths::archive_entry_target(stash, name);
        if (!target) continue;
        if (is_yarn_file_entry(name)) yarn_files.emplace_back(i, std::move(*target));
        else files.emplace_back(i, std::move(*target));
    }
    const auto file_targets = landing_targets(entries.size(), std::move(files));
    AtomicBatch file_batch(archive.batch_order());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TF_TRY(archive.check_opens(i));
        if (file_targets[i]) TF_TRY(archive.extract(*ws.storage, i, *file_targets[i], file_batch));
    }
    TF_TRY(file_batch.finish());
    AtomicBatch records(archive.batch_order());
    for (const auto& [index, target] : last_of_each_target(std::move(yarn_files)))
        TF_TRY(archive.extract(*ws.storage, index, target, records));
    TF_TRY(records.finish());
    archive.succeeded();
    return summary;
}

}  // namespace tf
