// The tip of the day: every page's tips bar shows the next of the first five
// lines of "Tips.Txt" (the file beside the program), and the settings file
// remembers which one comes next.
#pragma once

#include <QString>

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

class CXCmdBtn;

// The tip the bars show: the line last chosen, in the chosen language where
// the language file translates it; empty before the first choice and when
// the file ran out before the wanted position.
extern QString g_strCurrentTip;

namespace controls {

// Only the first five non-empty lines are ever shown.
constexpr int kTipCount = 5;

struct TipChoice {
    QString tip;
    // The position to store, when the wanted line was found.
    std::optional<int> nextPosition;
};

// Reads lines (CR LF or LF) until the non-empty line number position (0 the
// first) is found, or five non-empty lines were passed, or the input ends.
TipChoice ChooseTip(std::istream& lines, int position);

// The stored position as the decimal number it was written as; 0 when it is
// missing or not a number.
int ParseTipPosition(const std::string& text);

// "Tips.Txt" in the program folder (the folder of the language files): the
// working folder may be anywhere by the time a page is built, and the
// settings file of an installed program is in the user's own folder.
std::filesystem::path TipsFile();

// The tip at position (0 the first) of the tips file in the chosen
// language: the language file's IDS_TIP1 to IDS_TIP5 translate the five
// tips by position. Where it has no such text, or the position is not one
// of the five, fileTip as the file has it.
QString TipInLanguage(int position, const QString& fileTip);

}  // namespace controls

// Fills the tips bar with the caption IDS_TIPS and the next tip as its
// description, and stores the position of the one after it. Without a tips
// file the bar is hidden and nothing else changes; the result says whether
// the file was read.
bool SelectTipOfTheDay(CXCmdBtn& bar);

// After a language switch: the tip the bar shows, in the new language.
void ShowTipInChosenLanguage(CXCmdBtn& bar);
