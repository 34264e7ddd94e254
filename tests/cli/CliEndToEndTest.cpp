// quorvel-cli as a user runs it: a separate process, its output, its exit
// status and the files it leaves. "quorvel-cli" has the program's engines;
// "quorvel-cli-scripted" has engines whose behaviour each test chooses.
#include "cli/CliFixture.h"

using namespace clitest;

namespace {

// ---- the command line -------------------------------------------------------------

TEST_F(CliTest, HelpExplainsItself)
{
    // Run starts quorvel-cli as a process of its own and returns its exit status, with standard
    // output and standard error captured separately.
    const auto r = Run(Cli({"--help"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: quorvel-cli"), std::string::npos);
    EXPECT_NE(r.out.find("--force"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
}

TEST_F(CliTest, UsageErrorsExitWithTwo)
{
    // The cases are no file, an unknown option, an unknown language, -o with no value, and several
    // files with an -o that is no existing folder. Each ends with status 2, a pointer to --help on
    // standard error and nothing on standard output.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "a.doc"},
        {"--lang", "Klingon", "a.doc"},
        {"-o"},
        {"-o", (m_scratch / "not-a-folder").string(), "a.doc", "b.doc"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto r = Run(Cli(args));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// ---- with the program's engines -----------------------------------------------------

// The system's reason, as every program on it gives one, whatever the
// language of the messages.
TEST_F(CliTest, AFileThatCannotBeOpenedIsReportedWithTheSystemsReason)
{
    const auto missing = (m_scratch / "absent.doc").string();
    for (int language : {0, 1, 2}) {
        const auto r = Run(Cli({"--lang", std::string(app::LanguageName(language)), missing}));
        EXPECT_EQ(r.status, 1);
        // The reason comes from strerror, unchanged by --lang, after the program's name and the
        // path.
        EXPECT_EQ(r.err, "quorvel-cli: " + missing + ": " + std::strerror(ENOENT) + "\n");
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(CliTest, ATextFileIsNoWordDocument)
{
    const auto file = Damaged("notes.docx", std::vector<std::uint8_t>(3000, 'a'));
    const auto r = Run(Cli({"--lang", "English", file.string()}));
    EXPECT_EQ(r.status, 1);
    // Content that is not Word fails with status 1 despite the .docx name. The message carries the
    // path but not the program's name, and no work file remains.
    EXPECT_EQ(r.err, file.string() + ": " + Text("IDS_CLI_NOT_WORD") + "\n");
    EXPECT_TRUE(WorkFilesLeft().empty());
}

// ---- with scripted engines ----------------------------------------------------------

TEST_F(CliTest, RepairedCopiesGetTheSuggestedNameAndTheirKind)
{
    // The kind of each input comes from its content: the package named .doc becomes a .docx, while
    // the binary documents keep their own extension, lower-cased for plain.DOC.
    const auto package = Damaged("letter.doc", OwnPackage());      // a package named .doc
    const auto binary = Damaged("memo.docx", OwnBinaryDocument());  // a binary document named .docx
    const auto plain = Damaged("plain.DOC", OwnBinaryDocument());
    const auto before = testsupport::Fingerprint(package);

    // The "repair" script makes each engine write a fixed text, which the checks below read back
    // to tell which engine handled each file.
    const auto r = Run(Cli({"-o", Out().string(), package.string(), binary.string(), plain.string()}, "repair"));
    ASSERT_EQ(r.status, 0) << r.err;

    // Standard output carries one saved path per line, in the order the files were given.
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const std::pair<const char*, const char*> expected[] = {
        {"letter", "docx"}, {"memo", "docx"}, {"plain", "doc"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::filesystem::path saved = lines[i];
        EXPECT_EQ(saved.parent_path(), Out());
        EXPECT_TRUE(IsSuggestedName(saved.filename().string(), expected[i].first, expected[i].second)) << saved;
        EXPECT_TRUE(std::filesystem::exists(saved));
    }
    EXPECT_EQ(ReadText(lines[0]), "repaired package");
    EXPECT_EQ(ReadText(lines[1]), "repaired binary document of 6144 bytes");
    EXPECT_TRUE(WorkFilesLeft().empty()) << "the temporary results are deleted after saving";
    // The damaged input is left unchanged.
    EXPECT_EQ(testsupport::Fingerprint(package), before);
}

// document. The summary line goes to standard error as well.
TEST_F(CliTest, TheReportTellsWhatCameBackForEveryFile)
{
    const auto binary = Damaged("memo.doc", OwnBinaryDocument());
    const auto package = Damaged("letter.docx", OwnPackage());
    const auto text = Damaged("notes.doc", std::vector<std::uint8_t>(3000, 'a'));
    const auto report = m_scratch / "report.jsonl";
    // One of the three inputs is text named .doc, so the run ends with status 1, yet the two
    // repairs are still saved and reported.
    const auto r = Run(Cli({"--lang", "English", "--report", report.string(), "-o", Out().string(), binary.string(),
                            package.string(), text.string()},
                           "repair"));
    EXPECT_EQ(r.status, 1) << "one file failed";
    EXPECT_EQ(Lines(r.out).size(), 2u) << "the saved paths still go to standard output";
    EXPECT_NE(r.err.find(binary.string() + ": What came back — words: about 1,234, tables: 3, pictures: 2. About 75 %"),
              std::string::npos)
        << r.err;

    // There is one JSON line per input, in argument order, each with every field. ReportFields
    // gives the raw JSON value, so strings keep their quotes.
    const auto lines = Lines(ReadText(report));
    ASSERT_EQ(lines.size(), 3u) << ReadText(report);
    const auto doc = ReportFields(lines[0]);
    const auto docx = ReportFields(lines[1]);
    const auto failed = ReportFields(lines[2]);
    for (const auto* fields : {&doc, &docx, &failed})
        for (const char* key : {"input", "kind", "outcome", "method", "words", "paragraphs", "tables", "pictures",
                                "completeness", "output", "seconds", "message"})
            EXPECT_EQ(fields->count(key), 1u) << key;
    EXPECT_EQ(doc.at("input"), "\"" + binary.string() + "\"");
    EXPECT_EQ(doc.at("kind"), "\"doc\"");
    EXPECT_EQ(doc.at("outcome"), "\"repaired\"");
    EXPECT_EQ(doc.at("method"), "\"stream-rebuild\"");
    EXPECT_EQ(doc.at("words"), "1234");
    EXPECT_EQ(doc.at("paragraphs"), "56");
    EXPECT_EQ(doc.at("tables"), "3");
    EXPECT_EQ(doc.at("pictures"), "2");
    // Completeness is written with three decimals; the package result, which has none, gives null.
    EXPECT_EQ(doc.at("completeness"), "0.750");
    EXPECT_EQ(doc.at("output"), "\"" + Lines(r.out)[0] + "\"");
    EXPECT_EQ(doc.at("message"), "\"" + Text("IDS_SAVE_COMPLETED") + "\"");
    EXPECT_GE(std::stod(doc.at("seconds")), 0.0);
    EXPECT_EQ(docx.at("kind"), "\"docx\"");
    EXPECT_EQ(docx.at("method"), "\"salvaged-parts\"");
    EXPECT_EQ(docx.at("words"), "7");
    EXPECT_EQ(docx.at("completeness"), "null");
    // The failed file still has its line: kind unknown, method none, counts and output null, and
    // the same message it printed.
    EXPECT_EQ(failed.at("outcome"), "\"failed\"");
    EXPECT_EQ(failed.at("kind"), "\"unknown\"");
    EXPECT_EQ(failed.at("method"), "\"none\"");
    EXPECT_EQ(failed.at("words"), "null");
    EXPECT_EQ(failed.at("output"), "null");
    EXPECT_EQ(failed.at("message"), "\"" + Text("IDS_CLI_NOT_WORD") + "\"");
}

// With "--report -" standard output carries the report alone.
TEST_F(CliTest, AReportOnStandardOutputReplacesThePaths)
{
    const auto binary = Damaged("memo.doc", OwnBinaryDocument());
    const auto r = Run(Cli({"--report", "-", "-o", Out().string(), binary.string()}, "repair"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const auto fields = ReportFields(lines[0]);
    ASSERT_FALSE(fields.empty()) << lines[0];
    EXPECT_EQ(fields.at("outcome"), "\"repaired\"");
    const std::string output = fields.at("output");
    // The output value is a JSON string, so the outer quotes are cut off before the path is
    // checked.
    EXPECT_TRUE(std::filesystem::exists(output.substr(1, output.size() - 2))) << output;
}

TEST_F(CliTest, WithoutOutputTheCopyGoesToTheCurrentFolder)
{
    const auto file = Damaged("a.docx", OwnPackage());
    auto launch = Cli({file.string()}, "repair");
    // The child's current folder is where the copy lands when -o is not given.
    launch.folder = Out();
    const auto r = Run(launch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::filesystem::path(r.out.substr(0, r.out.find('\n'))).parent_path(), Out());
}

TEST_F(CliTest, AnExistingOutputIsReplacedOnlyWithForce)
{
    const auto file = Damaged("a.docx", OwnPackage());
    const auto target = Out() / "fixed.docx";
    std::ofstream(target) << "mine";

    // Without --force the existing file keeps its content, and the message names the option.
    auto r = Run(Cli({"-o", target.string(), file.string()}, "repair"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(target), "mine");

    r = Run(Cli({"--force", "-o", target.string(), file.string()}, "repair"));
    EXPECT_EQ(r.status, 0) << r.err;
    // With --force the given path is used as it is, not replaced by a suggested name.
    EXPECT_EQ(r.out, target.string() + "\n");
    EXPECT_EQ(ReadText(target), "repaired package");
}

TEST_F(CliTest, TheDamagedFileIsNeverTheOutput)
{
    const auto file = Damaged("a.docx", OwnPackage());
    const auto before = testsupport::Fingerprint(file);
    // Even with --force, naming the damaged file as the output is refused and the input stays
    // unchanged.
    const auto r = Run(Cli({"--force", "-o", file.string(), file.string()}, "repair"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::Fingerprint(file), before);
}

// Makes a folder unwritable even for root: read-only mode and, where the
// process may, the immutable attribute. False when neither holds.
bool MakeUnwritable(const std::filesystem::path& folder)
{
    // Root ignores mode bits, so access may still report the folder writable after chmod. The
    // immutable flag then blocks writes even for root, where the file system and the process's
    // rights allow setting it.
    chmod(folder.c_str(), 0555);
    if (access(folder.c_str(), W_OK) != 0)
        return true;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                           && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        close(fd);
    return immutable;
}

void MakeWritable(const std::filesystem::path& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // The immutable flag is cleared first because while it is set the folder's mode cannot be
    // changed either.
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        close(fd);
    chmod(folder.c_str(), 0755);
}

TEST_F(CliTest, AReadOnlyOutputFolderGivesAClearErrorAndKeepsTheResult)
{
    const auto file = Damaged("kept.docx", OwnPackage());
    // Skips rather than fails where neither way of blocking writes works.
    if (!MakeUnwritable(Out()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    const auto r = Run(Cli({"-o", Out().string(), file.string()}, "repair"));
    // Restored before any check, so a failing assertion cannot leave behind a folder that cannot
    // be cleaned up.
    MakeWritable(Out());

    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("cannot save"), std::string::npos) << r.err;
    const std::string marker = "kept as \"";
    const auto at = r.err.find(marker);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The kept path is the text between the marker and the next quote. It must lie in the work
    // folder and hold the repaired result, while nothing reaches the output folder.
    const std::filesystem::path kept = r.err.substr(at + marker.size(), r.err.find('"', at + marker.size()) - at - marker.size());
    EXPECT_EQ(kept.parent_path(), WorkFolder());
    EXPECT_EQ(ReadText(kept), "repaired package");
    EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

TEST_F(CliTest, AnEngineThatFindsNoOfficeEndsTheFileWithItsOwnMessage)
{
    const auto file = Damaged("a.doc", OwnBinaryDocument());
    // The "office-missing" script makes the engine fail with its own text. The run passes that
    // text on and does not add the IDS_WORD9 text.
    const auto r = Run(Cli({"--lang", "English", file.string()}, "office-missing"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no office here"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(Text("IDS_WORD9")), std::string::npos) << "the worker adds no message of its own";
}

// Runs do not meet: a quorvel-cli repairs while another is in the middle of
// a job and while the wizard holds its lock, each in a folder of its own;
// what a killed run left behind is cleared by the next one.
TEST_F(CliTest, RunsSideBySideEachInAFolderOfItsOwn)
{
    std::filesystem::create_directories(WorkFolder());
    std::filesystem::permissions(WorkFolder(), std::filesystem::perms::owner_all);
    // An exclusive lock on Quorvel.lock is held as the wizard would hold it; LOCK_NB makes the
    // test fail at once if the lock is already taken.
    const int held = open((WorkFolder() / "Quorvel.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // A run folder named after a process number no process has, with a result inside, as a killed
    // run would leave it.
    const auto dead = WorkFolder() / "run-999999999";  // no process has that number
    std::filesystem::create_directories(dead);
    std::ofstream(dead / workfiles::kRepairedDocument) << "a killed run's result";

    const auto first = Damaged("first.docx", OwnPackage());
    const auto marker = m_scratch / "engine-started";
    auto waiting = Cli({"--lang", "English", "-o", Out().string(), first.string()}, "wait-for-cancel");
    // The scripted engine creates this file once its job has begun, and the loop below waits for
    // it.
    waiting.env["QUORVEL_SCRIPTED_MARKER"] = marker.string();
    Running busy(waiting, m_scratch.path());
    // Polls every 10 ms for up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the first run never started its job";
    // Each run works in run-<pid> under the shared work folder.
    const auto busyFolder = WorkFolder() / ("run-" + std::to_string(busy.Pid()));
    ASSERT_TRUE(std::filesystem::exists(busyFolder / workfiles::kRepairedPackage));

    const auto second = Damaged("second.doc", OwnBinaryDocument());
    // The second run must succeed while the first is mid-job and the lock is held. It must leave
    // the first run's files alone and clear the dead run's folder.
    const auto r = Run(Cli({"-o", Out().string(), second.string()}, "repair"));
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(ReadText(Lines(r.out)[0]), "repaired binary document of 6144 bytes");
    EXPECT_EQ(ReadText(busyFolder / workfiles::kRepairedPackage), "repaired package")
        << "the first run's work files are its own";
    EXPECT_FALSE(std::filesystem::exists(dead)) << "a killed run's folder is cleared";

    // SIGINT cancels the waiting job, giving status 1 and removing its run folder.
    kill(busy.Pid(), SIGINT);
    EXPECT_EQ(busy.Wait().status, 1);
    EXPECT_FALSE(std::filesystem::exists(busyFolder)) << "a run removes its folder at its end";
    close(held);
}

// A folder stands for the Word documents in it, by content; with -r its
// subfolders too, made again below the output folder. Several repairs run
// at once, and the paths come out in the order of the files.
TEST_F(CliTest, FoldersAreWalkedAndRepairedSeveralAtOnce)
{
    const auto in = m_scratch / "in";
    // The input holds four documents, one recognisable only by content (c.bin). It also holds a
    // text named .doc, a non-document file and two links that are not followed.
    std::filesystem::create_directories(in / "b-sub");
    testsupport::WriteFileBytes(in / "a.doc", OwnBinaryDocument());
    testsupport::WriteFileBytes(in / "b-sub" / "c.bin", OwnWordPackage());  // a package, whatever its name
    // A package whose names are lost: the engines take it, as they would by name.
    testsupport::WriteFileBytes(in / "b-sub" / "e.docx", OwnPackage());
    testsupport::WriteFileBytes(in / "b-sub" / "d.doc", OwnBinaryDocument());
    testsupport::WriteFileBytes(in / "notes.doc", std::vector<std::uint8_t>(4000, 't'));  // text named .doc
    std::ofstream(in / "readme.txt") << "not a document";
    // A link to a document outside the folder, and one to a folder: neither
    // is followed.
    testsupport::WriteFileBytes(m_scratch / "outside.doc", OwnBinaryDocument());
    std::filesystem::create_symlink(m_scratch / "outside.doc", in / "link.doc");
    std::filesystem::create_directory_symlink(m_scratch.path(), in / "b-sub" / "loop");

    // Two repairs run at a time, yet the paths come out ordered as a, b-sub/c, b-sub/d, b-sub/e,
    // with the subfolder made again below the output folder.
    const auto r = Run(Cli({"--lang", "English", "-r", "--jobs", "2", "-o", Out().string(), in.string()}, "repair"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto saved = Lines(r.out);
    ASSERT_EQ(saved.size(), 4u) << r.out;
    const std::pair<std::filesystem::path, const char*> expected[] = {
        {Out(), "a"}, {Out() / "b-sub", "c"}, {Out() / "b-sub", "d"}, {Out() / "b-sub", "e"}};
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const std::filesystem::path file = saved[i];
        EXPECT_EQ(file.parent_path(), expected[i].first) << file;
        EXPECT_TRUE(file.filename().string().starts_with(std::string("Repaired ") + expected[i].second + " ")) << file;
    }
    EXPECT_EQ(ReadText(saved[1]), "repaired package");
    // Inside a folder, notes.doc and readme.txt are skipped rather than failed, so the status
    // stays 0; the two links are the other two skipped entries.
    EXPECT_NE(r.err.find("quorvel-cli: 4 repaired, 0 failed, 0 cancelled, 4 skipped (2 other files, 2 links)"), std::string::npos) << r.err;
    EXPECT_TRUE(WorkFilesLeft().empty()) << ::testing::PrintToString(WorkFilesLeft());

    // Without -r the subfolder is left alone.
    const auto flat = Run(Cli({"--jobs", "2", "-o", (m_scratch / "flat").string(), in.string()}, "repair"));
    // An -o folder that does not exist makes the run fail. Once it exists, only a.doc at the top
    // level is repaired.
    EXPECT_NE(flat.status, 0) << "the output folder must exist";
    std::filesystem::create_directories(m_scratch / "flat");
    const auto again = Run(Cli({"--jobs", "2", "-o", (m_scratch / "flat").string(), in.string()}, "repair"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Lines(again.out).size(), 1u) << again.out;
}

TEST_F(CliTest, CtrlCCancelsTheJobAndLeavesNoTemporaryResult)
{
    const auto first = Damaged("first.docx", OwnPackage());
    const auto second = Damaged("second.docx", OwnPackage());
    const auto marker = m_scratch / "engine-started";
    const auto report = m_scratch / "report.jsonl";
    // With one job at a time, the second file has not begun when Ctrl-C arrives.
    auto launch = Cli({"--lang", "English", "--jobs", "1", "--report", report.string(), "-o", Out().string(),
                       first.string(), second.string()},
                      "wait-for-cancel");
    launch.env["QUORVEL_SCRIPTED_MARKER"] = marker.string();

    // Started without waiting; Wait below collects the status and output.
    Running cli(launch, m_scratch.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the engine never started";
    // The result file exists before the signal, so its absence afterwards shows that the cancel
    // removed it.
    EXPECT_FALSE(WorkFilesLeft().empty()) << "the engine has written its result";
    kill(cli.Pid(), SIGINT);
    const auto r = cli.Wait();

    EXPECT_EQ(r.status, 1);
    // The cancelled file gets its line on standard error, and the file never started gets none.
    EXPECT_NE(r.err.find(first.string() + ": Information: " + Text("IDS_WORD8")), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(second.string()), std::string::npos) << "the second file is not started";
    EXPECT_TRUE(WorkFilesLeft().empty()) << ::testing::PrintToString(WorkFilesLeft());
    EXPECT_TRUE(std::filesystem::is_empty(Out()));
    // Both files have their line: the one cancelled while it ran and the
    // one never started.
    const auto lines = Lines(ReadText(report));
    ASSERT_EQ(lines.size(), 2u) << ReadText(report);
    for (const auto& line : lines) {
        const auto fields = ReportFields(line);
        ASSERT_FALSE(fields.empty()) << line;
        EXPECT_EQ(fields.at("outcome"), "\"cancelled\"") << line;
        EXPECT_EQ(fields.at("output"), "null");
    }
}

// Ctrl-C during repairs running side by side cancels every one of them:
// no copy, no work file, no run folder is left, and every file has its
// report line.
TEST_F(CliTest, CtrlCCancelsEveryRepairRunningAtOnce)
{
    std::vector<std::string> args = {"--lang", "English", "--jobs", "2", "--report", (m_scratch / "r.jsonl").string(),
                                     "-o", Out().string()};
    for (const char* name : {"a.docx", "b.docx", "c.docx"})
        args.push_back(Damaged(name, OwnPackage()).string());
    const auto marker = m_scratch / "engine-started";
    auto launch = Cli(args, "wait-for-cancel");
    launch.env["QUORVEL_SCRIPTED_MARKER"] = marker.string();
    Running cli(launch, m_scratch.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(marker)) << "no repair started";
    // A fixed pause gives the second job time to begin before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the second repair under way too
    kill(cli.Pid(), SIGINT);
    const auto r = cli.Wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(Out()));
    EXPECT_TRUE(WorkFilesLeft().empty()) << ::testing::PrintToString(WorkFilesLeft());
    const auto lines = Lines(ReadText(m_scratch / "r.jsonl"));
    // One line per file, started or not, and each must read cancelled.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines)
        EXPECT_NE(line.find("\"outcome\":\"cancelled\""), std::string::npos) << line;
}

}  // namespace
