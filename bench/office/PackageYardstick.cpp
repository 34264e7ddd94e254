// What the package yardstick holds of documents and what the office reads
// of them, story by story: the words each story of the yardstick has and
// how many of them the office's reading of the file holds, the share that
// would be said to have come back, and the words the reading lacks most.
// For measuring the yardstick on intact and damaged packages.
//
//   package_yardstick FILE...
#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/PackageYardstick.h"
#include "word/EzWordAutomation.h"
#include "word/TextWords.h"
#include "word/Utf16Text.h"
#include "word/office/OfficeWordClass.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: package_yardstick FILE...\n");
        return 2;
    }
    office::RegisterOfficeWordClass();
    CEzWordAutomation word;
    const auto work = std::filesystem::temp_directory_path() / ("package-yardstick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path file = std::filesystem::absolute(argv[i]);
        std::error_code ec;
        std::filesystem::remove(work / kRebuiltPackageName, ec);
        std::filesystem::copy_file(file, work / kPackageCopyName, std::filesystem::copy_options::overwrite_existing, ec);
        std::atomic<std::int32_t> running{1};
        CDocxRecoveryEngine engine(work, running, {});
        engine.Repair();  // no office: the model alone
        const docx::PackageYardstick yardstick(engine.Model());
        DocumentContent content;
        if (word.OpenDocument(file, false) >= 0) {
            word.ReadContent(content, 0);
            word.CloseDocument(false);
        }
        const judge::Measure measure = yardstick.MeasureContent(content);
        const words::WordBag held = judge::ContentWords(content);
        const auto share = yardstick.Completeness(measure, held);
        std::printf("%s\toffice words %lld\tyardstick %llu\theld %llu\tshare %s", argv[i],
                    static_cast<long long>(content.words), static_cast<unsigned long long>(yardstick.Yardstick().Words()),
                    static_cast<unsigned long long>(measure.held), share ? std::to_string(*share).c_str() : "null");
        for (const auto& story : measure.stories)
            std::printf("\t%s %llu/%llu", story.name.c_str(), static_cast<unsigned long long>(story.held),
                        static_cast<unsigned long long>(story.words));
        std::printf("\n\tlacks");
        for (const auto& [text, count] : yardstick.Yardstick().AllWords().ShortIn(held, 20))
            std::printf(" %s×%u", word::Utf8FromUtf16(text).c_str(), count);
        std::printf("\n");
    }
    word.ReleaseWord();
    std::filesystem::remove_all(work);
    return 0;
}
