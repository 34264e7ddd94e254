#include "controls/TipOfTheDay.h"

#include "app/LanguageStore.h"
#include "controls/XCmdBtn.h"

#include <QStringDecoder>

#include <cctype>
#include <charconv>
#include <fstream>
#include <istream>

QString g_strCurrentTip;

namespace controls {
namespace {

// Tip files are plain 8-bit text: UTF-8 when the bytes are valid UTF-8,
// otherwise the Western code page's letters (Latin-1 covers them closely).
QString DecodeLine(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

TipChoice ChooseTip(std::istream& lines, int position)
{
    TipChoice choice;
    int k = 0;
    std::string line;
    while (true) {
        if (!std::getline(lines, line)) {
            choice.tip.clear();
            break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        choice.tip = DecodeLine(line);
        if (line.empty())
            continue;
        if (k == position) {
            choice.nextPosition = position + 1 == kTipCount ? 0 : position + 1;
            break;
        }
        if (++k == kTipCount)
            break;
    }
    return choice;
}

int ParseTipPosition(const std::string& text)
{
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first)
        return 0;
    return value;
}

// Beside the language files, where the package installs it: a system
// install keeps each user's settings in their own folder, not the tips.
std::filesystem::path TipsFile() { return app::CurrentProgramFolder() / "Tips.Txt"; }

QString TipInLanguage(int position, const QString& fileTip)
{
    if (position < 0 || position >= kTipCount)
        return fileTip;
    const std::string translated = LoadLangText("IDS_TIP" + std::to_string(position + 1));
    return translated.empty() ? fileTip : QString::fromStdString(translated);
}

}  // namespace controls

namespace {

// The tip the bars show as the tips file has it, and its position there:
// a language switch shows the same tip in the new language.
QString& FileTip()
{
    static QString tip;
    return tip;
}

int& ShownTipPosition()
{
    static int position = -1;
    return position;
}

}  // namespace

bool SelectTipOfTheDay(CXCmdBtn& bar)
{
    bar.SetCaption(QString::fromStdString(LoadLangText("IDS_TIPS")));
    const int position = controls::ParseTipPosition(ReadSetting("IDS_TIPS"));
    std::ifstream file(controls::TipsFile(), std::ios::binary);
    if (!file) {
        bar.hide();
        return false;
    }
    const controls::TipChoice choice = controls::ChooseTip(file, position);
    FileTip() = choice.tip;
    // Only a tip found at its position has a translation by that position.
    ShownTipPosition() = choice.nextPosition ? position : -1;
    g_strCurrentTip = controls::TipInLanguage(ShownTipPosition(), FileTip());
    if (choice.nextPosition)
        WriteSetting("IDS_TIPS", std::to_string(*choice.nextPosition));
    bar.SetDescription(g_strCurrentTip);
    return true;
}

void ShowTipInChosenLanguage(CXCmdBtn& bar)
{
    g_strCurrentTip = controls::TipInLanguage(ShownTipPosition(), FileTip());
    bar.SetDescription(g_strCurrentTip);
}
