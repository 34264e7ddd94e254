// quorvel-cli's outputs never meet its inputs, existing files or each other;
// folder runs report every file they cannot take; --jobs runs the processes
// it was asked for; the words it uses on a terminal and in a pipe.
#include "cli/CliFixture.h"

#include <set>

using namespace clitest;

namespace {

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A package whose first local header names one entry, the rest of its
// bytes filler up to size.
std::vector<std::uint8_t> PackageNaming(const std::string& name, std::size_t size, std::uint8_t filler)
{
    std::vector<std::uint8_t> b = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x06, 0x00, 0x08, 0x00};
    b.resize(26, 0);
    b.push_back(static_cast<std::uint8_t>(name.size()));
    b.insert(b.end(), {0, 0, 0});
    b.insert(b.end(), name.begin(), name.end());
    b.resize(size, filler);
    return b;
}

// Cut short after its first entry's name, as a truncated .docx is: its
// Word part's name is lost with the rest.
std::vector<std::uint8_t> CutPackage() { return PackageNaming("[Content_Types].xml", 763, 0x5A); }

std::vector<std::uint8_t> SpreadsheetPackage() { return PackageNaming("xl/workbook.xml", 3000, 'x'); }

// ---- outputs ------------------------------------------------------------------

// A report path that names a file to repair, or an existing file without
// --force, is a usage error told before anything is written: the file keeps
// every byte.
TEST_F(CliTest, TheReportNeverWritesOverAnInputOrAnExistingFile)
{
    const auto a = Damaged("a.doc", OwnBinaryDocument());
    const auto b = Damaged("b.doc", OwnBinaryDocument());
    const auto link = m_scratch / "same-as-a.json";
    std::filesystem::create_hard_link(a, link);
    const auto earlier = m_scratch / "earlier.json";
    std::ofstream(earlier) << "an earlier report\n";
    const struct {
        std::vector<std::string> args;
        std::filesystem::path kept;
    } cases[] = {
        {{"--report", a.string(), b.string()}, a},                   // what --report *.doc expands to
        {{"--report", a.string(), a.string(), b.string()}, a},       // the report among the files
        {{"--force", "--report", link.string(), a.string()}, a},     // the same file by another name
        {{"--report", earlier.string(), a.string()}, earlier},       // an existing file, no --force
        {{"-r", "--force", "--report", a.string(), m_scratch.path().string()}, a},  // found in a walk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto before = testsupport::Fingerprint(c.kept);
        auto args = c.args;
        args.insert(args.begin(), {"-o", Out().string()});
        const auto r = Run(Cli(args, "repair"));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::Fingerprint(c.kept), before);
        EXPECT_TRUE(std::filesystem::is_empty(Out()));
    }
}

