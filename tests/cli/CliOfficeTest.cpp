// quorvel-cli end to end with the office standing in for Word.
#include "app/LanguageStore.h"
#include "cli/CliLauncher.h"
#include "job/WorkFiles.h"
#include "samples/tools/SampleDocuments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fstream>

#include <unistd.h>

using namespace clitest;

namespace {

const std::filesystem::path kBin = QUORVEL_BIN_DIR;
const std::filesystem::path kSamples = std::filesystem::path(QUORVEL_SOURCE_DIR) / "samples";

// Finds ascii either as plain bytes or with a zero byte after each character, the way ASCII text
// looks in UTF-16 little-endian: "ab" is also looked for as "a\0b\0".
bool ContainsText(const std::string& bytes, const std::string& ascii)
{
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return bytes.find(ascii) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// Runs quorvel-cli as a separate process against this test's own scratch folder. Every run writes
// stdout.txt and stderr.txt in the same place, so each run's output must be read before the next
// run starts.
class CliOfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::InitLanguageStore(kBin);
        // The check on IDS_SAVE_COMPLETED compares stderr from a run with --lang English against
        // the text of language 0.
        app::UseLanguage(0);
        // The folder passed as TMPDIR must exist before any run; the tests look for the private
        // work folder inside it.
        std::filesystem::create_directories(m_scratch / "tmp");
        std::filesystem::create_directories(Out());
    }
    std::filesystem::path Out() const { return m_scratch / "out"; }
    // The private folder named after the real uid, as the tests expect the program to create it
    // under TMPDIR.
    std::filesystem::path WorkFolder() const
    {
        return m_scratch / "tmp" / ("quorvel-" + std::to_string(getuid()));
    }

    Finished Run(std::vector<std::string> args)
    {
        // TMPDIR and XDG_RUNTIME_DIR point into the scratch folder, so the runs of one test do not
        // share these folders with other tests.
        const Launch launch{kBin / "quorvel-cli", std::move(args),
                            {{"TMPDIR", (m_scratch / "tmp").string()}, {"XDG_RUNTIME_DIR", m_scratch.path().string()}},
                            {}};
        // The temporary Running is destroyed only after Wait() has cleared its pid, so the
        // finished child is not killed again.
        return Running(launch, m_scratch.path()).Wait();
    }

    // Splits on '\n'; a final newline adds no empty line.
    std::vector<std::string> Lines(const std::string& text) const
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    testsupport::ScratchDir m_scratch;
};

