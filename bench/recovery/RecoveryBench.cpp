// The recovery benchmark: damages every corpus document of one kind in
// several reproducible ways, repairs each with quorvel-cli (the whole job,
// the office standing in for Word, several files at once), and measures
// what came back as the office reads it, over every story (body, notes,
// comments, headers, footers, text frames, shape text): the share of the
// intact original's words found in the result (as a multiset, by the word
// rule Quorvel counts with), of its cells with text found as a cell of the
// result, and of its pictures, as the office counts them and found byte
// for byte (cells and bytes in the office's OpenDocument save of each
// file). Beside Quorvel: the office alone,
// loading the damaged file itself, and the peers a user would try (.doc:
// antiword and catdoc; .docx: zip -FF followed by the office). And what
// Quorvel claims, the report's completeness, against the share of words
// measured.
//
//   recovery_bench [--docx] [--jobs N] CORPUS_DIR WORK_DIR [MAX_BYTES]
#include "DamageKinds.h"
#include "OfficeReadings.h"
#include "OfficeTables.h"
#include "cli/CliLauncher.h"
#include "cli/ReportLine.h"
#include "word/Utf16Text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace recoverybench;
using docrecoverytest::Share;
namespace fs = std::filesystem;

// A claim above the measure by more than this is one the user should not
// have been told.
constexpr double kOverClaim = 0.1;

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

struct Options {
    bool docx = false;
    int jobs = 4;
    fs::path corpus;
    fs::path work;
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
};

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::string> places;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--docx") {
            options.docx = true;
        } else if (arg == "--jobs" && i + 1 < argc) {
            const std::string value = argv[++i];
            const auto end = value.data() + value.size();
            if (std::from_chars(value.data(), end, options.jobs).ptr != end || options.jobs < 1 || options.jobs > 64)
                return std::nullopt;
        } else {
            places.push_back(arg);
        }
    }
    if (places.size() < 2 || places.size() > 3)
        return std::nullopt;
    options.corpus = places[0];
    options.work = fs::absolute(places[1]);
    if (places.size() == 3)
        options.maxBytes = std::strtoull(places[2].c_str(), nullptr, 10);
    return options;
}

// The corpus documents of the kind asked for, from the manifest.
std::vector<fs::path> CorpusDocuments(const Options& options)
{
    std::vector<fs::path> docs;
    std::ifstream manifest(options.corpus / "MANIFEST.tsv");
    const std::string kind = options.docx ? "docx" : "doc";
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() >= 9 && cells[1] == kind && cells[0].starts_with(kind + "/") &&
            std::strtoull(cells[5].c_str(), nullptr, 10) <= options.maxBytes)
            docs.push_back(options.corpus / cells[0]);
    }
    return docs;
}

// What quorvel-cli's report says of one file.
struct Claim {
    bool repaired = false;
    std::string method;
    std::optional<double> completeness;
    fs::path output;
    double seconds = 0;
};

// A number field of a report line; nullopt for null or a missing field.
std::optional<double> NumberField(const std::string& line, const std::string& key)
{
    const std::string mark = "\"" + key + "\":";
    const auto at = line.find(mark);
    if (at == std::string::npos)
        return std::nullopt;
    const char* start = line.c_str() + at + mark.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nullopt : std::optional<double>(value);
}

std::map<std::string, Claim> ReadReport(const fs::path& report)
{
    std::map<std::string, Claim> claims;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        Claim claim;
        claim.repaired = JsonStringField(line, "outcome") == "repaired";
        claim.method = JsonStringField(line, "method");
        claim.completeness = NumberField(line, "completeness");
        claim.output = JsonStringField(line, "output");
        claim.seconds = NumberField(line, "seconds").value_or(0);
        claims[JsonStringField(line, "input")] = claim;
    }
    return claims;
}

// Runs a program to its end, its output in a folder of its own under
// scratch; its exit status, -1 when it did not exit.
int RunToEnd(const fs::path& program, std::vector<std::string> args, const fs::path& scratch)
{
    fs::create_directories(scratch);
    clitest::Running running(clitest::Launch{program, std::move(args), {}, {}}, scratch);
    return running.Wait().status;
}

// One damaged file and what became of it.
struct Row {
    std::string doc;  // the original's file name
    std::string damage;
    std::size_t damageOrder = 0;
    std::size_t original = 0;  // among the corpus documents
    fs::path damaged;
    Claim claim;
    fs::path zipFixed;          // zip -FF's package
    fs::path antiword, catdoc;  // their text
};

