// The typed route of the binary engine against the office's own speed, and
// the tables it gives back. In one run:
//
//  1. Documents of 1, 3 and 10 MB of text, with and without tables (a table
//     of six rows and four cells every twenty paragraphs), written as
//     WordprocessingML and saved as .doc by the office: the intact
//     documents. The office's own load and save of each is timed; then its
//     table stream is destroyed and the repair is timed, with an office that
//     opens nothing (its readings of the damaged file, the other
//     candidates, are left out, so that the typed route runs whatever the
//     judge would make of them): the typed route (from the new document to
//     its save) and the whole repair.
//  2. The 10-K filing of the corpus (abiword_msft_fy11q4_10k.docx) saved as
//     .doc by the office, its table stream destroyed: the repair's seconds
//     and its tables.
//  3. Every corpus .doc with its table stream destroyed: the tables, rows
//     and cells of the results against the originals', as the office saves
//     both as .docx (cells with text whose text is a cell of the result).
//
// Seconds are wall-clock: pin the run (taskset -c) on a shared machine.
//
//   typed_route_bench [--sizes-only] CORPUS_DIR WORK_DIR [MAX_MEGABYTES]
//
// --sizes-only runs the first part alone.
#include "CompoundDamage.h"
#include "OfficeTables.h"
#include "OfficeText.h"
#include "QuietPage.h"
#include "docengine/DocRecoveryEngine.h"
#include "docengine/RecoveredContent.h"
#include "docengine/TypedPackage.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "word/Dispatch.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"
#include "word/office/OfficeWordClass.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

// Every call the engine makes of the office, with when it began and ended.
struct CallRecord {
    std::string name;
    Clock::time_point start, end;
};
using CallLog = std::vector<CallRecord>;

// refuseOpen: Documents.Open fails, as on an office that reads nothing of
// the damaged file (its readings are the candidates beside the typed one).
class LoggedObject final : public IDispatchObject {
public:
    LoggedObject(DispatchPtr inner, std::shared_ptr<CallLog> log, bool refuseOpen)
        : m_inner(std::move(inner)), m_log(std::move(log)), m_refuseOpen(refuseOpen)
    {
    }

    HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) override
    {
        if (m_refuseOpen && name == "Open")
            return E_FAIL;
        std::vector<Variant> passed(args.begin(), args.end());
        for (Variant& arg : passed)
            if (const auto logged = std::dynamic_pointer_cast<LoggedObject>(arg.AsObject()))
                arg = Variant::Object(logged->m_inner);
        const auto start = Clock::now();
        const HRESULT hr = m_inner->Invoke(name, kind, passed, result);
        m_log->push_back({std::string(name), start, Clock::now()});
        if (result)
            if (DispatchPtr object = result->AsObject())
                *result = Variant::Object(std::make_shared<LoggedObject>(object, m_log, m_refuseOpen));
        return hr;
    }

private:
    DispatchPtr m_inner;
    std::shared_ptr<CallLog> m_log;
    bool m_refuseOpen;
};

struct Repaired {
    bool ok = false;
    double seconds = 0;       // the whole repair
    double typedSeconds = 0;  // from the typed document's start to its close
    std::size_t pieces = 0;
    ResultSummary summary;
};

// Repairs the damaged bytes in this process, the office's calls logged; the
// result copied to `copy`. typedAlone: the office opens nothing, so that
// the typed route is the one candidate.
Repaired Repair(const Bytes& damaged, const fs::path& copy, bool typedAlone = false)
{
    auto log = std::make_shared<CallLog>();
    ClassFactory factory;
    factory.isInstalled = [] { return true; };
    factory.create = [log, typedAlone](DispatchPtr& out) {
        out = std::make_shared<LoggedObject>(office::NewApplicationObject(), log, typedAlone);
        return S_OK;
    };
    ClassRegistry::Register("Word.Application", factory);
    QuietPage page;
    g_repairPage = &page;
    g_repairRunning.store(1);
    Repaired repaired;
    const auto start = Clock::now();
    CDocRecoveryEngine* engine = CreateJobDocEngine();
    repaired.ok = engine->Repair(damaged);
    repaired.seconds = Since(start);
    repaired.summary = engine->Summary();
    std::error_code error;
    if (repaired.ok)
        fs::copy_file(engine->ResultPath(), copy, fs::copy_options::overwrite_existing, error);
    repaired.ok = repaired.ok && !error;
    DestroyDocEngine();
    g_repairPage = nullptr;
    // The typed document: Documents.Add up to the first Close after it.
    std::optional<Clock::time_point> added;
    for (const auto& call : *log) {
        if (call.name == "Add" && !added)
            added = call.start;
        else if (call.name == "InsertFile" && added)
            ++repaired.pieces;
        else if (call.name == "Close" && added && repaired.typedSeconds == 0)
            repaired.typedSeconds = std::chrono::duration<double>(call.end - *added).count();
    }
    office::RegisterOfficeWordClass();
    return repaired;
}