TEST_F(CliOfficeTest, BinaryDocumentsAreRepairedAndSaved)
{
    QUORVEL_REQUIRE_CORPUS();
    // An undamaged document, its damaged copy and a bundled sample: three inputs, so stdout must
    // name three copies.
    const auto intact = testsupport::CorpusDir() / "doc/poi_simple.doc";
    const auto wiped = m_scratch / "wiped.doc";  // the same document with its directory and FAT gone
    testsupport::WriteFileBytes(wiped, samples::DamageDocument(testsupport::ReadFileBytes(intact)));
    const auto sample = kSamples / "damaged-letter.doc";
    // Taken before the run, so the checks after it show that the inputs were left as they were.
    const auto intactBefore = testsupport::Fingerprint(intact);
    const auto sampleBefore = testsupport::Fingerprint(sample);

    const auto r = Run({"--lang", "English", "-o", Out().string(), intact.string(), wiped.string(), sample.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto saved = Lines(r.out);
    ASSERT_EQ(saved.size(), 3u) << r.out;
    for (const auto& file : saved) {
        SCOPED_TRACE(file);
        EXPECT_EQ(std::filesystem::path(file).parent_path(), Out());
        EXPECT_EQ(std::filesystem::path(file).extension(), ".doc");
        // Every copy must start with the same eight-byte header as this format's files.
        EXPECT_TRUE(ReadText(file).starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    }
    // Saved copies come back in input order, so saved[2] belongs to the sample. Its text may be
    // stored as one-byte or two-byte characters, which is why ContainsText tries both.
    EXPECT_TRUE(ContainsText(ReadText(saved[2]), "sphinx of black quartz")) << "the sample's letter came back";
    EXPECT_NE(r.err.find(LoadLangText("IDS_SAVE_COMPLETED")), std::string::npos);
    EXPECT_EQ(testsupport::Fingerprint(intact), intactBefore);
    EXPECT_EQ(testsupport::Fingerprint(sample), sampleBefore);
    // All three work files must be gone once the run ends.
    for (auto name : {workfiles::kPackageCopy, workfiles::kRepairedPackage, workfiles::kRepairedDocument})
        EXPECT_FALSE(std::filesystem::exists(WorkFolder() / name)) << name;
}

TEST_F(CliOfficeTest, PackagesAreRepairedAndSaved)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto intact = testsupport::CorpusDir() / "docx/docx4j_hellowordonline.docx";
    const auto cut = m_scratch / "cut.docx";  // the same package cut short inside its last entry
    testsupport::WriteFileBytes(cut, samples::DamagePackage(testsupport::ReadFileBytes(intact)));
    const auto sample = kSamples / "damaged-letter.docx";
    // A package under a .doc name must still come back as .docx (checked at 486).
    const auto named = m_scratch / "package-named.doc";  // the kind is told by content
    std::filesystem::copy_file(sample, named);
    const auto before = testsupport::Fingerprint(intact);

    const auto r = Run({"--lang", "English", "-o", Out().string(), intact.string(), cut.string(), sample.string(),
                        named.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto saved = Lines(r.out);
    ASSERT_EQ(saved.size(), 4u) << r.out;
    for (const auto& file : saved) {
        SCOPED_TRACE(file);
        EXPECT_EQ(std::filesystem::path(file).extension(), ".docx");
        const auto bytes = ReadText(file);
        EXPECT_TRUE(bytes.starts_with("PK\x03\x04"));
        // A starting signature alone would also match a truncated package, so the end record is
        // looked for as well.
        EXPECT_NE(bytes.find("PK\x05\x06"), std::string::npos) << "a complete package with its end record";
    }
    EXPECT_EQ(testsupport::Fingerprint(intact), before);
    for (auto name : {workfiles::kPackageCopy, workfiles::kRepairedPackage, workfiles::kRepairedDocument})
        EXPECT_FALSE(std::filesystem::exists(WorkFolder() / name)) << name;
}

// Every format the copy may be saved in, for one binary document and one
// package: the office writes each with its own filter, the report says what
// came back, and its word count is the office's own count of the text.
TEST_F(CliOfficeTest, CopiesAreWrittenInEveryFormatAskedFor)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto doc = testsupport::CorpusDir() / "doc/poi_simple.doc";
    const auto docx = testsupport::CorpusDir() / "docx/docx4j_hellowordonline.docx";
    struct Format {
        const char* name;
        std::string start;  // what every copy in the format starts with
    };
    // The empty start for txt makes its starts_with check always pass; its text is checked at 538.
    const Format formats[] = {
        {"doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},
        {"docx", "PK\x03\x04"},
        {"odt", "PK\x03\x04"},
        {"pdf", "%PDF-"},
        {"txt", ""},
    };
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        // One output folder per format, so copies from different formats cannot overwrite one
        // another.
        const auto out = Out() / format.name;
        std::filesystem::create_directories(out);
        // With --report -, one JSON line per input goes to stdout, in input order: the document
        // first, then the package.
        const auto r = Run({"--lang", "English", "--format", format.name, "--report", "-", "-o", out.string(),
                            doc.string(), docx.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        // The comma after each count keeps "words":9 from matching a longer number such as 90.
        const std::pair<const char*, const char*> expected[] = {{"This is a simple file", "\"words\":9,"},
                                                                {"Hello World from Word Online", "\"words\":5,"}};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(expected[i].second), std::string::npos) << lines[i];
            const auto at = lines[i].find("\"output\":\"");
            ASSERT_NE(at, std::string::npos) << lines[i];
            // The 10 skips the characters of "output":" and lands on the first character of the
            // path.
            const auto begin = at + 10;
            // The path ends at the next quote, so this relies on the report path having no escaped
            // quote.
            const std::filesystem::path copy = lines[i].substr(begin, lines[i].find('"', begin) - begin);
            EXPECT_EQ(copy.extension(), std::string(".") + format.name);
            const std::string bytes = ReadText(copy);
            EXPECT_TRUE(bytes.starts_with(format.start)) << copy;
            if (std::string(format.name) == "odt") {
                EXPECT_NE(bytes.find("application/vnd.oasis.opendocument.text"), std::string::npos);
            }
            if (std::string(format.name) == "txt") {
                EXPECT_NE(bytes.find(expected[i].first), std::string::npos) << bytes;
                EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << "UTF-8 without a byte-order mark";
            }
        }
    }
    // After all five runs, no converted result may remain for any extension, not only the last
    // format's.
    for (auto extension : workfiles::kConvertedExtensions)
        EXPECT_FALSE(std::filesystem::exists(WorkFolder() /
                                             (std::string(workfiles::kConvertedResult) + "." + std::string(extension))))
            << "a converted copy is not left behind after a later job";
    // Nothing of the runs is left in $TMPDIR, the office's own folder
    // ("lu…tmp") neither: only the private folder with the prepared office
    // profile that later runs copy.
    std::vector<std::string> left;
    // The only thing allowed in TMPDIR is the private folder itself.
    for (const auto& entry : std::filesystem::directory_iterator(m_scratch / "tmp"))
        if (entry.path() != WorkFolder())
            left.push_back(entry.path().filename().string());
    // Inside the private folder, only the office-profile-* entries may remain.
    for (const auto& entry : std::filesystem::directory_iterator(WorkFolder()))
        if (!entry.path().filename().string().starts_with("office-profile-"))
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// A folder of damaged corpus documents repaired two at a time gives the
// same copies (names and counts) as one at a time, and leaves no office
// and no work file behind.
TEST_F(CliOfficeTest, TwoAtATimeGivesWhatOneAtATimeGives)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto in = m_scratch / "in";
    // The nested folder makes -r recurse, and lets the test check that the output folder gets the
    // same subfolder (594).
    std::filesystem::create_directories(in / "more");
    testsupport::WriteFileBytes(in / "simple.doc",
                                samples::DamageDocument(testsupport::ReadFileBytes(testsupport::CorpusDir() / "doc/poi_simple.doc")));
    testsupport::WriteFileBytes(in / "more" / "hello.docx",
                                samples::DamagePackage(testsupport::ReadFileBytes(
                                    testsupport::CorpusDir() / "docx/docx4j_hellowordonline.docx")));
    std::filesystem::copy_file(kSamples / "damaged-letter.doc", in / "more" / "letter.doc");
    std::filesystem::copy_file(kSamples / "damaged-letter.docx", in / "letter.docx");

    std::vector<std::vector<std::string>> runs;
    // runs[0] holds the one-at-a-time result and runs[1] the two-at-a-time result.
    for (const char* jobs : {"1", "2"}) {
        const auto out = Out() / jobs;
        std::filesystem::create_directories(out);
        const auto r = Run({"--lang", "English", "-r", "--jobs", jobs, "--report", "-", "-o", out.string(), in.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> described;
        for (std::string line : Lines(r.out)) {
            // The same but for the time taken and the moment in the names.
            line.erase(line.find(",\"output\""));
            described.push_back(line);
        }
        // Four inputs give four report lines.
        ASSERT_EQ(described.size(), 4u) << r.out;
        // Counted recursively, so copies written into out/more are counted too.
        std::size_t copies = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
            copies += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(copies, 4u);
        EXPECT_TRUE(std::filesystem::exists(out / "more")) << "the subfolder is made again";
        runs.push_back(described);
    }
    // Compares the line lists in order, so the report with two jobs must list the files in the
    // same order as with one.
    EXPECT_EQ(runs[0], runs[1]);
    // Passed as error_code, so a missing work folder ends the loop instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(WorkFolder(), error))
        EXPECT_FALSE(entry.path().filename().string().starts_with("run-")) << entry.path() << " left behind";
}

// A run of many files starts one office per repair process, not one per
// file, and what each file gives back is what it gives repaired alone: the
// office handed from one repair to the next carries nothing of the last.
TEST_F(CliOfficeTest, ManyFilesShareAnOfficeAndGiveWhatEachGivesAlone)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto in = m_scratch / "in";
    std::filesystem::create_directories(in);
    testsupport::WriteFileBytes(in / "a-simple.doc",
                                samples::DamageDocument(testsupport::ReadFileBytes(testsupport::CorpusDir() / "doc/poi_simple.doc")));
    // Undamaged, unlike the other three, so the shared office is also handed a document that needs
    // little repair.
    std::filesystem::copy_file(testsupport::CorpusDir() / "doc/abiword_wv-complex_sections.doc", in / "b-sections.doc");
    std::filesystem::copy_file(kSamples / "damaged-letter.docx", in / "c-letter.docx");
    testsupport::WriteFileBytes(in / "d-hello.docx",
                                samples::DamagePackage(testsupport::ReadFileBytes(
                                    testsupport::CorpusDir() / "docx/docx4j_hellowordonline.docx")));

    // Every office start writes its pid to a log, then becomes the office.
    const auto log = m_scratch / "starts.log";
    const auto office = m_scratch / "office";
    {
        std::ofstream script(office);
        // exec keeps the shell's pid, so each pid in the log is the office process itself.
        script << "#!/bin/sh\necho $$ >> '" << log.string() << "'\nexec /usr/lib/libreoffice/program/soffice.bin \"$@\"\n";
    }
    // Makes the script executable for its owner.
    std::filesystem::permissions(office, std::filesystem::perms::owner_all);
    const auto run = [&](std::vector<std::string> args) {
        // Cleared before each run, so starts() counts only the offices of that run.
        std::filesystem::remove(log);
        // QUORVEL_OFFICE points the run at the wrapper, so every office start leaves a line in the
        // log.
        const Launch launch{kBin / "quorvel-cli", std::move(args),
                            {{"TMPDIR", (m_scratch / "tmp").string()},
                             {"XDG_RUNTIME_DIR", m_scratch.path().string()},
                             {"QUORVEL_OFFICE", office.string()}},
                            {}};
        return Running(launch, m_scratch.path()).Wait();
    };
    const auto described = [&](const std::string& out) {
        std::vector<std::string> lines;
        for (std::string line : Lines(out)) {
            EXPECT_NE(line.find("\"outcome\":\"repaired\""), std::string::npos) << line;
            line.erase(line.find(",\"output\""));  // the moment in the names, and the time taken
            lines.push_back(line);
        }
        return lines;
    };
    // Reads the whitespace-separated pids until the first read fails, so an absent log gives an
    // empty list.
    const auto starts = [&] {
        std::vector<pid_t> pids;
        std::ifstream in(log);
        for (pid_t pid = 0; in >> pid;)
            pids.push_back(pid);
        return pids;
    };

    std::vector<std::string> alone;
    // Repaired one file per run, in the same a-to-d order as the folder runs report them, so the
    // lists at 668 can be compared directly.
    for (const char* name : {"a-simple.doc", "b-sections.doc", "c-letter.docx", "d-hello.docx"}) {
        const auto r = run({"--lang", "English", "--report", "-", "-o", Out().string(), (in / name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = described(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_NE(lines[0].find("\"words\":"), std::string::npos);
        // The comma keeps 0 from matching a count such as 05; a count of zero means no text came
        // back.
        EXPECT_EQ(lines[0].find("\"words\":0,"), std::string::npos) << "nothing came back of " << name;
        alone.push_back(lines[0]);
    }
    // Expected offices per run: one with one job and two with two jobs, however many files there
    // are.
    for (const auto& [jobs, offices] : std::vector<std::pair<std::string, std::size_t>>{{"1", 1}, {"2", 2}}) {
        const auto out = Out() / jobs;
        std::filesystem::create_directories(out);
        const auto r = run({"--lang", "English", "--jobs", jobs, "--report", "-", "-o", out.string(), in.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(described(r.out), alone) << "--jobs " << jobs;
        const auto pids = starts();
        EXPECT_EQ(pids.size(), offices) << "offices started with --jobs " << jobs;
        // Signal 0 sends nothing and only tests the pid; a nonzero result means that office is no
        // longer there.
        for (const pid_t pid : pids)
            EXPECT_NE(::kill(pid, 0), 0) << "office " << pid << " still runs after the run";
    }
}

}  // namespace
