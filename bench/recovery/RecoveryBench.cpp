// The recovery benchmark: damages every corpus document of one kind in
// several reproducible ways, repairs each with the whole job (the office
// standing in for Word), and prints per kind of damage how many results the
// office opens and how many of the intact original's words they hold, next
// to what the office alone (loading the damaged file itself) gives and, for
// .doc, antiword and catdoc, for .docx, `zip -FF` followed by the office. For .doc it
// also prints how much of the original's tables and pictures came back: the
// cells whose text matches a cell of the result, over the original's cells
// with text, and the pictures byte-identical to one of the result, over the
// original's pictures (both as the office saves the files as .docx); these
// count for the text strategies, which rebuild tables and pictures
// themselves.
//
//   recovery_bench [--docx] CORPUS_DIR WORK_DIR [MAX_BYTES]
#include "CompoundDamage.h"
#include "OfficeTables.h"
#include "QuietPage.h"
#include "OfficeText.h"
#include "WordRecall.h"
#include "docxengine/InflateSalvage.h"
#include "docxengine/MinimalDocument.h"
#include "docxengine/XmlRepair.h"
#include "docengine/WordHeaderInfo.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/RepairWorker.h"
#include "job/WorkFiles.h"
#include "word/Dispatch.h"
#include "word/office/OfficeWordClass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace docrecoverytest;
namespace fs = std::filesystem;

Bytes ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& file)
{
    const Bytes bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

struct Damage {
    const char* name;
    std::function<bool(Bytes&)> apply;
};

// The package damages, as disks, downloads and mail leave packages: the
// tail cut off (at 95, 75 and 50 %, and in the middle of the main part's
// data), the central directory lost, three 4 KiB blocks zeroed (a failing
// disk), 32 bytes flipped (seeded), foreign bytes in front (a carved file,
// a mail header); and an intact control.
bool Intact(Bytes&) { return true; }

bool CutAt(Bytes& file, std::size_t percent)
{
    file.resize(file.size() * percent / 100);
    return !file.empty();
}

// The main part's data start and compressed size, read from the intact
// package's central directory; false when there is none.
bool MainPartData(const Bytes& file, std::size_t& dataStart, std::size_t& compressed)
{
    const std::string name = "word/document.xml";
    for (std::size_t at = 0; at + 46 + name.size() <= file.size(); ++at) {
        if (file[at] != 'P' || file[at + 1] != 'K' || file[at + 2] != 1 || file[at + 3] != 2)
            continue;
        auto u16 = [&](std::size_t i) { return static_cast<std::size_t>(file[i] | (file[i + 1] << 8)); };
        auto u32 = [&](std::size_t i) { return u16(i) | (u16(i + 2) << 16); };
        if (u16(at + 28) != name.size() || std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 46),
                                                       file.begin() + static_cast<std::ptrdiff_t>(at + 46 + name.size())) != name)
            continue;
        const std::size_t header = u32(at + 42);
        if (header + 30 > file.size())
            return false;
        dataStart = header + 30 + u16(header + 26) + u16(header + 28);
        compressed = u32(at + 20);
        return dataStart + compressed <= file.size();
    }
    return false;
}

// The text of the main part's paragraphs in the half of its deflated data
// that a cut in the main part leaves: the most a repair can give back of
// that part.
std::string TextBeforeMainPartCut(const fs::path& package)
{
    const Bytes file = ReadBytes(package);
    std::size_t start = 0, compressed = 0;
    if (!MainPartData(file, start, compressed))
        return {};
    const auto prefix = docx::SalvageDeflated(std::span<const std::uint8_t>(file.data() + start, compressed / 2), 64 << 20);
    const auto repaired = docx::RepairXml(prefix.bytes);
    std::string text;
    if (repaired)
        for (const auto& paragraph : docx::ParagraphTexts(*repaired))
            text += paragraph + "\n";
    return text;
}

bool CutInMainPart(Bytes& file)
{
    std::size_t start = 0, compressed = 0;
    if (!MainPartData(file, start, compressed) || compressed < 64)
        return false;
    file.resize(start + compressed / 2);
    return true;
}

