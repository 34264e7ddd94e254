/*
 * Keeps at most one Qt translator installed in the application, held in a function-local static.
 * Each call removes the previous one before loading the translator for the program's language
 * index.
 */
#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <array>
#include <memory>

namespace wizard {

namespace {

std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

bool UseQtTextsFor(int languageIndex)
{
    // The old translator is removed before any check, so a failed or out-of-range call leaves none
    // installed.
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    static constexpr std::array<QLocale::Language, 5> kLanguages = {
        QLocale::English, QLocale::French, QLocale::German, QLocale::Italian, QLocale::Spanish};
    // Index 0 returns true and installs nothing. Negative or past-the-end indexes return false;
    // for example 5 gives false.
    if (languageIndex <= 0 || languageIndex >= static_cast<int>(kLanguages.size()))
        return languageIndex == 0;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(kLanguages[static_cast<std::size_t>(languageIndex)]), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}

}  // namespace wizard