// The office's own load and save of a file: in an office of its own,
// started (with a document made and closed) before the clock runs. The
// repairs' shutdown ends such an office, so each gets a fresh one.
double OfficeLoadAndSave(const fs::path& file, const fs::path& saved)
{
    CEzWordAutomation word;
    if (word.AddDocument(false) != 0)
        return -1;
    word.CloseDocument(false);
    const auto start = Clock::now();
    double seconds = -1;
    if (!Failed(word.OpenDocument(file, false)) && word.HasDocument()) {
        const HRESULT written = word.SaveDocumentAs(saved);
        word.CloseDocument(false);
        if (!Failed(written))
            seconds = Since(start);
    }
    word.ReleaseWord();
    EndWord();
    return seconds;
}

// Text of words of 2 to 9 letters, a paragraph about every 400 characters;
// with tables, one of six rows and four short cells every twenty paragraphs.
typed::RecoveredContent SyntheticContent(std::size_t bytes, bool tables, std::size_t& tableCount)
{
    std::mt19937 random(5);
    const auto word = [&] {
        std::u16string w;
        for (std::size_t i = 0, n = 2 + random() % 8; i < n; ++i)
            w.push_back(static_cast<char16_t>(u'a' + random() % 26));
        return w;
    };
    typed::RecoveredContent content;
    tableCount = 0;
    std::size_t written = 0;
    for (std::size_t paragraph = 1; written < bytes; ++paragraph) {
        std::u16string text;
        while (text.size() < 400)
            text += word() + u" ";
        text.back() = u'\r';
        written += text.size();
        content.Text(text);
        if (!tables || paragraph % 20 != 0)
            continue;
        ++tableCount;
        for (int row = 0; row < 6; ++row) {
            content.BeginRow(4);
            for (int cell = 0; cell < 4; ++cell) {
                const std::u16string text = word() + u" " + word();
                written += text.size();
                content.Text(text);
                content.NextCell();
            }
            content.EndRow();
        }
    }
    return content;
}

struct CorpusDoc {
    std::string name;
    fs::path original, result;
    bool repaired = false;
};

}  // namespace

// Cells of the original with text found as cells of the result, and the
// two's tables, from their .docx saves.
struct TableFigures {
    std::size_t tables = 0, resultTables = 0, rows = 0, resultRows = 0;
    Share cells;
};

TableFigures Compare(const std::map<fs::path, DocxContent>& contents, const fs::path& original, const fs::path& result)
{
    TableFigures figures;
    const auto from = contents.find(original), to = contents.find(result);
    if (from == contents.end())
        return figures;
    const DocxContent none;
    const DocxContent& got = to == contents.end() ? none : to->second;
    figures.tables = from->second.tables;
    figures.rows = from->second.rows;
    figures.resultTables = got.tables;
    figures.resultRows = got.rows;
    figures.cells = MatchedCells(from->second, got);
    return figures;
}

fs::path DocxOf(const fs::path& folder, const fs::path& file) { return folder / file.filename().replace_extension(".docx"); }