// The package's own directory, where its end record places it: the first
// "PK 01 02" in the file may belong to a package stored inside this one.
bool DropDirectory(Bytes& file)
{
    if (file.size() < 22)
        return false;
    for (std::size_t at = file.size() - 22;; --at) {
        if (file[at] == 'P' && file[at + 1] == 'K' && file[at + 2] == 5 && file[at + 3] == 6) {
            const std::size_t directory = static_cast<std::size_t>(file[at + 16] | (file[at + 17] << 8) |
                                                                   (file[at + 18] << 16)) |
                                          (static_cast<std::size_t>(file[at + 19]) << 24);
            if (directory == 0 || directory >= file.size())
                return false;
            file.resize(directory);
            return true;
        }
        if (at == 0)
            return false;
    }
}

bool ZeroBlocks(Bytes& file)
{
    if (file.size() < 16 * 4096)
        return false;
    // Three whole 4 KiB blocks, as a failing medium returns them, at a
    // quarter, half and three quarters of the file.
    for (std::size_t k = 1; k <= 3; ++k) {
        const std::size_t at = file.size() * k / 4 / 4096 * 4096;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 4096, 0);
    }
    return true;
}

bool FlipBytes(Bytes& file)
{
    std::uint32_t state = 1215;
    for (int i = 0; i < 32 && !file.empty(); ++i) {
        state = state * 1664525u + 1013904223u;
        file[state % file.size()] ^= 0x5A;
    }
    return !file.empty();
}

bool ForeignBytesInFront(Bytes& file)
{
    const std::string header =
        "From: sender@example.org\r\nSubject: report\r\nContent-Type: application/octet-stream\r\n\r\n";
    Bytes front;
    while (front.size() < 4096)
        front.insert(front.end(), header.begin(), header.end());
    file.insert(file.begin(), front.begin(), front.end());
    return true;
}

bool Truncate90(Bytes& file)
{
    file.resize(file.size() * 9 / 10);
    return !file.empty();
}

bool Truncate70(Bytes& file)
{
    file.resize(file.size() * 7 / 10);
    return !file.empty();
}

// A dozen bytes flipped behind the first eight sectors (header, FIB and the
// start of the text stay as they were).
bool FlipBytesAfterFirstSectors(Bytes& file)
{
    constexpr std::size_t kSpared = 8 * 512;
    if (file.size() <= kSpared)
        return false;
    std::uint32_t state = 1215;
    for (int i = 0; i < 12; ++i) {
        state = state * 1664525u + 1013904223u;
        file[kSpared + state % (file.size() - kSpared)] ^= 0x5A;
    }
    return true;
}

struct Kind {
    std::string name;  // "doc" or "docx": the manifest's kind and the extension
    std::vector<Damage> damages;
    const char* third;  // the third column's name
};