// How much of the original came back in one result.
struct Measured {
    bool opened = false;
    double words = 0;
    Share cells, pictures;
    // The office's count of the original's pictures, and as many of the
    // result's as there are of those: a picture written anew by a save
    // (the office's Word 97 filter writes some formats anew) still counts.
    Share pictureCount;
};

double WordShare(const words::WordBag& original, const words::WordBag& result)
{
    // An original without words has nothing to lose.
    if (original.Empty())
        return 1.0;
    return static_cast<double>(original.HeldBy(result)) / static_cast<double>(original.Total());
}

Measured MeasureReading(const OfficeReading& original, const OfficeReading* result)
{
    Measured measured;
    measured.opened = result && result->opened;
    measured.words = measured.opened ? WordShare(original.words, result->words) : 0.0;
    // A result the office could not open or save holds no cell or
    // picture that can be seen.
    const docrecoverytest::DocxContent none;
    const auto& from = original.saved ? *original.saved : none;
    const auto& in = measured.opened && result->saved ? *result->saved : none;
    measured.cells = docrecoverytest::MatchedCells(from, in);
    measured.pictures = docrecoverytest::MatchedPictures(from, in);
    const std::int64_t wanted = std::max<std::int64_t>(original.pictures, 0);
    const std::int64_t held = measured.opened ? std::max<std::int64_t>(result->pictures, 0) : 0;
    measured.pictureCount = {static_cast<std::size_t>(std::min(wanted, held)), static_cast<std::size_t>(wanted)};
    return measured;
}

// A text peer's output; it counts as opened where it holds a word, since
// antiword writes an empty line for a file it cannot read.
Measured MeasureText(const OfficeReading& original, const fs::path& text)
{
    const Bytes bytes = ReadBytes(text);
    const auto bag = words::BagOf(word::Utf16FromUtf8(std::string(bytes.begin(), bytes.end())));
    Measured measured;
    measured.opened = !bag.Empty();
    measured.words = measured.opened ? WordShare(original.words, bag) : 0.0;
    return measured;
}

struct Column {
    std::size_t opened = 0;
    std::vector<double> words;
    Share cells, pictures, pictureCount;

    void Add(const Measured& m)
    {
        opened += m.opened ? 1 : 0;
        words.push_back(m.words);
        for (auto [sum, share] : {std::pair{&cells, &m.cells}, std::pair{&pictures, &m.pictures},
                                  std::pair{&pictureCount, &m.pictureCount}}) {
            sum->found += share->found;
            sum->total += share->total;
        }
    }
};

struct Claims {
    std::size_t count = 0, over = 0;
    double claimed = 0, measured = 0;

    void Add(double claim, double measure)
    {
        ++count;
        claimed += claim;
        measured += measure;
        over += claim - measure > kOverClaim ? 1 : 0;
    }
};