int main(int argc, char** argv)
{
    const bool sizesOnly = argc > 1 && std::string(argv[1]) == "--sizes-only";
    if (sizesOnly) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: typed_route_bench [--sizes-only] CORPUS_DIR WORK_DIR [MAX_MEGABYTES]\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path work = fs::absolute(argv[2]);
    const double maxMegabytes = argc > 3 ? std::atof(argv[3]) : 10;
    for (const char* folder : {"intact", "damaged", "ours", "saved", "docx/intact", "docx/ours", "tmp"})
        fs::create_directories(work / folder);
    setenv("TMPDIR", (work / "tmp").c_str(), 1);
    office::RegisterOfficeWordClass();
    // One office for all the repairs, as a run of many files has it; the
    // conversions and the office's own timings have an office of their own.
    KeepWordBetweenRepairs(true);

    struct Synthetic {
        std::string name;
        double megabytes = 0, office = 0;
        std::size_t tables = 0;
        fs::path intact, ours;
        Repaired repaired;
    };
    std::vector<Synthetic> synthetic;
    for (const double megabytes : {1.0, 3.0, 10.0}) {
        if (megabytes > maxMegabytes)
            continue;
        for (const bool tables : {false, true}) {
            Synthetic one;
            one.name = std::to_string(static_cast<int>(megabytes)) + "mb" + (tables ? "-tables" : "");
            const auto content =
                SyntheticContent(static_cast<std::size_t>(megabytes * 1024 * 1024), tables, one.tables);
            const fs::path docx = work / "intact" / (one.name + ".docx");
            one.intact = work / "intact" / (one.name + ".doc");
            fs::remove(docx);
            if (!typed::WritePackage(docx, content, {0, content.Blocks().size(), false, false}, {}) ||
                OfficeLoadAndSave(docx, one.intact) < 0) {
                std::printf("%s could not be made\n", one.name.c_str());
                continue;
            }
            fs::remove(docx);
            one.megabytes = static_cast<double>(fs::file_size(one.intact)) / (1 << 20);
            one.office = OfficeLoadAndSave(one.intact, work / "saved" / (one.name + ".doc"));
            Bytes damaged = ReadBytes(one.intact);
            if (!DestroyTableStream(damaged)) {
                std::printf("%s: no table stream to destroy\n", one.name.c_str());
                continue;
            }
            WriteBytes(work / "damaged" / (one.name + ".doc"), damaged);
            one.ours = work / "ours" / (one.name + ".doc");
            one.repaired = Repair(damaged, one.ours, true);
            std::fprintf(stderr, "%s: office %.2f s, repair %.2f s\n", one.name.c_str(), one.office, one.repaired.seconds);
            synthetic.push_back(std::move(one));
        }
    }

    // The 10-K filing, saved as .doc by the office.
    std::optional<Synthetic> filing, filingTyped;
    if (const fs::path package = corpus / "docx" / "abiword_msft_fy11q4_10k.docx"; !sizesOnly && fs::exists(package)) {
        Synthetic one;
        one.name = "10-K filing";
        one.intact = work / "intact" / "abiword_msft_fy11q4_10k.doc";
        if (OfficeLoadAndSave(package, one.intact) >= 0) {
            one.megabytes = static_cast<double>(fs::file_size(one.intact)) / (1 << 20);
            one.office = OfficeLoadAndSave(one.intact, work / "saved" / "abiword_msft_fy11q4_10k.doc");
            Bytes damaged = ReadBytes(one.intact);
            if (DestroyTableStream(damaged)) {
                one.ours = work / "ours" / "abiword_msft_fy11q4_10k.doc";
                one.repaired = Repair(damaged, one.ours);
                Synthetic typed = one;
                typed.name = "10-K typed";
                typed.ours = work / "ours" / "abiword_msft_fy11q4_10k.typed.doc";
                typed.repaired = Repair(damaged, typed.ours, true);
                filing = std::move(one);
                filingTyped = std::move(typed);
            }
        }
    }

    // The corpus with the table stream destroyed.
    std::vector<CorpusDoc> docs;
    {
        std::ifstream manifest(sizesOnly ? fs::path() : corpus / "MANIFEST.tsv");
        for (std::string line; std::getline(manifest, line);) {
            std::vector<std::string> fields;
            std::stringstream row(line);
            for (std::string field; std::getline(row, field, '\t');)
                fields.push_back(field);
            if (fields.size() < 2 || fields[1] != "doc" || fields[0].rfind("doc/", 0) != 0)
                continue;
            CorpusDoc doc;
            doc.name = fs::path(fields[0]).filename().string();
            doc.original = corpus / fields[0];
            Bytes damaged = ReadBytes(doc.original);
            if (!DestroyTableStream(damaged))
                continue;
            doc.result = work / "ours" / ("corpus-" + doc.name);
            doc.repaired = Repair(damaged, doc.result).ok;
            std::fprintf(stderr, "%s %s\n", doc.name.c_str(), doc.repaired ? "repaired" : "failed");
            docs.push_back(std::move(doc));
        }
    }
    KeepWordBetweenRepairs(false);
    EndWord();

    std::vector<fs::path> originals, results;
    for (const auto& one : synthetic) {
        originals.push_back(one.intact);
        results.push_back(one.ours);
    }
    if (filing) {
        originals.push_back(filing->intact);
        results.push_back(filing->ours);
        results.push_back(filingTyped->ours);
    }
    for (const auto& doc : docs) {
        originals.push_back(doc.original);
        if (doc.repaired)
            results.push_back(doc.result);
    }
    // The office's .docx export can fail on a document with text frames
    // and take the files behind it in the same run along: those go again,
    // one run each.
    const auto convert = [&](const std::vector<fs::path>& files, const fs::path& folder) {
        ConvertToDocx(files, folder, work / "profile");
        for (const auto& file : files)
            if (!fs::exists(DocxOf(folder, file)))
                ConvertToDocx({file}, folder, work / "profile");
    };
    convert(originals, work / "docx/intact");
    convert(results, work / "docx/ours");
    std::vector<fs::path> packages;
    for (const auto& file : originals)
        packages.push_back(DocxOf(work / "docx/intact", file));
    for (const auto& file : results)
        packages.push_back(DocxOf(work / "docx/ours", file));
    const auto contents = ReadDocxContent(packages, work / "docx-content.txt");

    std::printf("1. The typed route (the new document up to its save) against the office's own load and save of\n"
                "   the intact .doc, and the whole repair; tables and cells of the result as the office saves it.\n");
    std::printf("%-14s %7s | %7s | %7s %5s %6s | %7s | %-15s %-15s %s\n", "document", ".doc MB", "office", "typed", "x",
                "pieces", "repair", "tables back", "rows back", "cells back");
    const auto report = [&](const Synthetic& one) {
        if (one.repaired.typedSeconds == 0) {
            std::printf("%-14s %7.1f | %7.2f | the typed route did not run (method %s, %.2f s)\n", one.name.c_str(),
                        one.megabytes, one.office, std::string(MethodKey(one.repaired.summary.method)).c_str(),
                        one.repaired.seconds);
            return;
        }
        const TableFigures f = Compare(contents, DocxOf(work / "docx/intact", one.intact), DocxOf(work / "docx/ours", one.ours));
        std::printf("%-14s %7.1f | %7.2f | %7.2f %5.2f %6zu | %7.2f | %6zu of %-6zu %6zu of %-6zu %5zu/%-5zu %.3f\n",
                    one.name.c_str(), one.megabytes, one.office, one.repaired.typedSeconds,
                    one.office > 0 ? one.repaired.typedSeconds / one.office : 0.0, one.repaired.pieces,
                    one.repaired.seconds, f.resultTables, f.tables, f.resultRows, f.rows, f.cells.found, f.cells.total,
                    f.cells.Ratio());
    };
    for (const auto& one : synthetic)
        report(one);
    if (filing) {
        std::printf("\n2. The 10-K filing as .doc, its table stream destroyed (method %s)\n",
                    std::string(MethodKey(filing->repaired.summary.method)).c_str());
        report(*filing);
        std::printf("   the same with the office reading nothing of the damaged file (the typed document the one\n"
                    "   candidate):\n");
        report(*filingTyped);
    }

    if (sizesOnly) {
        ClassRegistry::Register("Word.Application", ClassFactory{});
        return 0;
    }
    std::printf("\n3. Corpus .doc with the table stream destroyed: tables, rows and cells of the results\n");
    TableFigures all;
    std::size_t withTables = 0;
    for (const auto& doc : docs) {
        const TableFigures f = Compare(contents, DocxOf(work / "docx/intact", doc.original),
                                       doc.repaired ? DocxOf(work / "docx/ours", doc.result) : fs::path());
        if (f.tables == 0 && f.resultTables == 0)
            continue;
        ++withTables;
        all.tables += f.tables;
        all.resultTables += f.resultTables;
        all.rows += f.rows;
        all.resultRows += f.resultRows;
        all.cells.found += f.cells.found;
        all.cells.total += f.cells.total;
        std::printf("  %-60s tables %4zu of %-4zu rows %5zu of %-5zu cells %5zu/%-5zu %.3f\n", doc.name.c_str(),
                    f.resultTables, f.tables, f.resultRows, f.rows, f.cells.found, f.cells.total, f.cells.Ratio());
    }
    std::printf("%zu documents with tables: tables %zu of %zu (%+.1f %%), rows %zu of %zu, cells %zu/%zu = %.3f\n",
                withTables, all.resultTables, all.tables,
                all.tables ? 100.0 * (static_cast<double>(all.resultTables) - static_cast<double>(all.tables)) /
                                 static_cast<double>(all.tables)
                           : 0.0,
                all.resultRows, all.rows, all.cells.found, all.cells.total, all.cells.Ratio());
    ClassRegistry::Register("Word.Application", ClassFactory{});
    return 0;
}