struct Row {
    std::string doc;
    std::string damage;
    std::string stem;  // <doc>.<damage>
    bool repaired = false;
    double seconds = 0;
};

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool docx = argc > 1 && std::string(argv[1]) == "--docx";
    if (docx) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: recovery_bench [--docx] CORPUS_DIR WORK_DIR [MAX_BYTES]\n");
        return 2;
    }
    const Kind kind = docx ? Kind{"docx",
                                  {{"intact", Intact},
                                   {"cut-95", [](Bytes& f) { return CutAt(f, 95); }},
                                   {"cut-75", [](Bytes& f) { return CutAt(f, 75); }},
                                   {"cut-50", [](Bytes& f) { return CutAt(f, 50); }},
                                   {"cut-in-main-part", CutInMainPart},
                                   {"directory-removed", DropDirectory},
                                   {"blocks-zeroed", ZeroBlocks},
                                   {"bytes-flipped", FlipBytes},
                                   {"bytes-in-front", ForeignBytesInFront}},
                                  "zip -FF + office"}
                           : Kind{"doc",
                                  {{"intact", Intact},
                                   {"header-destroyed", DestroyHeader},
                                   {"fat-zeroed", WipeFat},
                                   {"directory-zeroed", WipeDirectory},
                                   {"table-destroyed", DestroyTableStream},
                                   {"cut-90", Truncate90},
                                   {"cut-70", Truncate70},
                                   {"blocks-zeroed", ZeroBlocksInWordDocument},
                                   {"flipped-after", FlipBytesAfterFirstSectors}},
                                  "antiword"};
    const fs::path corpus = argv[1];
    const fs::path work = fs::absolute(argv[2]);
    const std::uint64_t maxBytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000000;
    for (const char* sub : {"damaged", "ours", "antiword", "catdoc", "zipff", "text/original", "text/ours", "text/office",
                            "text/zipff", "docx/original", "docx/ours", "tmp"})
        fs::create_directories(work / sub);
    setenv("TMPDIR", (work / "tmp").c_str(), 1);
    office::RegisterOfficeWordClass();

    std::vector<fs::path> docs;
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        const bool wanted = docx ? cells.size() >= 9 && cells[1] == "docx"
                                 : cells.size() >= 9 && cells[1] == "doc" && cells[0].rfind("doc/", 0) == 0;
        if (wanted && std::strtoull(cells[5].c_str(), nullptr, 10) <= maxBytes)
            docs.push_back(corpus / cells[0]);
    }

    const std::string ext = "." + kind.name;
    std::vector<Row> rows;
    std::vector<fs::path> damagedFiles, ourFiles, zipFixed;
    for (const fs::path& doc : docs) {
        for (const Damage& damage : kind.damages) {
            Bytes bytes = ReadBytes(doc);
            if (!damage.apply(bytes))
                continue;
            Row row{doc.filename().string(), damage.name, doc.stem().string() + "." + damage.name};
            const fs::path damaged = work / "damaged" / (row.stem + ext);
            WriteBytes(damaged, bytes);
            damagedFiles.push_back(damaged);

            GetDamagedFile().SetPath(damaged);
            GetSelectionValues().Clear();
            g_repairRunning.store(1);
            QuietPage page;
            const RepairSetup setup{workfiles::WorkFolder(), InstalledEngines()};
            const auto start = std::chrono::steady_clock::now();
            const auto outcome = RunRepairJob(&page, setup);
            row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            g_repairPage = nullptr;
            if (outcome.outcome == RepairOutcome::Repaired) {
                const fs::path copy = work / "ours" / (row.stem + ext);
                const fs::path result = GetSelectionValues().repairedPath.empty()
                                            ? workfiles::WorkFolder() / workfiles::kRepairedPackage
                                            : GetSelectionValues().repairedPath;
                std::error_code error;
                fs::copy_file(result, copy, fs::copy_options::overwrite_existing, error);
                row.repaired = !error;
                if (row.repaired)
                    ourFiles.push_back(copy);
            }
            if (docx) {
                // zip -FF asks whether an archive without its end record is a
                // single-disk one, and spins when nobody answers: it is told
                // yes, and given ten seconds.
                const fs::path fixed = work / "zipff" / (row.stem + ext);
                officetables::Run({"sh", "-c", "yes y | timeout 10 zip -FF \"$1\" --out \"$2\"", "sh", damaged.string(),
                                   fixed.string()},
                                  "/dev/null");
                if (fs::exists(fixed))
                    zipFixed.push_back(fixed);
            } else {
                officetables::Run({"antiword", "-w", "0", damaged.string()}, work / "antiword" / (row.stem + ".txt"));
                officetables::Run({"timeout", "20", "catdoc", "-w", "-d", "utf-8", damaged.string()},
                                  work / "catdoc" / (row.stem + ".txt"));
            }
            std::fprintf(stderr, "%-60s %s %.1f s\n", row.stem.c_str(), row.repaired ? "repaired" : "failed",
                         row.seconds);
            rows.push_back(row);
        }
    }
    ConvertToText(docs, work / "text/original", work / "profile");
    ConvertToText(ourFiles, work / "text/ours", work / "profile");
    const auto officeStart = std::chrono::steady_clock::now();
    ConvertToText(damagedFiles, work / "text/office", work / "profile");
    const fs::path thirdText = docx ? work / "text/zipff" : work / "antiword";
    const auto officeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - officeStart).count();
    if (docx)
        ConvertToText(zipFixed, work / "text/zipff", work / "profile");
    std::map<fs::path, DocxContent> contents;
    if (!docx) {
        ConvertToDocx(docs, work / "docx/original", work / "profile");
        ConvertToDocx(ourFiles, work / "docx/ours", work / "profile");
        std::vector<fs::path> packages;
        for (const char* sub : {"docx/original", "docx/ours"})
            for (const auto& entry : fs::directory_iterator(work / sub))
                packages.push_back(entry.path());
        contents = ReadDocxContent(packages, work / "docx/content.txt");
    }
    std::size_t unreadable = 0;  // results the office could not save as .docx: nothing of theirs counts
    const auto contentOf = [&](const fs::path& package) {
        const auto at = contents.find(package);
        if (at == contents.end()) {
            ++unreadable;
            return DocxContent{};
        }
        return at->second;
    };

    struct Tally {
        std::size_t files = 0, oursOpen = 0, officeOpen = 0, antiwordOpen = 0, catdocOpen = 0;
        std::vector<double> ours, office, antiword, catdoc, seconds;
        std::vector<double> beforeCut;  // the share of the words that lie before a cut in the main part
        Share cells, pictures;  // of the text strategies' concern: tables and pictures back
    };
    std::map<std::string, Tally> tallies;
    for (const Row& row : rows) {
        Tally& t = tallies[row.damage];
        const std::string docStem = fs::path(row.doc).stem().string();
        const auto original = Words(ReadText(work / "text/original" / (docStem + ".txt")));
        auto recall = [&](const fs::path& text, std::size_t& opened) {
            // An output counts when it holds at least one word: antiword
            // writes an empty line for a file it cannot read.
            const auto words = Words(ReadText(text));
            if (WordTotal(words) == 0)
                return 0.0;
            ++opened;
            return Recall(original, words);
        };
        ++t.files;
        t.ours.push_back(row.repaired ? recall(work / "text/ours" / (row.stem + ".txt"), t.oursOpen) : 0.0);
        t.office.push_back(recall(work / "text/office" / (row.stem + ".txt"), t.officeOpen));
        t.antiword.push_back(recall(thirdText / (row.stem + ".txt"), t.antiwordOpen));
        if (!docx)
            t.catdoc.push_back(recall(work / "catdoc" / (row.stem + ".txt"), t.catdocOpen));
        t.seconds.push_back(row.seconds);
        if (docx && row.damage == "cut-in-main-part")
            t.beforeCut.push_back(Recall(original, Words(TextBeforeMainPartCut(corpus / "docx" / row.doc))));
        if (!docx) {
            const DocxContent original = contentOf(work / "docx/original" / (docStem + ".docx"));
            const DocxContent ours =
                row.repaired ? contentOf(work / "docx/ours" / (row.stem + ".docx")) : DocxContent{};
            const Share cells = MatchedCells(original, ours);
            const Share pictures = MatchedPictures(original, ours);
            t.cells.found += cells.found;
            t.cells.total += cells.total;
            t.pictures.found += pictures.found;
            t.pictures.total += pictures.total;
        }
    }

    std::printf("%zu %s documents (<= %ju bytes)\n", docs.size(), kind.name.c_str(),
                static_cast<std::uintmax_t>(maxBytes));
    const std::string thirdHeading = std::string(kind.third) + ": text mean median";
    std::printf("%-18s %5s | %-28s | %-22s | %-22s%s\n", "damage", "files", "Quorvel: opens mean median time",
                "office alone: opens mean median", thirdHeading.c_str(),
                docx ? "" : " | catdoc: text mean median | Quorvel: tables (cells)  pictures");
    // Tables: cells with text whose text came back in a cell of the result;
    // pictures: byte-identical to one of the result.
    for (const auto& [damage, t] : tallies) {
        const auto pct = [&](std::size_t n) { return 100.0 * static_cast<double>(n) / static_cast<double>(t.files); };
        std::printf("%-18s %5zu | %5.0f%% %.3f %.3f %5.1fs | %5.0f%% %.3f %.3f | %5.0f%% %.3f %.3f", damage.c_str(),
                    t.files, pct(t.oursOpen), Mean(t.ours), Median(t.ours), Mean(t.seconds), pct(t.officeOpen),
                    Mean(t.office), Median(t.office), pct(t.antiwordOpen), Mean(t.antiword), Median(t.antiword));
        if (!docx)
            std::printf(" | %5.0f%% %.3f %.3f", pct(t.catdocOpen), Mean(t.catdoc), Median(t.catdoc));
        if (!docx)
            std::printf(" | %5.1f%% %5zu/%-5zu %5.1f%% %3zu/%-3zu", 100.0 * t.cells.Ratio(), t.cells.found,
                        t.cells.total, 100.0 * t.pictures.Ratio(), t.pictures.found, t.pictures.total);
        std::printf("\n");
    }
    if (const auto cut = tallies.find("cut-in-main-part"); cut != tallies.end() && !cut->second.beforeCut.empty()) {
        // What any repair could give back of these files: the main part's
        // words in the half of its data before the cut.
        std::printf("cut-in-main-part: the words before the cut are %.3f of the document (mean)\n",
                    Mean(cut->second.beforeCut));
    }
    std::printf("office alone: %.1f s for all %zu damaged files in one run\n", officeSeconds, damagedFiles.size());
    if (!docx)
        std::printf("tables and pictures: %zu files the office could not save as .docx count as nothing back\n",
                    unreadable);
    ClassRegistry::Register("Word.Application", ClassFactory{});
    return 0;
}
