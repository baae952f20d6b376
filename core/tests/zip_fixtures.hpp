#pragma once
// Zip archives for the container's tests: made by real tools (Python's
// zipfile, 7z, Info-ZIP zip) where they can write the case, and by a small
// builder of our own for what no tool writes (Zstandard entries, names that
// hold a NUL, declared sizes that lie).
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "storage.hpp"
#include "support.hpp"

namespace tf::test {

struct Ran {
    int status;
    std::string out;
};

// Runs a shell command in `dir`, standard error folded into the output.
inline Ran run_in(const std::filesystem::path& dir, const std::string& cmd) {
    std::string full = "cd '" + dir.string() + "' && " + cmd + " 2>&1";
    Ran r{-1, {}};
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline std::uint32_t crc_of(const std::string& s) {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

// Text, then 48 KiB of noise twice over: the second copy lies beyond the
// 32 KiB window of plain Deflate, so a Deflate64 encoder reaches back with
// the distance codes only Deflate64 has.
inline std::string sample_content() {
    std::string s;
    for (int row = 1; row <= 40; ++row)
        s += "Row " + std::to_string(row) + ": k2, p2 to the marker, slip marker, knit to end.\n";
    std::mt19937 rng(19);
    std::string noise(48 * 1024, '\0');
    for (auto& c : noise) c = static_cast<char>(rng() & 0xff);
    return s + noise + noise;
}

struct RawEntry {
    std::string name;
    std::uint16_t method = 0;
    std::string data;  // as stored: already compressed
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string extra;  // central-directory extra field
};

inline void le16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
inline void le32(std::string& out, std::uint32_t v) {
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

inline std::string build_zip(const std::vector<RawEntry>& entries) {
    std::string out, cd;
    for (const auto& e : entries) {
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        le32(out, 0x04034b50);
        le16(out, 20), le16(out, 0), le16(out, e.method), le16(out, 0), le16(out, 0x21);
        le32(out, e.crc), le32(out, static_cast<std::uint32_t>(e.data.size())),
            le32(out, static_cast<std::uint32_t>(e.size));
        le16(out, static_cast<std::uint32_t>(e.name.size())), le16(out, 0);
        out += e.name + e.data;

        le32(cd, 0x02014b50);
        le16(cd, 0x031e), le16(cd, 20), le16(cd, 0), le16(cd, e.method), le16(cd, 0), le16(cd, 0x21);
        le32(cd, e.crc), le32(cd, static_cast<std::uint32_t>(e.data.size())),
            le32(cd, static_cast<std::uint32_t>(e.size));
        le16(cd, static_cast<std::uint32_t>(e.name.size())), le16(cd, static_cast<std::uint32_t>(e.extra.size()));
        le16(cd, 0), le16(cd, 0), le16(cd, 0), le32(cd, 0100644u << 16), le32(cd, offset);
        cd += e.name + e.extra;
    }
    std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
    out += cd;
    le32(out, 0x06054b50);
    le16(out, 0), le16(out, 0), le16(out, static_cast<std::uint32_t>(entries.size())),
        le16(out, static_cast<std::uint32_t>(entries.size()));
    le32(out, static_cast<std::uint32_t>(cd.size())), le32(out, cd_offset), le16(out, 0);
    return out;
}

inline RawEntry stored_entry(std::string name, const std::string& content) {
    return {std::move(name), 0, content, crc_of(content), content.size(), {}};
}

// Central-directory fields of an archive's first entry, by their offset in
// the record.
enum CentralField : std::size_t { kCrc = 16, kCompressedSize = 20, kSize = 24 };
inline void set_central_field(std::string& zip, CentralField field, std::uint32_t value) {
    std::size_t at = zip.find(std::string("PK\1\2", 4));
    std::string v;
    le32(v, value);
    zip.replace(at + field, 4, v);
}

}  // namespace tf::test