// With --force an existing report is replaced by a whole new one.
TEST_F(CliTest, AnExistingReportIsReplacedWholeWithForce)
{
    const auto a = Damaged("a.doc", OwnBinaryDocument());
    const auto report = m_scratch / "report.jsonl";
    std::ofstream(report) << "an earlier report that is longer than the new one will be, line after line\n"
                          << std::string(4000, 'x') << "\n";
    const auto r = Run(Cli({"--force", "--report", report.string(), "-o", Out().string(), a.string()}, "repair"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(ReadText(report));
    ASSERT_EQ(lines.size(), 1u) << ReadText(report);
    EXPECT_EQ(ReportFields(lines[0]).at("outcome"), "\"repaired\"");
    for (const auto& file : FilesIn(m_scratch.path()))
        EXPECT_FALSE(file.filename().string().starts_with(".report.jsonl")) << "no temporary report is left";
}

// Inputs of one name, and one file given twice, get a copy each, under
// names no other copy of the run has; with and without --force, one
// process and several.
TEST_F(CliTest, CopiesOfInputsWithOneNameNeverReplaceEachOther)
{
    std::filesystem::create_directories(m_scratch / "x");
    std::filesystem::create_directories(m_scratch / "y");
    testsupport::WriteFileBytes(m_scratch / "x" / "a.doc", OwnBinaryDocument());
    testsupport::WriteFileBytes(m_scratch / "y" / "a.doc", OwnPackage());
    const auto x = (m_scratch / "x" / "a.doc").string(), y = (m_scratch / "y" / "a.doc").string();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> contents;
    } cases[] = {
        {{"--jobs", "1", x, y}, {"repaired binary document of 6144 bytes", "repaired package"}},
        {{"--jobs", "1", "--force", x, y}, {"repaired binary document of 6144 bytes", "repaired package"}},
        {{"--jobs", "2", "--force", x, y}, {"repaired binary document of 6144 bytes", "repaired package"}},
        {{"--jobs", "1", x, x, x}, std::vector<std::string>(3, "repaired binary document of 6144 bytes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::filesystem::remove_all(Out());
        std::filesystem::create_directories(Out());
        const auto report = m_scratch / "r.jsonl";
        std::filesystem::remove(report);
        auto args = c.args;
        args.insert(args.begin(), {"-o", Out().string(), "--report", report.string()});
        const auto r = Run(Cli(args, "repair"));
        EXPECT_EQ(r.status, 0) << r.err;
        const auto printed = Lines(r.out);
        ASSERT_EQ(printed.size(), c.contents.size()) << r.out;
        EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(), printed.size()) << r.out;
        EXPECT_EQ(FilesIn(Out()).size(), c.contents.size());
        for (std::size_t i = 0; i < printed.size(); ++i)
            EXPECT_EQ(ReadText(printed[i]), c.contents[i]) << printed[i];
        const auto lines = Lines(ReadText(report));
        ASSERT_EQ(lines.size(), c.contents.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(ReportFields(lines[i]).at("output"), "\"" + printed[i] + "\"");
    }
}

// -r -o DIR with DIR inside the tree: the walk never takes the run's own
// copies, however often it runs.
TEST_F(CliTest, TheOutputFolderIsLeftOutOfTheWalk)
{
    const auto tree = m_scratch / "tree";
    std::filesystem::create_directories(tree / "o10");
    testsupport::WriteFileBytes(tree / "ok.doc", OwnBinaryDocument());
    for (int run = 0; run < 2; ++run) {
        auto launch = Cli({"-r", "-o", "o10", "."}, "repair");
        launch.folder = tree;
        const auto r = Run(launch);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
    for (const auto& file : FilesIn(tree / "o10"))
        EXPECT_EQ(file.parent_path(), tree / "o10") << "nothing of o10 was walked into: " << file;
    EXPECT_EQ(FilesIn(tree / "o10").size(), 2u);
}

// ---- folder runs ----------------------------------------------------------------

// A damaged package in a folder is repaired and reported with its kind, as
// when given by name; a spreadsheet is skipped and counted as one.
TEST_F(CliTest, AFolderRunTakesDamagedPackagesAndCountsWhatItSkips)
{
    const auto in = m_scratch / "in";
    std::filesystem::create_directories(in);
    testsupport::WriteFileBytes(in / "truncated.docx", CutPackage());
    testsupport::WriteFileBytes(in / "sheet.xlsx", SpreadsheetPackage());
    std::ofstream(in / "notes.txt") << "text";
    const auto report = m_scratch / "r.jsonl";
    const auto r = Run(Cli({"--lang", "English", "--report", report.string(), "-o", Out().string(), in.string()},
                           "repair"));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(ReadText(report));
    ASSERT_EQ(lines.size(), 1u) << ReadText(report);
    const auto fields = ReportFields(lines[0]);
    EXPECT_EQ(fields.at("input"), "\"" + (in / "truncated.docx").string() + "\"");
    EXPECT_EQ(fields.at("kind"), "\"docx\"");
    EXPECT_EQ(fields.at("outcome"), "\"repaired\"");
    EXPECT_NE(r.err.find("1 repaired, 0 failed, 0 cancelled, 2 skipped (1 spreadsheet or presentation, 1 other file)"),
              std::string::npos)
        << r.err;
}

// A file or folder of a walk that cannot be read is reported with the
// system's reason, and the run says it failed.
TEST_F(CliTest, UnreadableFilesAndFoldersAreReportedWithTheSystemsReason)
{
    const auto in = m_scratch / "in";
    std::filesystem::create_directories(in / "closed");
    testsupport::WriteFileBytes(in / "closed" / "inside.doc", OwnBinaryDocument());
    testsupport::WriteFileBytes(in / "locked.doc", OwnBinaryDocument());
    testsupport::WriteFileBytes(in / "ok.doc", OwnBinaryDocument());
    ::chmod((in / "locked.doc").c_str(), 0);
    ::chmod((in / "closed").c_str(), 0);
    const auto report = m_scratch / "r.jsonl";
    const auto r = Run(WithoutReadOverride(
        Cli({"-r", "--lang", "English", "--report", report.string(), "-o", Out().string(), in.string()}, "repair")));
    ::chmod((in / "closed").c_str(), 0755);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string denied = std::strerror(EACCES);
    for (const auto& path : {in / "locked.doc", in / "closed"})
        EXPECT_NE(r.err.find("quorvel-cli: " + path.string() + ": " + denied + "\n"), std::string::npos) << r.err;
    const auto lines = Lines(ReadText(report));
    ASSERT_EQ(lines.size(), 3u) << ReadText(report);
    const std::pair<std::filesystem::path, const char*> expected[] = {
        {in / "locked.doc", "\"failed\""}, {in / "ok.doc", "\"repaired\""}, {in / "closed", "\"failed\""}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto fields = ReportFields(lines[i]);
        EXPECT_EQ(fields.at("input"), "\"" + expected[i].first.string() + "\"");
        EXPECT_EQ(fields.at("outcome"), expected[i].second);
        if (i != 1) {
            EXPECT_EQ(fields.at("message"), "\"" + denied + "\"");
        }
    }
}

// ---- --jobs -------------------------------------------------------------------------

// The processes repairing at once: each waiting engine leaves a marker
// named after its process.
std::set<std::string> MarkedProcesses(const std::filesystem::path& marker)
{
    std::set<std::string> pids;
    for (const auto& entry : std::filesystem::directory_iterator(marker.parent_path()))
        if (const auto name = entry.path().filename().string(); name.starts_with(marker.filename().string() + "."))
            pids.insert(name.substr(marker.filename().string().size() + 1));
    return pids;
}

std::set<std::string> WaitForProcesses(const std::filesystem::path& marker, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (MarkedProcesses(marker).size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return MarkedProcesses(marker);
}

// --jobs 4 with four files runs four processes from the start.
TEST_F(CliTest, FourJobsRunFourProcessesAtOnce)
{
    std::vector<std::string> args = {"--jobs", "4", "-o", Out().string()};
    for (const char* name : {"a.docx", "b.docx", "c.docx", "d.docx"})
        args.push_back(Damaged(name, OwnPackage()).string());
    const auto marker = m_scratch / "engine";
    auto launch = Cli(args, "wait-for-cancel");
    launch.env["QUORVEL_SCRIPTED_MARKER"] = marker.string();
    Running cli(launch, m_scratch.path());
    EXPECT_EQ(WaitForProcesses(marker, 4).size(), 4u);
    kill(cli.Pid(), SIGINT);
    EXPECT_EQ(cli.Wait().status, 1);
}

// A repair process killed in the middle of a file fails that file alone;
// the other files are repaired by the processes left and new ones.
TEST_F(CliTest, AKilledRepairProcessFailsOnlyItsOwnFile)
{
    const auto report = m_scratch / "r.jsonl";
    std::vector<std::string> args = {"--jobs", "2", "--report", report.string(), "-o", Out().string()};
    for (const char* name : {"a-wait.docx", "b.docx", "c.docx", "d.docx", "e.docx"})
        args.push_back(Damaged(name, OwnPackage()).string());
    const auto marker = m_scratch / "engine";
    auto launch = Cli(args, "wait-if-named");
    launch.env["QUORVEL_SCRIPTED_MARKER"] = marker.string();
    Running cli(launch, m_scratch.path());
    const auto waiting = WaitForProcesses(marker, 1);
    ASSERT_EQ(waiting.size(), 1u);
    kill(std::stoi(*waiting.begin()), SIGKILL);
    const auto r = cli.Wait();
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = Lines(ReadText(report));
    ASSERT_EQ(lines.size(), 5u) << ReadText(report);
    EXPECT_EQ(ReportFields(lines[0]).at("outcome"), "\"failed\"");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(ReportFields(lines[i]).at("outcome"), "\"repaired\"") << lines[i];
    EXPECT_EQ(FilesIn(Out()).size(), 4u);
}

// A name that is not UTF-8 comes back as it is on disk, through the
// processes of a --jobs run: printed, and in the report as Python's
// os.fsdecode writes it.
TEST_F(CliTest, ANameThatIsNotUtf8ComesBackAsItIsOnDisk)
{
    const auto latin = Damaged("caf\xe9.doc", OwnBinaryDocument());
    const auto other = Damaged("other.doc", OwnBinaryDocument());
    const auto report = m_scratch / "r.jsonl";
    const auto r = Run(Cli({"--jobs", "2", "--report", report.string(), "-o", Out().string(), latin.string(),
                            other.string()},
                           "repair"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto printed = Lines(r.out);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(printed[0])) << printed[0];
    EXPECT_NE(printed[0].find("Repaired caf\xe9 "), std::string::npos) << printed[0];
    const auto text = ReadText(report);
    EXPECT_NE(text.find("\"input\":\"" + (m_scratch / "caf").string() + "\\udce9.doc\""), std::string::npos) << text;
    EXPECT_EQ(text.find("ufffd"), std::string::npos) << text;
}

// ---- words ------------------------------------------------------------------------

// A file that cannot be opened, an empty one, one that is no Word document
// and a Word document too damaged to repair: four messages, each in the
// chosen language, one line each.
TEST_F(CliTest, EachReasonAFileFailsHasItsOwnWords)
{
    const auto missing = (m_scratch / "absent.doc").string();
    const auto empty = Damaged("empty.doc", {});
    const auto text = Damaged("text.doc", std::vector<std::uint8_t>(3000, 'a'));
    const auto damaged = Damaged("damaged.doc", OwnBinaryDocument());
    for (int language : {0, 2, 4}) {
        SCOPED_TRACE(language);
        const auto report = m_scratch / ("r" + std::to_string(language) + ".jsonl");
        const auto r = Run(Cli({"--lang", std::string(app::LanguageName(language)), "--report", report.string(),
                                "-o", Out().string(), missing, empty.string(), text.string(), damaged.string()},
                               "cannot-repair"));
        EXPECT_EQ(r.status, 1);
        const std::string expected[] = {
            "quorvel-cli: " + missing + ": " + std::strerror(ENOENT),
            empty.string() + ": " + Text("IDS_CLI_EMPTY", language),
            text.string() + ": " + Text("IDS_CLI_NOT_WORD", language),
            damaged.string() + ": " + Text("IDS_CLI_TOO_DAMAGED", language),
        };
        std::set<std::string> messages;
        for (const auto& line : expected) {
            EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << r.err;
            messages.insert(line.substr(line.rfind(": ")));
        }
        EXPECT_EQ(messages.size(), 4u);
        EXPECT_EQ(r.err.find("%"), std::string::npos) << "no percentages in a pipe: " << r.err;
        EXPECT_EQ(r.err.find(Text("IDS_REPAIRING", language)), std::string::npos) << r.err;
        EXPECT_EQ(Lines(ReadText(report)).size(), 4u);
    }
}

TEST_F(CliTest, VersionSaysTheVersion)
{
    const auto r = Run(Cli({"--version"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("quorvel-cli ")) << r.out;
    EXPECT_NE(r.out.find_first_of("0123456789"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty());
}

// In a pipe each file has one line: what came back and that it was saved.
TEST_F(CliTest, InAPipeEachRepairedFileHasOneLine)
{
    const auto a = Damaged("a.doc", OwnBinaryDocument());
    const auto b = Damaged("b.docx", OwnPackage());
    const auto r = Run(Cli({"--lang", "English", "-o", Out().string(), a.string(), b.string()}, "repair"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 3u) << r.err;
    // The two files are repaired side by side: each line comes when its
    // file is done, in either order.
    const bool aFirst = lines[0].starts_with(a.string() + ": ");
    const std::string& aLine = lines[aFirst ? 0 : 1];
    const std::string& bLine = lines[aFirst ? 1 : 0];
    EXPECT_TRUE(aLine.starts_with(a.string() + ": What came back")) << aLine;
    EXPECT_TRUE(aLine.ends_with(Text("IDS_SAVE_COMPLETED"))) << aLine;
    EXPECT_TRUE(bLine.starts_with(b.string() + ": ")) << bLine;
    EXPECT_TRUE(lines[2].starts_with("quorvel-cli: 2 repaired")) << lines[2];
}

}  // namespace
