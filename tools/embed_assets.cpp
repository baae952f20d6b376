// embed_assets: turns files into C++ sources that are compiled into the
// program, so nothing has to be read from disk at run time.
//
//   embed_assets table DIR OUT.cpp
//       every file below DIR, each Brotli-compressed as one complete stream,
//       as the sorted table `tf::host::generated::web_assets` keyed by
//       "/relative/path" (forward slashes); prints each file's size and its
//       compressed size, marking the page's entry script
//   embed_assets blob SYMBOL FILE OUT.cpp
//       one file's bytes unchanged as `tf::host::generated::SYMBOL`
//
// The output is written only when it changes, so an unchanged web build
// does not make the program relink.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string brotli(const std::string& data) {
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
    size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

// Bytes as a string literal: the compiler reads these far faster than an
// initializer list of numbers. Octal escapes have at most three digits, so a
// following digit can never be swallowed by the escape.
void write_literal(std::ostream& out, const std::string& bytes) {
    out << '"';
    int column = 0;
    for (unsigned char c : bytes) {
        if (column > 100) {
            out << "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?' && !(c >= '0' && c <= '7')) {
            out << static_cast<char>(c);
            ++column;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out << buf;
            column += 4;
        }
    }
    out << '"';
}

std::string key_literal(const std::string& key) {
    std::ostringstream s;
    write_literal(s, key);
    return s.str();
}

void write_if_changed(const fs::path& out, const std::string& text) {
    std::error_code ec;
    if (fs::exists(out, ec) && read_file(out) == text) return;
    fs::create_directories(out.parent_path());
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o << text;
    if (!o) throw std::runtime_error("cannot write " + out.string());
}

// Thousands separated, as the sizes are read against budgets in bytes.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

// The page's module script: what the web view loads before anything shows.
std::string entry_script(const std::string& page) {
    const std::string marker = "<script type=\"module\"";
    auto at = page.find(marker);
    if (at == std::string::npos) return {};
    auto src = page.find("src=\"", at);
    auto end = src == std::string::npos ? src : page.find('"', src + 5);
    return end == std::string::npos ? std::string() : page.substr(src + 5, end - src - 5);
}

void print_sizes(const std::vector<std::pair<std::string, fs::path>>& files, const std::vector<std::size_t>& packed,
                 const std::string& entry) {
    std::size_t plain_total = 0, packed_total = 0, width = 0;
    for (const auto& f : files) width = std::max(width, f.first.size());
    std::printf("embedded web interface (bytes, and Brotli-compressed in the program):\n");
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::size_t plain = fs::file_size(files[k].second);
        plain_total += plain;
        packed_total += packed[k];
        std::printf("  %-*s %11s %11s%s\n", static_cast<int>(width), files[k].first.c_str(), grouped(plain).c_str(),
                    grouped(packed[k]).c_str(), files[k].first == entry ? "  entry script" : "");
    }
    std::printf("  %-*s %11s %11s\n", static_cast<int>(width), "all", grouped(plain_total).c_str(),
                grouped(packed_total).c_str());
}

std::string make_table(const fs::path& dir) {
    if (!fs::is_directory(dir)) throw std::runtime_error(dir.string() + " is not a directory");
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        files.emplace_back("/" + fs::relative(entry.path(), dir).generic_string(), entry.path());
    }
    // Sorted bytewise, so the program can find a key by binary search.
    std::sort(files.begin(), files.end());
    if (std::none_of(files.begin(), files.end(), [](auto& f) { return f.first == "/index.html"; }))
        throw std::runtime_error(dir.string() + " holds no index.html");

    std::ostringstream out;
    out << "// Generated by embed_assets from the built web interface. Do not edit.\n"
           "#include \"asset_table.hpp\"\n\n"
           "namespace tf::host::generated {\nnamespace {\n";
    std::vector<std::size_t> packed_sizes;
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::string packed = brotli(read_file(files[k].second));
        packed_sizes.push_back(packed.size());
        out << "constexpr unsigned char a" << k << "[] =\n    ";
        write_literal(out, packed);
        out << ";\n";
        out << "constexpr std::size_t n" << k << " = " << packed.size() << ";\n";
    }
    print_sizes(files, packed_sizes, entry_script(read_file(dir / "index.html")));
    out << "}  // namespace\n\nconst EmbeddedAsset web_assets[] = {\n";
    for (std::size_t k = 0; k < files.size(); ++k)
        out << "    {" << key_literal(files[k].first) << ", {a" << k << ", n" << k << "}},\n";
    out << "};\nconst std::size_t web_asset_count = " << files.size() << ";\n\n}  // namespace tf::host::generated\n";
    return out.str();
}

std::string make_blob(const std::string& symbol, const fs::path& file) {
    std::string bytes = read_file(file);
    std::ostringstream out;
    out << "// Generated by embed_assets from " << file.filename().string() << ". Do not edit.\n"
           "#include <cstddef>\n#include <span>\n\n"
           "namespace tf::host::generated {\nnamespace {\nconstexpr unsigned char bytes[] =\n    ";
    write_literal(out, bytes);
    out << ";\n}  // namespace\n\nextern const std::span<const unsigned char> " << symbol << ";\n"
        << "const std::span<const unsigned char> " << symbol << "{bytes, " << bytes.size() << "};\n\n"
        << "}  // namespace tf::host::generated\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> a(argv + 1, argv + argc);
        if (a.size() == 3 && a[0] == "table") {
            write_if_changed(a[2], make_table(a[1]));
        } else if (a.size() == 4 && a[0] == "blob") {
            write_if_changed(a[3], make_blob(a[1], a[2]));
        } else {
            std::fprintf(stderr,
                         "usage: embed_assets table DIR OUT.cpp\n"
                         "       embed_assets blob SYMBOL FILE OUT.cpp\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "embed_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