struct Tally {
    std::size_t files = 0, belowOffice = 0;
    Column ours, office;
    std::vector<Column> peers;
    std::vector<double> seconds, officeSeconds;
    Claims claims;
    std::vector<double> beforeCut;  // the share of the words that lie before a cut in the main part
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

std::string Percent(std::size_t part, std::size_t whole)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

// One file of the lists the engines' authors mend from.
struct Finding {
    const Row* row;
    Measured ours, office;
};

// Fewer of the original's words, cells or pictures (by the office's count)
// than the office alone gives.
bool Below(const Measured& ours, const Measured& office)
{
    constexpr double kEpsilon = 1e-9;
    return ours.words + kEpsilon < office.words || ours.cells.Ratio() + kEpsilon < office.cells.Ratio() ||
           ours.pictureCount.Ratio() + kEpsilon < office.pictureCount.Ratio();
}

void PrintShare(const Share& share)
{
    std::printf(" %6.1f%% %5zu/%-5zu", 100.0 * share.Ratio(), share.found, share.total);
}

// Every document damaged every way its layout allows, each damaged file
// written to WORK/damaged.
std::vector<Row> DamageAll(const std::vector<fs::path>& docs, const std::vector<Damage>& damages,
                           const fs::path& folder, const std::string& ext)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        for (std::size_t d = 0; d < damages.size(); ++d) {
            Bytes bytes = ReadBytes(docs[i]);
            if (!damages[d].apply(bytes))
                continue;
            Row row;
            row.doc = docs[i].filename().string();
            row.damage = damages[d].name;
            row.damageOrder = d;
            row.original = i;
            row.damaged = folder / (docs[i].stem().string() + "." + row.damage + ext);
            WriteBytes(row.damaged, bytes);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// quorvel-cli repairs every damaged file, jobs at once; each row gets what
// its report line says. False when quorvel-cli could not run.
bool RepairAll(std::vector<Row>& rows, const Options& options, const fs::path& programs)
{
    const fs::path cli = options.work / "cli";
    std::fprintf(stderr, "repairing %zu damaged files with quorvel-cli --jobs %d (its messages: %s)\n", rows.size(),
                 options.jobs, (cli / "stderr.txt").c_str());
    std::vector<std::string> args = {"--jobs", std::to_string(options.jobs), "--report",
                                     (cli / "report.jsonl").string(), "-o", (options.work / "ours").string(), "--"};
    for (const Row& row : rows)
        args.push_back(row.damaged.string());
    // 0: every file repaired, 1: some failed; anything else is no run.
    if (const int status = RunToEnd(programs / "quorvel-cli", args, cli); status != 0 && status != 1)
        return false;
    const auto claims = ReadReport(cli / "report.jsonl");
    for (Row& row : rows)
        if (const auto at = claims.find(row.damaged.string()); at != claims.end())
            row.claim = at->second;
    return true;
}

// The peers on one damaged file: antiword and catdoc write text; zip -FF
// writes a package for the office to read.
void RunPeers(Row& row, bool docx, const fs::path& work)
{
    const std::string stem = row.damaged.stem().string();
    if (docx) {
        // zip -FF asks whether an archive without its end record is a
        // single-disk one, and spins when nobody answers: it is told yes,
        // and given ten seconds.
        row.zipFixed = work / "zipff" / (stem + ".docx");
        docrecoverytest::officetables::Run({"sh", "-c", "yes y | timeout 10 zip -FF \"$1\" --out \"$2\"", "sh",
                                            row.damaged.string(), row.zipFixed.string()},
                                           "/dev/null");
    } else {
        row.antiword = work / "antiword" / (stem + ".txt");
        row.catdoc = work / "catdoc" / (stem + ".txt");
        docrecoverytest::officetables::Run(
            {"timeout", "20", "antiword", "-m", "UTF-8.txt", "-w", "0", row.damaged.string()}, row.antiword);
        docrecoverytest::officetables::Run({"timeout", "20", "catdoc", "-w", "-d", "utf-8", row.damaged.string()},
                                           row.catdoc);
    }
}

// The peers on every damaged file, jobs files at once: catdoc spins to its
// time limit on many damaged files.
void RunPeersOnAll(std::vector<Row>& rows, bool docx, const Options& options)
{
    std::fprintf(stderr, "running the peers\n");
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (int k = 0; k < options.jobs; ++k)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < rows.size(); i = next++)
                RunPeers(rows[i], docx, options.work);
        });
}

// Everything the office reads for the rows: the originals, Quorvel's
// copies, the damaged files themselves, zip -FF's packages.
struct Readings {
    std::vector<OfficeReading> all;
    std::map<fs::path, std::size_t> index;

    const OfficeReading* Of(const fs::path& file) const
    {
        const auto at = index.find(file);
        return at == index.end() ? nullptr : &all[at->second];
    }
};

Readings ReadAll(const std::vector<fs::path>& docs, const std::vector<Row>& rows, const Options& options)
{
    std::vector<fs::path> files = docs;
    for (const Row& row : rows) {
        if (row.claim.repaired && !row.claim.output.empty())
            files.push_back(row.claim.output);
        files.push_back(row.damaged);
        std::error_code error;
        if (!row.zipFixed.empty() && fs::exists(row.zipFixed, error))
            files.push_back(row.zipFixed);
    }
    std::fprintf(stderr, "reading %zu files with %d offices\n", files.size(), options.jobs);
    Readings readings;
    readings.all = ReadWithOffice(files, options.jobs, options.work / "readings");
    for (std::size_t i = 0; i < files.size(); ++i)
        readings.index.emplace(files[i], i);
    return readings;
}

// The tallies by damage, and the files the engines' authors mend from.
struct Results {
    std::map<std::size_t, Tally> tallies;  // by the damage's place in the list
    std::vector<Finding> below, overClaimed;
    std::size_t unreadOriginals = 0;
};

