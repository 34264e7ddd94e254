/*
 * Shared helpers for the office tests, built from plain POSIX calls and byte-level writers. Call
 * and GetObject reach an object's Invoke, handing it the arguments last first. WriteTinyPng builds
 * a PNG from the anonymous-namespace CRC, big-endian and chunk helpers, and WriteTinyJpeg writes a
 * fixed JPEG; both end in Write. InspectDocx runs the python3 inspector through RunAndRead and
 * parses the tab-separated lines it prints into DocxFacts. ChildProcesses reads /proc on each
 * call, and none of the helpers keep state between calls.
 */
#include "OfficeTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace officetest {

// Reverses the arguments before Invoke, because the dispatch seam expects the last parameter
// first: {unit, count, extend} reaches Invoke as {extend, count, unit}. A null object gives E_FAIL
// and no call is made.
HRESULT Call(const DispatchPtr& object, const std::string& name, DispatchKind kind,
             std::initializer_list<Variant> args, Variant* result)
{
    if (!object)
        return E_FAIL;
    // An initializer_list's elements are const, so they are copied into a vector that can be
    // reversed.
    std::vector<Variant> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    return object->Invoke(name, kind, reversed, result);
}

// A failed property get gives nullptr; otherwise the result is whatever AsObject yields from the
// returned variant.
DispatchPtr GetObject(const DispatchPtr& object, const std::string& name)
{
    Variant v;
    if (Failed(Call(object, name, DISPATCH_PROPERTYGET, {}, &v)))
        return nullptr;
    return v.AsObject();
}

namespace {

// Bit-at-a-time CRC-32 in its reflected form, as PNG chunk checksums use it, over bytes[from,
// size). The register starts at all ones and is inverted at the end, so an empty range gives 0.
std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes, std::size_t from)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        // (0u - (crc & 1u)) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores lengths, sizes and checksums: 0x01020304 appends 01
// 02 03 04.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Each chunk is a 4-byte data length, a 4-byte type, the data, and then a CRC.
void PngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // start is taken after the length field, so the CRC covers the type and the data but not the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::vector<std::uint8_t> covered(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    PutBig32(out, Crc32(covered, 0));
}

// Binary mode writes the bytes unchanged. The temporary stream is flushed and closed at the end of
// the statement.
void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// argv must not be empty, and argv[0] must be a full path, because posix_spawn does not search
// PATH. Output is appended to and never cleared.
bool RunAndRead(const std::vector<std::string>& argv, std::string& output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. The child also closes the read end
    // so that it holds no reader of its own.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // args points into the strings of argv, which outlive the spawn. environ passes this process's
    // environment on to the child.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end; otherwise the read loop below would never see end of
    // file, since this process would still hold a writer.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    std::array<char, 4096> buffer{};
    // Reads until end of file (0) or an error (-1). What was read is kept even when the program
    // then fails.
    for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) > 0;)
        output.append(buffer.data(), static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting reaps the child, so it does not linger as a zombie that ChildProcesses would report.
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts as success; death by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each row is a filter byte 0 followed by width RGB triples, so the raw data is height × (1 + 3 ×
// width) bytes: 3x2 gives 2 × 10 = 20. One stored block carries a 16-bit length, so this total
// must stay at or below 65535.
void WriteTinyPng(const std::filesystem::path& file, int width, int height)
{
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            // Red and green wrap modulo 256 (x = 4 gives 320, stored as 64), while blue stays
            // fixed.
            raw.push_back(static_cast<std::uint8_t>(80 * x));
            raw.push_back(static_cast<std::uint8_t>(120 * y));
            raw.push_back(200);
        }
    }
    // zlib stream with one stored deflate block
    std::vector<std::uint8_t> z{0x78, 0x01, 0x01};
    const auto len = static_cast<std::uint16_t>(raw.size());
    // LEN is written low byte first, then its ones' complement NLEN; deflate stores these
    // little-endian, unlike the big-endian PNG fields.
    z.push_back(static_cast<std::uint8_t>(len));
    z.push_back(static_cast<std::uint8_t>(len >> 8));
    z.push_back(static_cast<std::uint8_t>(~len));
    z.push_back(static_cast<std::uint8_t>(~len >> 8));
    z.insert(z.end(), raw.begin(), raw.end());
    // Adler-32 of the uncompressed bytes: a starts at 1 and b at 0, both kept modulo 65521. It is
    // appended big-endian with b in the high half, as the zlib trailer requires.
    std::uint32_t a = 1, b = 0;
    for (auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);

    // The fixed PNG signature must come before the first chunk.
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    // IHDR must come first and IEND last; the IDAT chunk carries the whole zlib stream.
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    Write(file, png);
}

