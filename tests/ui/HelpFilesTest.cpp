// The help as the build leaves it beside the programs: the HTML pages in
// help/, their links, and quorvel.chm compiled from exactly those pages.
#include "support/TestSupport.h"

#include "ui/PageCommands.h"
#include "ui/WizardSeams.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testsupport::ReadFileBytes;

namespace {

// Help pages and quorvel.chm are looked for in the build's program folder, not the source tree.
const std::filesystem::path kProgramFolder = QUORVEL_BIN_DIR;

// The pages beside the programs, by their paths inside help/.
QStringList HelpPages()
{
    const QDir help(QString::fromStdString((kProgramFolder / "help").string()));
    QStringList pages;
    // Stylesheets are listed alongside pages so links to style.css resolve against this list.
    QDirIterator it(help.path(), {QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << help.relativeFilePath(it.next());
    // Sorting makes the page order, and thus failure output, independent of directory iteration
    // order.
    pages.sort();
    return pages;
}

QString ReadText(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    // An unreadable page gives an empty string, which then fails the title check instead of
    // throwing.
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Out-of-range offsets return 0, so the header checks fail instead of reading past the end.
    if (offset + 4 > bytes.size())
        return 0;
    // The bytes are assembled low byte first: 60 00 00 00 gives 0x60. The top byte is widened to
    // uint32 first, so shifting it by 24 cannot overflow a signed int.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

TEST(HelpPages, EveryPageIsBesideTheProgramsAndEveryLinkLeadsToOne)
{
    const QStringList pages = HelpPages();
    // Each of the six pages must exist both at the top level and in de/.
    for (const char* name : {"index.html", "repair.html", "formats.html", "messages.html", "cli.html", "privacy.html"})
        for (const QString& folder : {QString(), QStringLiteral("de/")})
            EXPECT_TRUE(pages.contains(folder + QLatin1String(name))) << folder.toStdString() << name;
    EXPECT_TRUE(pages.contains(QStringLiteral("style.css")));

    // Capture 1 is the target without any #fragment: href="repair.html#steps" yields repair.html,
    // and href="#top" yields an empty capture.
    const QRegularExpression link(QStringLiteral(R"((?:href|src)="([^"#]*)(#[^"]*)?")"));
    for (const QString& page : pages) {
        if (!page.endsWith(QStringLiteral(".html")))
            continue;
        const QString text = ReadText(kProgramFolder / "help" / page.toStdString());
        EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << page.toStdString();
        const QString folder = QFileInfo(page).path();
        bool styled = false;
        int local = 0;
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            // Targets with a scheme longer than one letter, such as http: or mailto:, are
            // external. A one-letter scheme such as a drive letter is still checked as local.
            if (target.isEmpty() || QUrl(target).scheme().size() > 1)
                continue;
            ++local;
            // Links are relative to the page's own folder.
            const QString resolved = QDir::cleanPath(folder + QLatin1Char('/') + target);
            EXPECT_TRUE(pages.contains(resolved)) << page.toStdString() << " links to " << target.toStdString();
            styled = styled || resolved == QStringLiteral("style.css");
        }
        EXPECT_TRUE(styled) << page.toStdString() << " has no stylesheet";
        // More than one local link is required, so a page whose only local link is its stylesheet
        // fails.
        EXPECT_GT(local, 1) << page.toStdString() << " leads nowhere";
    }
}

TEST(HelpPages, TheCompiledHelpHoldsEveryPage)
{
#ifndef QUORVEL_HELP_CHM_BUILT
    // GTEST_SKIP returns from the test, so the checks below run only when the build defined
    // QUORVEL_HELP_CHM_BUILT.
    GTEST_SKIP() << "chmcmd was not found when the build was configured";
#endif
    const auto chm = ReadFileBytes(kProgramFolder / "quorvel.chm");
    // Requiring more than 0x60 bytes keeps the signature and header reads at offsets 0 to 11
    // inside the file.
    ASSERT_GT(chm.size(), 0x60u) << "no quorvel.chm beside the programs";
    // An ITSF header of version 3, its length as the header says.
    EXPECT_EQ(std::string(chm.begin(), chm.begin() + 4), "ITSF");
    EXPECT_EQ(LittleEndian32(chm, 4), 3u);
    EXPECT_EQ(LittleEndian32(chm, 8), 0x60u);
    // The directory names each file with its path from the root.
    const std::string contents(chm.begin(), chm.end());
    const QStringList pages = HelpPages();
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& page : pages)
        EXPECT_NE(contents.find("/" + page.toStdString()), std::string::npos) << page.toStdString();
    EXPECT_NE(contents.find("/toc.hhc"), std::string::npos);
}

// Sets an environment variable (or removes it) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // Remembering whether the variable was set at all lets the destructor tell unset apart
        // from set-to-empty.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, QByteArray::fromStdString(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the object. The string literals passed
    // below do.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

TEST(DesktopPrograms, TheDesktopsDefaultProgramDecides)
{
    // The test is skipped unless xdg-mime is found on PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    // A desktop of the test's own: one program, named the default for
    // compiled help.
    testsupport::ScratchDir desktop;
    std::filesystem::create_directories(desktop.path() / "data" / "applications");
    std::ofstream(desktop.path() / "data" / "applications" / "chmviewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Help viewer\nExec=true %f\n"
           "MimeType=application/vnd.ms-htmlhelp;\n";
    std::ofstream(desktop.path() / "mimeapps.list")
        << "[Default Applications]\napplication/vnd.ms-htmlhelp=chmviewer.desktop\n";
    const std::string data = (desktop.path() / "data").string();
    // The array is declared after desktop, so the variables are restored before the scratch folder
    // is deleted. Removing the desktop-naming variables keeps the machine's own session out of the
    // lookup.
    const ScopedEnv env[] = {{"XDG_CONFIG_HOME", desktop.path().string()},
                             {"XDG_DATA_HOME", data},
                             {"XDG_DATA_DIRS", data},
                             {"XDG_CURRENT_DESKTOP", std::nullopt},
                             {"DESKTOP_SESSION", std::nullopt},
                             {"KDE_FULL_SESSION", std::nullopt},
                             {"GNOME_DESKTOP_SESSION_ID", std::nullopt}};
    EXPECT_TRUE(wizard::DesktopHasHandlerFor(QLatin1String(wizard::kCompiledHelpType)));
    EXPECT_FALSE(wizard::DesktopHasHandlerFor(QStringLiteral("application/x-quorvel-nothing")));
    // No program left on the desktop for it.
    std::filesystem::remove(desktop.path() / "mimeapps.list");
    std::filesystem::remove(desktop.path() / "data" / "applications" / "chmviewer.desktop");
    // Once both scratch files are gone, the same query must fail, showing that the earlier true
    // came from them.
    EXPECT_FALSE(wizard::DesktopHasHandlerFor(QLatin1String(wizard::kCompiledHelpType)));
}

}  // namespace