Results TallyAll(const std::vector<fs::path>& docs, const std::vector<Row>& rows, const Readings& readings,
                 bool docx, std::size_t peers, const fs::path& perFileTable)
{
    Results results;
    std::ofstream perFile(perFileTable, std::ios::trunc);
    perFile << "file\tdamage\tmethod\tclaimed\tours words\toffice words\tours cells\toffice cells\tours pictures"
               "\toffice pictures\tours picture bytes\toffice picture bytes\n";
    for (const Row& row : rows) {
        const OfficeReading* original = readings.Of(docs[row.original]);
        if (!original || !original->opened) {
            ++results.unreadOriginals;
            continue;
        }
        Tally& t = results.tallies[row.damageOrder];
        t.peers.resize(peers);
        ++t.files;
        const Measured ours = MeasureReading(*original, row.claim.repaired ? readings.Of(row.claim.output) : nullptr);
        const OfficeReading* alone = readings.Of(row.damaged);
        const Measured office = MeasureReading(*original, alone);
        t.ours.Add(ours);
        t.office.Add(office);
        if (docx) {
            t.peers[0].Add(MeasureReading(*original, readings.Of(row.zipFixed)));
        } else {
            t.peers[0].Add(MeasureText(*original, row.antiword));
            t.peers[1].Add(MeasureText(*original, row.catdoc));
        }
        t.seconds.push_back(row.claim.seconds);
        t.officeSeconds.push_back(alone ? alone->seconds : 0.0);
        if (Below(ours, office)) {
            ++t.belowOffice;
            results.below.push_back({&row, ours, office});
        }
        if (row.claim.repaired && row.claim.completeness) {
            t.claims.Add(*row.claim.completeness, ours.words);
            if (*row.claim.completeness - ours.words > kOverClaim)
                results.overClaimed.push_back({&row, ours, office});
        }
        if (docx && row.damage == "cut-in-main-part")
            t.beforeCut.push_back(
                WordShare(original->words, words::BagOf(TextBeforeMainPartCut(ReadBytes(docs[row.original])))));
        char line[512];
        std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n",
                      row.doc.c_str(), row.damage.c_str(), row.claim.repaired ? row.claim.method.c_str() : "failed",
                      row.claim.completeness ? std::to_string(*row.claim.completeness).c_str() : "null",
                      ours.words, office.words, ours.cells.Ratio(), office.cells.Ratio(),
                      ours.pictureCount.Ratio(), office.pictureCount.Ratio(), ours.pictures.Ratio(),
                      office.pictures.Ratio());
        perFile << line;
    }
    return results;
}

void PrintWords(const Results& results, const std::vector<Damage>& damages, const std::vector<std::string>& peers,
                int jobs)
{
    std::printf("\nWords over all stories: opens, mean and median share of the original's words; time per file "
                "(%d at once)\n",
                jobs);
    std::printf("%-17s %5s | %-30s | %-28s", "damage", "files", "Quorvel: opens mean median time",
                "office alone: opens mean median time");
    for (const auto& name : peers)
        std::printf(" | %s: opens mean median", name.c_str());
    std::printf(" | below office\n");
    for (const auto& [order, t] : results.tallies) {
        std::printf("%-17s %5zu | %5s %.3f %.3f %6.1fs | %5s %.3f %.3f %6.1fs", damages[order].name, t.files,
                    Percent(t.ours.opened, t.files).c_str(), Mean(t.ours.words), Median(t.ours.words),
                    Mean(t.seconds), Percent(t.office.opened, t.files).c_str(), Mean(t.office.words),
                    Median(t.office.words), Mean(t.officeSeconds));
        for (std::size_t p = 0; p < peers.size(); ++p)
            std::printf(" | %5s %.3f %.3f", Percent(t.peers[p].opened, t.files).c_str(), Mean(t.peers[p].words),
                        Median(t.peers[p].words));
        std::printf(" | %5zu\n", t.belowOffice);
    }
    for (const auto& [order, t] : results.tallies)
        if (!t.beforeCut.empty())
            // What any repair could give back of these files: the main
            // part's words in the half of its data before the cut.
            std::printf("%s: the main part's words before the cut are %.3f of the document (mean)\n",
                        damages[order].name, Mean(t.beforeCut));
}

void PrintCells(const Results& results, const std::vector<Damage>& damages)
{
    std::printf("\nCells with text found as a cell; pictures as the office counts them, and found byte for byte "
                "(cells and bytes in the office's .odt save)\n");
    std::printf("%-17s | %-60s | %-60s\n", "damage", "Quorvel: cells  pictures  picture bytes",
                "office alone: cells  pictures  picture bytes");
    for (const auto& [order, t] : results.tallies) {
        std::printf("%-17s |", damages[order].name);
        for (const Column* column : {&t.ours, &t.office}) {
            PrintShare(column->cells);
            PrintShare(column->pictureCount);
            PrintShare(column->pictures);
            std::printf(" |");
        }
        std::printf("\n");
    }
}