// The output never depends on anything but the file name: the same fixed bytes are written every
// time.
void WriteTinyJpeg(const std::filesystem::path& file)
{
    // One 8x8 grey block with only its DC coefficient: every quantiser 1,
    // Huffman tables of one code each (DC category 8, AC end-of-block).
    std::vector<std::uint8_t> j{0xFF, 0xD8};
    j.insert(j.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    j.insert(j.end(), 64, 1);
    j.insert(j.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    // Appends one Huffman table segment holding a single code; only the class byte and the symbol
    // differ between the two calls below.
    auto huffman = [&j](std::uint8_t tableClass, std::uint8_t symbol) {
        j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        j.insert(j.end(), 15, 0);
        j.push_back(symbol);
    };
    huffman(0x00, 0x08);
    huffman(0x10, 0x00);
    j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    // DC: code 0, value 128 (8 bits 10000000); AC: code 0 (end of block);
    // padded with ones.
    j.insert(j.end(), {0x40, 0x3F});
    j.insert(j.end(), {0xFF, 0xD9});
    Write(file, j);
}

// Keeps the numeric /proc entries whose parent id equals getpid(), and returns an empty list if
// /proc cannot be opened. Zombies still have a stat line, so unreaped children are counted too.
std::vector<pid_t> ChildProcesses()
{
    std::vector<pid_t> children;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (auto entry = readdir(proc)) {
        // Non-numeric entries such as "self" parse to 0 and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name sits in parentheses and may itself hold spaces or ')', so the last ')'
        // marks its end; the state letter and then the parent id follow it. A process that ended
        // in between yields an empty line and is skipped here.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// ok reflects only the inspector's exit status; the lines it printed are parsed either way.
DocxFacts InspectDocx(const std::filesystem::path& file)
{
    DocxFacts facts;
    std::string output;
    facts.ok = RunAndRead({"/usr/bin/python3", QUORVEL_INSPECT_DOCX, file.string()}, output);
    std::istringstream lines(output);
    std::string line;
    // getline drops a trailing empty field, so one is added back: "a\t" gives {"a", ""}, and an
    // empty string gives no parts.
    auto split = [](const std::string& s, char sep) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(s);
        while (std::getline(in, part, sep))
            parts.push_back(part);
        if (!s.empty() && s.back() == sep)
            parts.emplace_back();
        return parts;
    };
    while (std::getline(lines, line)) {
        auto f = split(line, '\t');
        if (f.empty())
            continue;
        // P gives one paragraph, with missing text counted as empty. T gives a table index, a
        // field that is ignored, and cells joined by 0x1f, one row per line. PIC and MEDIA give
        // counts, EXTENT gives a width and height, and RUN gives a font and a half-point size.
        // Unknown tags and lines that are too short are skipped.
        if (f[0] == "P")
            facts.paragraphs.push_back(f.size() > 1 ? f[1] : "");
        else if (f[0] == "T" && f.size() >= 3) {
            const auto t = static_cast<std::size_t>(std::stoi(f[1]));
            // Tables grow to hold index t, so a row of table 2 arriving first leaves tables 0 and
            // 1 empty. stoi throws on a non-numeric index.
            facts.tables.resize(std::max(facts.tables.size(), t + 1));
            facts.tables[t].push_back(split(f.size() > 3 ? f[3] : "", '\x1f'));
        } else if (f[0] == "PIC" && f.size() > 1)
            facts.inlinePictures = std::stoi(f[1]);
        else if (f[0] == "EXTENT" && f.size() > 2)
            facts.extents.emplace_back(std::stol(f[1]), std::stol(f[2]));
        else if (f[0] == "MEDIA" && f.size() > 1)
            facts.mediaParts = std::stoi(f[1]);
        else if (f[0] == "RUN" && f.size() > 2)
            facts.runs.emplace_back(f[1], f[2]);
    }
    return facts;
}

}  // namespace officetest
