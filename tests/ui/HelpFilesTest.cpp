// The help as the build leaves it beside the programs: the HTML pages in
// help/, their links, and quorvel.chm compiled from exactly those pages.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testsupport::ReadFileBytes;

namespace {

const std::filesystem::path kProgramFolder = QUORVEL_BIN_DIR;

QStringList HelpPages()
{
    return QDir(QString::fromStdString((kProgramFolder / "help").string()))
        .entryList({QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files, QDir::Name);
}

QString ReadText(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    if (offset + 4 > bytes.size())
        return 0;
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

TEST(HelpPages, EveryPageIsBesideTheProgramsAndEveryLinkLeadsToOne)
{
    const QStringList pages = HelpPages();
    for (const char* wanted : {"index.html", "repair.html", "formats.html", "messages.html", "cli.html",
                               "privacy.html", "style.css"})
        EXPECT_TRUE(pages.contains(QLatin1String(wanted))) << wanted;

    const QRegularExpression link(QStringLiteral(R"((?:href|src)="([^"#]*)(#[^"]*)?")"));
    for (const QString& page : pages) {
        if (!page.endsWith(QStringLiteral(".html")))
            continue;
        const QString text = ReadText(kProgramFolder / "help" / page.toStdString());
        EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << page.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("href=\"style.css\""))) << page.toStdString();
        int local = 0;
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.isEmpty() || QUrl(target).scheme().size() > 1)
                continue;
            ++local;
            EXPECT_TRUE(pages.contains(target)) << page.toStdString() << " links to " << target.toStdString();
        }
        EXPECT_GT(local, 0) << page.toStdString() << " leads nowhere";
    }
}

TEST(HelpPages, TheCompiledHelpHoldsEveryPage)
{
#ifndef QUORVEL_HELP_CHM_BUILT
    GTEST_SKIP() << "chmcmd was not found when the build was configured";
#endif
    const auto chm = ReadFileBytes(kProgramFolder / "quorvel.chm");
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

}  // namespace