void PrintClaims(const Results& results, const std::vector<Damage>& damages)
{
    std::printf("\nCompleteness claimed (the report) against the share of words measured, where a claim was made\n");
    std::printf("%-17s | %6s | %7s | %8s | %16s | %s\n", "damage", "claims", "claimed", "measured", "claimed-measured",
                "claim over measure by > 0.1");
    const auto print = [](const char* name, const Claims& c) {
        if (c.count == 0) {
            std::printf("%-17s | %6zu |\n", name, c.count);
            return;
        }
        const double n = static_cast<double>(c.count);
        std::printf("%-17s | %6zu | %7.3f | %8.3f | %+16.3f | %zu (%s)\n", name, c.count, c.claimed / n,
                    c.measured / n, (c.claimed - c.measured) / n, c.over, Percent(c.over, c.count).c_str());
    };
    Claims all;
    for (const auto& [order, t] : results.tallies) {
        print(damages[order].name, t.claims);
        all.count += t.claims.count;
        all.over += t.claims.over;
        all.claimed += t.claims.claimed;
        all.measured += t.claims.measured;
    }
    print("all", all);
}

void PrintFindings(const Results& results)
{
    const auto print = [](const Finding& f) {
        std::printf("  %-17s %-60s words %.3f %.3f  cells %.3f %.3f  pictures %.3f %.3f  bytes %.3f %.3f  %s",
                    f.row->damage.c_str(), f.row->doc.c_str(), f.ours.words, f.office.words, f.ours.cells.Ratio(),
                    f.office.cells.Ratio(), f.ours.pictureCount.Ratio(), f.office.pictureCount.Ratio(),
                    f.ours.pictures.Ratio(), f.office.pictures.Ratio(),
                    f.row->claim.repaired ? f.row->claim.method.c_str() : "failed");
    };
    std::printf("\nBelow the office alone in words, cells or pictures counted (Quorvel, then the office alone: "
                "words, cells, pictures counted, picture bytes; the method):\n");
    for (const Finding& f : results.below) {
        print(f);
        std::printf("\n");
    }
    std::printf("\nClaim over measure by more than %.1f (Quorvel and the office alone as above; claimed):\n",
                kOverClaim);
    for (const Finding& f : results.overClaimed) {
        print(f);
        std::printf("  claimed %.3f\n", *f.row->claim.completeness);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == kReaderOption)
        return ServeReadings(argv[2], argv[3]);
    const auto parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: recovery_bench [--docx] [--jobs N] CORPUS_DIR WORK_DIR [MAX_BYTES]\n");
        return 2;
    }
    const Options& options = *parsed;
    const fs::path& work = options.work;
    const std::vector<Damage> damages = options.docx ? DocxDamages() : DocDamages();
    const std::vector<std::string> peers =
        options.docx ? std::vector<std::string>{"zip -FF + office"} : std::vector<std::string>{"antiword", "catdoc"};
    // A run starts from nothing: what an earlier run left in these folders
    // would be counted again.
    for (const char* sub : {"damaged", "ours", "antiword", "catdoc", "zipff", "readings", "cli", "tmp"}) {
        fs::remove_all(work / sub);
        fs::create_directories(work / sub);
    }
    setenv("TMPDIR", (work / "tmp").c_str(), 1);

    const std::vector<fs::path> docs = CorpusDocuments(options);
    std::vector<Row> rows = DamageAll(docs, damages, work / "damaged", options.docx ? ".docx" : ".doc");
    if (!RepairAll(rows, options, fs::read_symlink("/proc/self/exe").parent_path())) {
        std::fprintf(stderr, "recovery_bench: quorvel-cli did not run; see %s\n",
                     (work / "cli" / "stderr.txt").c_str());
        return 1;
    }
    RunPeersOnAll(rows, options.docx, options);
    const Readings readings = ReadAll(docs, rows, options);
    const Results results = TallyAll(docs, rows, readings, options.docx, peers.size(), work / "files.tsv");

    std::printf("%zu %s documents", docs.size(), options.docx ? "docx" : "doc");
    if (options.maxBytes != std::numeric_limits<std::uint64_t>::max())
        std::printf(" (<= %ju bytes)", static_cast<std::uintmax_t>(options.maxBytes));
    if (results.unreadOriginals)
        std::printf("; %zu damaged files left out: the office cannot read their original", results.unreadOriginals);
    std::printf("\n");
    PrintWords(results, damages, peers, options.jobs);
    PrintCells(results, damages);
    PrintClaims(results, damages);
    PrintFindings(results);
    std::printf("\nEvery file's numbers: %s\n", (work / "files.tsv").c_str());
    return 0;
}
