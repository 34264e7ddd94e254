// The Debian package as the people who install it meet it: what dpkg puts
// where, what apt must install with it, the manual pages man shows, the
// launcher entry and catalogue data a desktop reads, and the completion bash
// loads. The package itself is made once by the fixture package_make
// (MakePackage.cmake), from this build, with CPack.
#include "cli/CliLauncher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;

namespace {

// Both folders are fixed at build time; SetUpTestSuite looks in kMade either for a SKIPPED note or
// for the .deb, while kBin holds the build's own programs, such as the quorvel-cli whose --help
// the tests take as the list of options.
const std::filesystem::path kMade = QUORVEL_PACKAGE_DIR;
const std::filesystem::path kBin = QUORVEL_BIN_DIR;

// A program on the PATH, or nothing.
std::filesystem::path FindTool(const std::string& name)
{
    // With PATH unset, the search falls back to "/usr/bin:/bin"; the first executable match wins,
    // and an empty path comes back when no folder has the program.
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "a::b" or a trailing colon, stands for the current folder, as
        // it does in the shell.
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        // access with X_OK skips a file of the same name that the running user cannot execute and
        // carries on to the next folder.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Each call gets a fresh ScratchDir, handed to Running with the command; Wait blocks until the
// program ends and gives its status, standard output and error text. The completion cases pass
// folder as the folder the program runs in, and env adds variables to the run.
Finished RunTool(const std::filesystem::path& program, std::vector<std::string> args,
             std::map<std::string, std::string> env = {}, const std::filesystem::path& folder = {})
{
    testsupport::ScratchDir scratch;
    Running running({program, std::move(args), std::move(env), folder}, scratch.path());
    return running.Wait();
}

// Splits at '\n', so a last line without a newline is still kept. "a\n\nb" gives "a", "" and "b",
// and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Only spaces, tabs and newlines are removed from both ends, so "  x y\n" gives "x y"; text that
// is all blanks gives an empty string.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The package names of a relation field such as Depends: alternatives and
// versions left out ("libc6 (>= 2.34), a | b" gives libc6, a, b).
std::set<std::string> PackageNames(const std::string& field)
{
    std::set<std::string> names;
    // A name counts only at the start or right after ',' or '|'. The words inside "(>= 2.34)"
    // follow '(' or a space and are never taken, and a qualifier such as ":any" ends the name
    // because ':' is outside the class.
    static const std::regex name(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]*))");
    for (auto it = std::sregex_iterator(field.begin(), field.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The long options quorvel-cli --help lists.
std::set<std::string> LongOptionsOfHelp()
{
    // The build's quorvel-cli is run here, not the packaged one. EXPECT is used rather than ASSERT
    // because gtest's ASSERT cannot return from a function that returns a value.
    const Finished help = RunTool(kBin / "quorvel-cli", {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    std::set<std::string> options;
    // An option must follow the line start, a blank or a comma, so "-o, --output FILE" gives
    // --output. '=' and capitals end the match, so "--jobs=N" gives --jobs.
    static const std::regex option(R"((?:^|[\s,])(--[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[1]);
    return options;
}

// Width and height from a PNG's header chunk.
std::pair<int, int> PngSize(const std::filesystem::path& file)
{
    // A PNG starts with an 8-byte signature, then the header chunk's length and type of 4 bytes
    // each, so the width is the big-endian value at offset 16 and the height the one at 20. A file
    // shorter than 24 bytes gives {0, 0}, which no expected size matches.
    const std::vector<std::uint8_t> bytes = testsupport::ReadFileBytes(file);
    if (bytes.size() < 24)
        return {0, 0};
    const auto be32 = [&](std::size_t at) {
        return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 | int(bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

class Package : public ::testing::Test {
protected:
    // The package, unpacked once for every case of this process.
    struct Unpacked {
        // If the folder holds several .deb files, the last one the directory listing yields is
        // kept.
        std::filesystem::path deb;
        // The extracted tree, which lives as long as s_package does, that is until
        // TearDownTestSuite.
        testsupport::ScratchDir root;
        std::string listing;           // dpkg-deb --contents
        // Field name to value. A continuation line is appended after a newline with its leading
        // space kept.
        std::map<std::string, std::string> control;
        std::string why;               // set when the cases cannot run
    };
    // Shared by every case of a suite. PackageManualPage and PackageCompletion inherit
    // SetUpTestSuite, so each of the three suites unpacks the package anew into a new Unpacked.
    static inline std::unique_ptr<Unpacked> s_package;

    // Problems are stored in why rather than reported here, so that SetUp can make each case skip
    // or fail with the reason.
    static void SetUpTestSuite()
    {
        s_package = std::make_unique<Unpacked>();
        Unpacked& p = *s_package;
        // The fixture leaves a SKIPPED file when it could not build the package; its first line is
        // the reason, and it leads to skips rather than failures.
        if (std::ifstream skipped(kMade / "SKIPPED"); skipped) {
            std::getline(skipped, p.why);
            p.why = "no package was made: " + p.why;
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(kMade))
            if (entry.path().extension() == ".deb")
                p.deb = entry.path();
        if (p.deb.empty()) {
            p.why = "no package in " + kMade.string() + " (the fixture package_make makes it)";
            return;
        }
        const std::filesystem::path dpkgDeb = FindTool("dpkg-deb");
        // --extract unpacks the files without running any maintainer script. --contents lists the
        // archive in tar's verbose form, and --field with no field names prints the whole control
        // file.
        const Finished unpacked = RunTool(dpkgDeb, {"--extract", p.deb.string(), p.root.path().string()});
        const Finished listing = RunTool(dpkgDeb, {"--contents", p.deb.string()});
        const Finished control = RunTool(dpkgDeb, {"--field", p.deb.string()});
        // If any of the three runs fails, all three error texts are kept together in the reason.
        if (unpacked.status != 0 || listing.status != 0 || control.status != 0) {
            p.why = "dpkg-deb cannot read " + p.deb.string() + ": " + unpacked.err + listing.err + control.err;
            return;
        }
        p.listing = listing.out;
        std::string key;
        // A line that starts with a space continues the last field, for example the long text of
        // Description. Such a line before any field would land under the empty key.
        for (const std::string& line : Lines(control.out)) {
            if (!line.empty() && line[0] == ' ') {
                p.control[key] += "\n" + line;
            } else if (const auto colon = line.find(':'); colon != std::string::npos) {
                key = line.substr(0, colon);
                p.control[key] = Trim(line.substr(colon + 1));
            }
        }
    }

    // Drops the shared state, extracted tree included, so the next suite's SetUpTestSuite starts
    // from nothing.
    static void TearDownTestSuite() { s_package.reset(); }

    // Only the SKIPPED reason skips; every other reason fails. GTEST_SKIP returns from SetUp, so
    // FAIL is not reached after it. Derived fixtures call this first.
    void SetUp() override
    {
        if (!s_package->why.empty()) {
            if (s_package->why.starts_with("no package was made"))
                GTEST_SKIP() << s_package->why;
            FAIL() << s_package->why;
        }
    }

    static const std::filesystem::path& Root() { return s_package->root.path(); }
    // path must be relative, as in "usr/bin/x": with std::filesystem, a leading '/' on the right
    // of operator/ would replace Root() altogether.
    static std::filesystem::path Installed(const std::string& path) { return Root() / path; }

    // Every path the package installs, as dpkg-deb lists it ("./usr/bin/x"
    // gives "usr/bin/x"; folders end in "/"), with the link target, if any.
    static std::map<std::string, std::string> Entries()
    {
        // A listing line ends in something like " ./usr/bin/quorvel -> ../lib/quorvel/quorvel",
        // which gives the key "usr/bin/quorvel" with that target. The root's own "./" line leaves
        // an empty path and is dropped. The listing is parsed again on every call.
        std::map<std::string, std::string> entries;
        for (const std::string& line : Lines(s_package->listing)) {
            const auto start = line.find(" ./");
            if (start == std::string::npos)
                continue;
            std::string path = line.substr(start + 3);
            std::string target;
            if (const auto arrow = path.find(" -> "); arrow != std::string::npos) {
                target = path.substr(arrow + 4);
                path.erase(arrow);
            }
            if (!path.empty())
                entries[path] = target;
        }
        return entries;
    }
};

// ---- what dpkg installs ------------------------------------------------------

TEST_F(Package, InstallsTheProgramFolderAndTheCommandsOnThePath)
{
    const auto entries = Entries();
    const std::string folder = "usr/lib/quorvel/";
    // Each program must be both in the listing and in the extracted tree. stat follows links, so
    // the test checks the file itself.
    for (const std::string program : {"quorvel", "quorvel-cli", "haltkin", "vexupdate.EXE"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(entries.contains(folder + program));
        struct stat info {};
        ASSERT_EQ(::stat(Installed(folder + program).c_str(), &info), 0);
        // 0111 asks for the execute bit of owner, group and others alike; the mode is printed in
        // octal when it fails.
        EXPECT_TRUE(S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0111) << std::oct << info.st_mode;
    }
    for (const std::string program : {"quorvel", "quorvel-cli"}) {
        // The command is a link, so that the program still finds its texts
        // beside its own executable.
        ASSERT_TRUE(entries.contains("usr/bin/" + program)) << program;
        // The target is relative, so the link resolves within whatever root the package is
        // unpacked into, the extracted tree of these tests included.
        EXPECT_EQ(entries.at("usr/bin/" + program), "../lib/quorvel/" + program);
    }
    // The companions are for scripts and for the wizard, not commands.
    for (const std::string companion : {"haltkin", "vexupdate.EXE"})
        EXPECT_FALSE(entries.contains("usr/bin/" + companion)) << companion;
    for (const std::string language : {"English", "French", "German", "Italian", "Spanish"})
        EXPECT_TRUE(entries.contains(folder + "Lang/" + language + ".INI")) << language;
    EXPECT_TRUE(entries.contains(folder + "Tips.Txt"));
    EXPECT_TRUE(entries.contains(folder + "help/index.html"));
    EXPECT_TRUE(entries.contains(folder + "help/de/index.html"));
    // Set at build time; the help file is expected only when the build could make it.
    if (QUORVEL_HAVE_CHM) {
        EXPECT_TRUE(entries.contains(folder + "quorvel.chm"));
    }
}

TEST_F(Package, InstallsTheDesktopAndManualFilesWhereTheSystemLooks)
{
    const auto entries = Entries();
    for (const std::string path : {"usr/share/applications/quorvel.desktop",
                                   "usr/share/metainfo/org.quorvel.quorvel.metainfo.xml",
                                   "usr/share/bash-completion/completions/quorvel-cli",
                                   "usr/share/man/man1/quorvel.1.gz", "usr/share/man/man1/quorvel-cli.1.gz",
                                   "usr/share/man/man1/haltkin.1.gz"})
        EXPECT_TRUE(entries.contains(path)) << path;
    // The icon theme's sizes, each file drawn at the size its folder names.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // For 48 this gives "usr/share/icons/hicolor/48x48/apps/quorvel.png", whose header must
        // say 48 by 48.
        const std::string side = std::to_string(size);
        const std::string icon = "usr/share/icons/hicolor/" + side + "x" + side + "/apps/quorvel.png";
        ASSERT_TRUE(entries.contains(icon)) << icon;
        EXPECT_EQ(PngSize(Installed(icon)), std::make_pair(size, size)) << icon;
    }
}

TEST_F(Package, HoldsNothingButTheProgramsAndTheirData)
{
    // Nothing outside the folders a package of a program may use, none of
    // the build's test, benchmark or tool programs, and no settings file
    // written by a run (which would replace the user's on an upgrade).
    static const std::vector<std::string> allowed = {
        "usr/bin/", "usr/lib/quorvel/", "usr/share/applications/", "usr/share/metainfo/",
        "usr/share/icons/hicolor/", "usr/share/man/man1/", "usr/share/bash-completion/completions/",
        "usr/share/doc/quorvel/", "usr/share/lintian/overrides/",
    };
    // Collects the names of executable regular files under the program folder, to compare them
    // with the exact set below.
    std::set<std::string> programs;
    for (const auto& [path, target] : Entries()) {
        // Folders are skipped; every other path must begin with one of the allowed prefixes, each
        // ending in '/'.
        if (path.ends_with('/'))
            continue;
        EXPECT_TRUE(std::ranges::any_of(allowed, [&](const std::string& prefix) { return path.starts_with(prefix); }))
            << path;
        EXPECT_FALSE(path.ends_with("Settings.INI")) << path;
        struct stat info {};
        // lstat does not follow links, so the links in usr/bin are not counted. A file counts as a
        // program when it is regular and has any execute bit, and "usr/lib/quorvel/haltkin" is
        // recorded as "haltkin".
        ASSERT_EQ(::lstat(Installed(path).c_str(), &info), 0) << path;
        if (path.starts_with("usr/lib/quorvel/") && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0)
            programs.insert(path.substr(std::string("usr/lib/quorvel/").size()));
    }
    // The updater the wizard starts is one of its companions.
    EXPECT_EQ(programs, (std::set<std::string>{"haltkin", "quorvel", "quorvel-cli", "vexupdate.EXE"}));
}

TEST_F(Package, HaltkinSaysWhatItDoesWithHelp)
{
    const Finished help = RunTool(Installed("usr/lib/quorvel/haltkin"), {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind at position 0 tests whether the text starts with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: haltkin QTX\n", 0), 0u) << help.out;
    // The help breaks its line between "belong" and "to", and the newline is part of what is
    // sought.
    EXPECT_NE(help.out.find("belong\nto the user who runs haltkin"), std::string::npos) << help.out;
}

// ---- what Debian asks of every package --------------------------------------

// The stanzas of a DEP-5 file: paragraphs of "Field: value" lines, a value
// going on in the lines that start with a space.
std::vector<std::map<std::string, std::string>> Stanzas(const std::string& text)
{
    // Starts with one empty stanza. A blank line opens a new one only when the current one has
    // fields, so a run of blank lines makes no empty stanza, and a trailing empty stanza is
    // dropped; empty text gives no stanzas. Unlike the control parser above, a continuation line
    // loses its first space.
    std::vector<std::map<std::string, std::string>> stanzas(1);
    std::string key;
    for (const std::string& line : Lines(text)) {
        if (line.empty()) {
            if (!stanzas.back().empty())
                stanzas.emplace_back();
            continue;
        }
        if (line[0] == ' ') {
            stanzas.back()[key] += "\n" + line.substr(1);
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            key = line.substr(0, colon);
            stanzas.back()[key] = Trim(line.substr(colon + 1));
        }
    }
    if (stanzas.back().empty())
        stanzas.pop_back();
    return stanzas;
}

TEST_F(Package, CarriesAMachineReadableCopyrightFileAndAChangelog)
{
    std::ifstream in(Installed("usr/share/doc/quorvel/copyright"));
    ASSERT_TRUE(in) << "no /usr/share/doc/quorvel/copyright";
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto stanzas = Stanzas(text);
    // At least the header stanza, one Files stanza and one licence stanza. at() throws on a
    // missing field, which gtest reports as a failure of the case.
    ASSERT_GE(stanzas.size(), 3u);
    EXPECT_EQ(stanzas[0].at("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_EQ(stanzas[0].at("Upstream-Name"), "Quorvel");
    // Every licence a Files stanza names has its text in a stanza of its
    // own, and a licence Debian ships is named by its file there.
    std::set<std::string> named;
    // Licence name, the first line of a stand-alone License field, to its text, the lines after
    // it.
    std::map<std::string, std::string> texts;
    bool everything = false;
    for (const auto& stanza : stanzas) {
        if (stanza.contains("Files")) {
            EXPECT_TRUE(stanza.contains("Copyright")) << stanza.at("Files");
            // The License value of a Files stanza is taken whole as the licence's name.
            named.insert(stanza.at("License"));
            // A Files value of exactly "*" covers every file not named in a later stanza.
            everything = everything || stanza.at("Files") == "*";
        } else if (stanza.contains("License")) {
            const std::string& value = stanza.at("License");
            const auto line = value.find('\n');
            // A stand-alone licence needs its text below its name. Because this is an ASSERT, the
            // first such licence without text ends the case.
            ASSERT_NE(line, std::string::npos) << value << " has no text";
            // "GPL-2+\nOn Debian systems ..." gives the key "GPL-2+" and everything after the
            // first newline as its text.
            texts[value.substr(0, line)] = value.substr(line + 1);
        }
    }
    EXPECT_TRUE(everything) << "no stanza for every file";
    for (const std::string& licence : named) {
        ASSERT_TRUE(texts.contains(licence)) << licence;
        std::smatch found;
        const std::string& licenceText = texts.at(licence);
        // When the text points to a file such as /usr/share/common-licenses/GPL-2, that file must
        // exist on the machine that runs the test.
        if (std::regex_search(licenceText, found, std::regex(R"(/usr/share/common-licenses/([A-Za-z0-9.-]+))"))) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path("/usr/share/common-licenses") / found[1].str()))
                << found[0];
        }
    }
    // The package's changelog, for its version.
    const std::filesystem::path changelog = Installed("usr/share/doc/quorvel/changelog.Debian.gz");
    ASSERT_TRUE(std::filesystem::exists(changelog));
    // gzip -dc writes the unpacked changelog to standard output without touching the file.
    const Finished unpacked = RunTool(FindTool("gzip"), {"-dc", changelog.string()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    // The first entry must name the package and this build's version with Debian revision 1,
    // followed by a space and the distribution.
    EXPECT_EQ(unpacked.out.rfind("quorvel (" + std::string(QUORVEL_VERSION) + "-1) ", 0), 0u) << unpacked.out;
    // A " -- " line is the trailer of an entry, which carries its maintainer and date.
    EXPECT_NE(unpacked.out.find("\n -- " ), std::string::npos) << unpacked.out;
}

TEST_F(Package, PassesLintian)
{
    const std::filesystem::path lintian = FindTool("lintian");
    if (lintian.empty())
        GTEST_SKIP() << "lintian is not installed (scripts/setup installs it)";
    // --fail-on makes lintian's status nonzero for errors and warnings. Its output is also checked
    // line by line so that each E: or W: tag is reported on its own.
    const Finished checked = RunTool(lintian, {"--fail-on", "error,warning", s_package->deb.string()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    for (const std::string& line : Lines(checked.out))
        EXPECT_FALSE(line.starts_with("E:") || line.starts_with("W:")) << line;
}

// ---- what apt installs with it ---------------------------------------------

TEST_F(Package, NamesItselfForThisMachineAndVersion)
{
    const auto& control = s_package->control;
    EXPECT_EQ(control.at("Package"), "quorvel");
    // The package revision is always -1 on top of the program's version.
    EXPECT_EQ(control.at("Version"), std::string(QUORVEL_VERSION) + "-1");
    const Finished arch = RunTool(FindTool("dpkg"), {"--print-architecture"});
    // dpkg gives this machine's architecture, which the control data and the file name must both
    // carry.
    EXPECT_EQ(control.at("Architecture"), Trim(arch.out));
    EXPECT_FALSE(control.at("Maintainer").empty());
    // For version 1.2 on amd64 the file must be named "quorvel_1.2-1_amd64.deb".
    EXPECT_EQ(s_package->deb.filename().string(),
              "quorvel_" + std::string(QUORVEL_VERSION) + "-1_" + Trim(arch.out) + ".deb");
}

TEST_F(Package, DependsOnTheOfficeAndTheLibrariesTheProgramsLink)
{
    // PackageNames drops versions and splits alternatives, so a name given only as one alternative
    // still counts as present.
    const std::set<std::string> depends = PackageNames(s_package->control.at("Depends"));
    // Without the office nothing can be repaired; the rest is what the
    // programs link (read off them by dpkg-shlibdeps).
    for (const std::string name : {"libreoffice-writer", "ure", "libuno-sal3", "libuno-cppu3", "libqt6widgets6",
                                   "libxml2", "zlib1g", "libc6", "libstdc++6"})
        EXPECT_TRUE(depends.contains(name)) << name << " missing from Depends: " << s_package->control.at("Depends");
    // The Writer without a user interface lacks what a document view needs.
    EXPECT_FALSE(depends.contains("libreoffice-writer-nogui"));
}

TEST_F(Package, NeedsNoneOfTheBuildOrTestTools)
{
    static const std::set<std::string> tools = {
        "cmake", "g++", "gcc", "make", "ninja-build", "ccache", "pkg-config", "clang", "libgtest-dev",
        "libgmock-dev", "googletest", "python3-olefile", "libgsf-bin", "antiword", "catdoc", "zip",
        "fp-utils", "help2man", "dpkg-dev", "appstream", "desktop-file-utils", "libreoffice-dev",
        "libreoffice-dev-common", "qt6-base-dev", "qt6-base-dev-tools",
    };
    // A field the package lacks is skipped, since at() would throw on it.
    for (const std::string field : {"Pre-Depends", "Depends", "Recommends"}) {
        if (!s_package->control.contains(field))
            continue;
        for (const std::string& name : PackageNames(s_package->control.at(field))) {
            EXPECT_FALSE(tools.contains(name)) << field << ": " << name;
            // Any development package is refused, listed above or not.
            EXPECT_FALSE(name.ends_with("-dev") || name.ends_with("-dev-common")) << field << ": " << name;
        }
    }
}

// ---- the manual pages --------------------------------------------------------

class PackageManualPage : public Package {
protected:
    // The page as man shows it on an 80-column terminal, with groff's
    // warnings about the page's markup on standard error.
    static Finished Show(const std::string& name)
    {
        // Without man, the result carries status -1 with the reason in err. --warnings has groff
        // report markup problems on standard error, --pager=cat prints the page without a pager,
        // and --local-file reads the given file rather than searching the manual path. MANWIDTH
        // fixes the width, on which the column counts in the patterns below depend.
        const std::filesystem::path man = FindTool("man");
        if (man.empty())
            return {-1, {}, "man is not installed"};
        return RunTool(man, {"--warnings", "--pager=cat", "--local-file", Installed("usr/share/man/man1/" + name + ".1.gz")},
                   {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
    }

    void SetUp() override
    {
        // The base check comes first; the case is skipped for lack of man only when it has neither
        // failed nor been skipped already.
        Package::SetUp();
        if (!HasFailure() && !IsSkipped() && FindTool("man").empty())
            GTEST_SKIP() << "man is not installed (Debian package man-db): the manual pages are not shown";
    }
};

TEST_F(PackageManualPage, QuorvelCliShowsEveryOptionOfItsHelpAndTheExitStatus)
{
    const Finished page = Show("quorvel-cli");
    ASSERT_EQ(page.status, 0) << page.err;
    // Empty standard error means groff found nothing to warn about in the page.
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("QUORVEL-CLI(1)"), std::string::npos) << page.out;
    // The options come from the build's --help, so any option added there must also appear on the
    // page.
    for (const std::string& option : LongOptionsOfHelp())
        EXPECT_NE(page.out.find(option), std::string::npos) << option << " is not on the page:\n" << page.out;
    EXPECT_NE(page.out.find("-o, --output FILE_OR_FOLDER"), std::string::npos) << page.out;
    // Each status on a line of its own under the heading.
    const auto status = page.out.find("Exit status");
    ASSERT_NE(status, std::string::npos) << page.out;
    for (const std::string code : {"0", "1", "2"})
        EXPECT_TRUE(std::regex_search(page.out.substr(status), std::regex("\\n\\s+" + code + "\\s+\\S")))
            << "status " << code << ":\n" << page.out.substr(status);
    EXPECT_NE(page.out.find("QUORVEL_OFFICE"), std::string::npos);
}

TEST_F(PackageManualPage, QuorvelShowsItsArgumentAndExitStatus)
{
    const Finished page = Show("quorvel");
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("QUORVEL(1)"), std::string::npos) << page.out;
    // \s+ lets the name sit on the line after the heading, where man indents it.
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(SYNOPSIS\s+quorvel \[FILE\])"))) << page.out;
    const auto status = page.out.find("EXIT STATUS");
    ASSERT_NE(status, std::string::npos) << page.out;
    // Between words \s+ allows man to break the sentence at any point.
    EXPECT_TRUE(std::regex_search(page.out.substr(status), std::regex(R"(\n\s+0\s+The\s+wizard\s+was\s+closed)")));
    EXPECT_TRUE(std::regex_search(page.out.substr(status), std::regex(R"(\n\s+1\s+Quorvel\s+did\s+not\s+start)")));
}

TEST_F(PackageManualPage, QuorvelCliHasItsWholeUsageInTheSynopsisAndEachReportFieldAsAnEntry)
{
    const Finished page = Show("quorvel-cli");
    ASSERT_EQ(page.status, 0) << page.err;
    const auto synopsis = page.out.find("SYNOPSIS");
    const auto description = page.out.find("DESCRIPTION");
    ASSERT_NE(synopsis, std::string::npos);
    ASSERT_NE(description, std::string::npos);
    // The usage is the text from the SYNOPSIS heading up to the DESCRIPTION heading.
    const std::string usage = page.out.substr(synopsis, description - synopsis);
    for (const std::string part : {"quorvel-cli", "--jobs N", "FILE..."})
        EXPECT_NE(usage.find(part), std::string::npos) << part << " not in:\n" << usage;
    // The description starts with the first sentence of the help, not with
    // the rest of the usage.
    EXPECT_TRUE(std::regex_search(page.out.substr(description), std::regex(R"(^DESCRIPTION\n\s+Recovers)")))
        << page.out.substr(description, 200);
    // Each field of the report as an entry, its text below its name.
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\n {7}words, paragraphs, tables, pictures\n {14}what the result holds)")))
        << page.out;
}

TEST_F(PackageManualPage, HaltkinShowsItsCommandWordsAndExitStatus)
{
    const Finished page = Show("haltkin");
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("HALTKIN(1)"), std::string::npos) << page.out;
    // Where it is, since it is not on the PATH, and whose processes it ends.
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(SYNOPSIS\s+/usr/lib/quorvel/haltkin QTX)"))) << page.out;
    // \s+ between the words lets the page wrap anywhere at the 80-column width.
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(belong\s+to\s+the\s+user\s+who\s+runs\s+it)"))) << page.out;
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\n\s+--help\s+Print a summary)"))) << page.out;
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\n\s+QTX\s+End\s+the\s+programs)"))) << page.out;
    EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\n\s+HALTKIN\s+End\s+the\s+programs,\s+then\s+wait)"))) << page.out;
    const auto status = page.out.find("EXIT STATUS");
    ASSERT_NE(status, std::string::npos) << page.out;
    // The search starts at the heading, so the sentence must stand in that section or after it.
    EXPECT_NE(page.out.find("always exits with status 0", status), std::string::npos) << page.out;
}

// ---- the desktop's files -------------------------------------------------------

std::map<std::string, std::string> DesktopEntryKeys(const std::filesystem::path& file)
{
    // Keys of all groups go into one map and a repeated key keeps its last value; localised keys
    // such as Name[de] stay keys of their own. The '=' test comes first, so line[0] is read only
    // on non-empty lines, and no blanks are trimmed around '='.
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos && line[0] != '#' && line[0] != '[')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

TEST_F(Package, LauncherEntryValidatesAndStartsTheInstalledWizard)
{
    const std::filesystem::path entry = Installed("usr/share/applications/quorvel.desktop");
    const auto keys = DesktopEntryKeys(entry);
    // The entry is written for the prefix the package installs into.
    ASSERT_TRUE(keys.contains("Exec"));
    // %f is the field code by which the desktop passes at most one file to the wizard.
    EXPECT_EQ(keys.at("Exec"), "/usr/lib/quorvel/quorvel %f");
    // The program is the text before the first space. Its leading '/' is dropped so that Installed
    // joins it under the extracted root.
    const std::string program = keys.at("Exec").substr(0, keys.at("Exec").find(' '));
    EXPECT_EQ(::access(Installed(program.substr(1)).c_str(), X_OK), 0) << program << " is not in the package";
    // The icon is named by theme name, which the hicolor files checked above resolve; a 48-pixel
    // one is checked again here.
    EXPECT_EQ(keys.at("Icon"), "quorvel");
    // The window's class, by which the desktop matches windows to the entry.
    ASSERT_TRUE(keys.contains("StartupWMClass"));
    EXPECT_EQ(keys.at("StartupWMClass"), "QUORVEL_CLASS");
    EXPECT_TRUE(std::filesystem::exists(Installed("usr/share/icons/hicolor/48x48/apps/quorvel.png")));

    // The skip comes after the structural checks, so those still run, and any failure they found
    // still counts, when the validator is missing.
    const std::filesystem::path validator = FindTool("desktop-file-validate");
    if (validator.empty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils): "
                        "the launcher entry is not validated";
    const Finished checked = RunTool(validator, {entry.string()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    // The validator's messages may go to either stream, so both are searched.
    const std::string said = checked.out + checked.err;
    EXPECT_EQ(said.find("error:"), std::string::npos) << said;
    EXPECT_EQ(said.find("warning:"), std::string::npos) << said;
}

TEST_F(Package, CatalogueDataValidatesAndMatchesTheLauncherEntry)
{
    const std::filesystem::path metainfo = Installed("usr/share/metainfo/org.quorvel.quorvel.metainfo.xml");
    std::ifstream in(metainfo);
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // This tag ties the catalogue data to the launcher entry by its file name.
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">quorvel.desktop</launchable>"), std::string::npos);
    EXPECT_NE(xml.find("<release version=\"" + std::string(QUORVEL_VERSION) + "\""), std::string::npos);
    // The kinds of file it says it opens are the ones the entry offers it for.
    std::set<std::string> mediaTypes;
    // The media types the catalogue data lists are compared with the MimeType list of the entry.
    static const std::regex mediaType(R"(<mediatype>([^<]+)</mediatype>)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), mediaType); it != std::sregex_iterator(); ++it)
        mediaTypes.insert((*it)[1]);
    std::set<std::string> entryTypes;
    // operator[] on the map gives an empty string when MimeType is missing, which leaves the set
    // empty and fails the comparison. Splitting at ';' drops the empty piece a trailing ';' or a
    // ";;" would give.
    std::istringstream types(DesktopEntryKeys(Installed("usr/share/applications/quorvel.desktop"))["MimeType"]);
    for (std::string type; std::getline(types, type, ';');)
        if (!type.empty())
            entryTypes.insert(type);
    EXPECT_FALSE(mediaTypes.empty());
    EXPECT_EQ(mediaTypes, entryTypes);
    std::size_t screenshots = 0;
    // 12 is the length of "<screenshots", so the container tag is not counted.
    // "<screenshots><screenshot type=...>" gives 1, and searching again from at + 1 moves past
    // each match.
    for (auto at = xml.find("<screenshot"); at != std::string::npos; at = xml.find("<screenshot", at + 1))
        screenshots += xml.compare(at, 12, "<screenshots") != 0;
    EXPECT_GE(screenshots, 1u);

    const std::filesystem::path appstreamcli = FindTool("appstreamcli");
    if (appstreamcli.empty())
        GTEST_SKIP() << "appstreamcli is not installed (Debian package appstream): the catalogue data is not validated";
    // The whole installed tree, so that the entry the data names is checked
    // against it too; the screenshots' addresses are not fetched.
    const Finished checked = RunTool(appstreamcli, {"validate-tree", "--no-net", "--explain", Root().string()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.find("W:"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find("E:"), std::string::npos) << checked.out;
}

// ---- bash completion -----------------------------------------------------------

class PackageCompletion : public Package {
protected:
    // What bash offers for the words typed after the package's quorvel-cli
    // (the last one being completed), with only the package's completion
    // file loaded.
    static std::vector<std::string> Offered(const std::vector<std::string>& typed,
                                            const std::filesystem::path& folder = {})
    {
        // $1 is the completion file, $2 the program, and the typed words follow. Exit status 3
        // means the file did not load, 4 that it registered nothing for quorvel-cli. The function
        // name is the word after "-F" in complete -p's output. COMP_CWORD equals the number of
        // typed words, the index of the last one, since the program is word 0. The function gets
        // the command, the current word and the word before it, as bash passes them.
        std::string script =
            "source \"$1\" || exit 3\n"
            "registered=$(complete -p quorvel-cli) || exit 4\n"
            "function=${registered#*-F }; function=${function%% *}\n"
            "program=$2; shift 2\n"
            "COMP_WORDS=(\"$program\" \"$@\"); COMP_CWORD=$#\n"
            "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
            "\"$function\" \"$program\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        // With -c, the word after the script becomes $0, so the completion file and the program
        // are $1 and $2. --noprofile and --norc keep the user's startup files, and any completion
        // they load, out of the run.
        std::vector<std::string> args = {"--noprofile", "--norc", "-c", script, "bash",
                                         Installed("usr/share/bash-completion/completions/quorvel-cli").string(),
                                         Installed("usr/bin/quorvel-cli").string()};
        args.insert(args.end(), typed.begin(), typed.end());
        // folder is where bash runs, so file names are completed from it.
        const Finished done = RunTool(FindTool("bash"), args, {}, folder);
        EXPECT_EQ(done.status, 0) << done.err;
        std::vector<std::string> offered;
        // printf prints one empty line when COMPREPLY is empty; dropping empty lines makes
        // "nothing offered" an empty list.
        for (const std::string& line : Lines(done.out))
            if (!line.empty())
                offered.push_back(line);
        // The sort goes by byte value, so capitals come first: "Report.DOCX" sorts before
        // "letter.doc".
        std::ranges::sort(offered);
        return offered;
    }
};

TEST_F(PackageCompletion, OffersEveryLongOptionOfHelp)
{
    const std::vector<std::string> offered = PackageCompletion::Offered({"--"});
    const std::set<std::string> options = LongOptionsOfHelp();
    ASSERT_FALSE(options.empty());
    for (const std::string& option : options)
        EXPECT_TRUE(std::ranges::find(offered, option) != offered.end()) << option;
    // Every word offered must come from --help, apart from "--" itself.
    for (const std::string& word : offered)
        EXPECT_TRUE(word == "--" || options.contains(word)) << word << " is offered but not in --help";
    // Only --lang starts with "--l", so it is offered alone.
    EXPECT_EQ(PackageCompletion::Offered({"--l"}), std::vector<std::string>{"--lang"});
}

TEST_F(PackageCompletion, OffersTheLanguagesAfterLang)
{
    EXPECT_EQ(PackageCompletion::Offered({"--lang", "G"}), std::vector<std::string>{"German"});
    // bash splits "--lang=" at the equals sign.
    EXPECT_EQ(PackageCompletion::Offered({"--lang", "=", "i"}), std::vector<std::string>{"it"});
    // An empty word after --lang offers every language, by name and by code.
    const std::vector<std::string> all = PackageCompletion::Offered({"--lang", ""});
    for (const std::string language : {"English", "French", "German", "Italian", "Spanish", "en", "de"})
        EXPECT_TRUE(std::ranges::find(all, language) != all.end()) << language;
}

TEST_F(PackageCompletion, OffersWordDocumentsAndFoldersAsFiles)
{
    testsupport::ScratchDir folder;
    for (const std::string name : {"letter.doc", "Report.DOCX", "notes.txt", "-dash.docx"})
        std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "older");
    // Only Word files, matched in any case of letters, and folders are offered: notes.txt is left
    // out, and so is -dash.docx, since a word starting with '-' is taken as an option.
    EXPECT_EQ(PackageCompletion::Offered({""}, folder.path()),
              (std::vector<std::string>{"Report.DOCX", "letter.doc", "older"}));
    // After -o any file or folder may be meant: the copy's own name.
    EXPECT_EQ(PackageCompletion::Offered({"-o", "n"}, folder.path()), std::vector<std::string>{"notes.txt"});
    // After "--" a name that starts with a dash is a file.
    EXPECT_EQ(PackageCompletion::Offered({"--", "-"}, folder.path()), std::vector<std::string>{"-dash.docx"});
}

}  // namespace
