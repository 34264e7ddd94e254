// The fixture of the quorvel-cli end-to-end tests: quorvel-cli as a user runs
// it, a separate process, with damaged documents of our own and a private
// temporary folder per test.
#pragma once

#include "app/LanguageStore.h"
#include "cli/CliLauncher.h"
#include "job/WorkFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <linux/fs.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


namespace clitest {

inline const std::filesystem::path kBin = QUORVEL_BIN_DIR;

// ---- damaged documents of our own ------------------------------------------

inline std::vector<std::uint8_t> OwnPackage()
{
    std::vector<std::uint8_t> b = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00};
    b.resize(4096, 'p');
    return b;
}

// A package whose first entry names a Word main part, as a folder walk
// recognises one.
inline std::vector<std::uint8_t> OwnWordPackage()
{
    const std::string name = "word/document.xml";
    std::vector<std::uint8_t> b = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00};
    b.resize(26, 0);
    b.push_back(static_cast<std::uint8_t>(name.size()));
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), name.begin(), name.end());
    b.resize(4096, 'p');
    return b;
}

inline std::vector<std::uint8_t> OwnBinaryDocument()
{
    std::vector<std::uint8_t> b(6144, 0);
    const std::uint8_t header[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(header), std::end(header), b.begin());
    b[0x18] = 0x3E;
    b[0x1A] = 0x03;
    b[0x1C] = 0xFE;
    b[0x1D] = 0xFF;
    b[0x1E] = 0x09;
    b[512] = 0xEC;
    b[513] = 0xA5;
    return b;
}

// Whether name is "Repaired TITLE D-M-YYYY, H-M-S.EXT" with the date and
// time of the moment (one or two digits each, four for the year). Checked
// by hand: std::regex draws a false uninitialised-use warning from GCC 12
// in the sanitizer build.
inline bool IsSuggestedName(const std::string& name, const std::string& title, const std::string& extension)
{
    const std::string head = "Repaired " + title + " ";
    const std::string tail = "." + extension;
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return false;
    const std::string moment = name.substr(head.size(), name.size() - head.size() - tail.size());
    // The widths each field may have, and what follows it.
    const struct {
        std::size_t minDigits, maxDigits;
        const char* separator;
    } fields[] = {{1, 2, "-"}, {1, 2, "-"}, {4, 4, ", "}, {1, 2, "-"}, {1, 2, "-"}, {1, 2, ""}};
    std::size_t at = 0;
    for (const auto& field : fields) {
        std::size_t digits = 0;
        while (at + digits < moment.size() && std::isdigit(static_cast<unsigned char>(moment[at + digits])))
            ++digits;
        if (digits < field.minDigits || digits > field.maxDigits)
            return false;
        at += digits;
        if (moment.compare(at, std::strlen(field.separator), field.separator) != 0)
            return false;
        at += std::strlen(field.separator);
    }
    return at == moment.size();
}

// ---- fixture ---------------------------------------------------------------------

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::InitLanguageStore(kBin);
        std::filesystem::create_directories(Tmp());
        std::filesystem::create_directories(Out());
    }

    // The private temporary folder lives under our own TMPDIR, so each test
    // has work files of its own.
    std::filesystem::path Tmp() const { return m_scratch / "tmp"; }
    std::filesystem::path Out() const { return m_scratch / "out"; }
    std::filesystem::path WorkFolder() const { return Tmp() / ("quorvel-" + std::to_string(getuid())); }

    std::filesystem::path Damaged(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto file = m_scratch / name;
        testsupport::WriteFileBytes(file, bytes);
        return file;
    }

    Launch Cli(std::vector<std::string> args, const std::string& script = {}) const
    {
        Launch launch{kBin / (script.empty() ? "quorvel-cli" : "quorvel-cli-scripted"), std::move(args),
                      {{"TMPDIR", Tmp().string()}, {"XDG_RUNTIME_DIR", m_scratch.path().string()}}, {}};
        if (!script.empty())
            launch.env["QUORVEL_SCRIPTED_ENGINE"] = script;
        return launch;
    }

    Finished Run(const Launch& launch) { return Running(launch, m_scratch.path()).Wait(); }

    // The launch as an ordinary user meets files: root reads every file
    // whatever its mode, so it runs without the two capabilities that let
    // it (nothing to change for anyone else).
    static Launch WithoutReadOverride(Launch launch)
    {
        if (::geteuid() != 0)
            return launch;
        launch.args.insert(launch.args.begin(),
                           {"--bounding-set=-dac_override,-dac_read_search", "--", launch.program.string()});
        launch.program = "/usr/bin/setpriv";
        return launch;
    }

    // What the language file of index says for key.
    static std::string Text(const std::string& key, int language = 0)
    {
        app::UseLanguage(language);
        return LoadLangText(key);
    }

    // The work files the job uses, as left in the private folder.
    // Each run works in a folder of its own ("run-<pid>") inside the
    // private folder and removes it at its end: a run folder left behind
    // counts as left over too.
    std::vector<std::string> WorkFilesLeft() const
    {
        std::vector<std::string> left;
        std::vector<std::filesystem::path> folders = {WorkFolder()};
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(WorkFolder(), error))
            if (entry.is_directory() && entry.path().filename().string().starts_with("run-")) {
                folders.push_back(entry.path());
                left.push_back(entry.path().filename().string());
            }
        for (const auto& folder : folders)
            for (auto name : {workfiles::kPackageCopy, workfiles::kScanScratch, workfiles::kRepairedPackage,
                              workfiles::kRepairedDocument})
                if (std::filesystem::exists(folder / name))
                    left.emplace_back(name);
        return left;
    }

    testsupport::ScratchDir m_scratch;
};

// One flat JSON object of the report: each key with its value as written
// (strings without their quotes and unescaped for the plain characters the
// tests use; numbers and null as they stand). Empty when the line is not
// such an object.
inline std::map<std::string, std::string> ReportFields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    if (line.size() < 2 || line.front() != '{' || line.back() != '}')
        return {};
    std::size_t at = 1;
    auto readString = [&](std::string& out) {
        if (line[at] != '"')
            return false;
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size())
                ++at;
            out += line[at];
        }
        return line[at++] == '"';
    };
    while (at < line.size() - 1) {
        std::string key, value;
        if (!readString(key) || line[at++] != ':')
            return {};
        if (line[at] == '"') {
            if (!readString(value))
                return {};
            value = "\"" + value + "\"";
        } else {
            while (at < line.size() - 1 && line[at] != ',')
                value += line[at++];
        }
        fields[key] = value;
        if (line[at] == ',')
            ++at;
    }
    return fields;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every input has its line, in order, with every field and its type: a
// repaired binary document, a repaired package, a file that is no Word
}  // namespace clitest
