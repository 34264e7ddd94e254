// What the office reads of documents, story by story: the words of each
// story (counted as every count of Quorvel's counts them), and the tables
// and pictures, read through the same automation layer the engines use.
// For looking at results and originals side by side.
//
//   story_words [--text DIR] FILE...
//
// With --text, every story's text of each FILE is also written, UTF-8, to
// DIR/<file name>.txt.
#include "word/EzWordAutomation.h"
#include "word/TextWords.h"
#include "word/Utf16Text.h"
#include "word/office/OfficeWordClass.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

const char* StoryName(StoryKind kind)
{
    switch (kind) {
    case StoryKind::Main: return "main";
    case StoryKind::Footnotes: return "footnotes";
    case StoryKind::Endnotes: return "endnotes";
    case StoryKind::Comments: return "comments";
    case StoryKind::TextFrames: return "frames";
    case StoryKind::EvenPagesHeader: return "even-header";
    case StoryKind::PrimaryHeader: return "header";
    case StoryKind::EvenPagesFooter: return "even-footer";
    case StoryKind::PrimaryFooter: return "footer";
    case StoryKind::FirstPageHeader: return "first-header";
    case StoryKind::FirstPageFooter: return "first-footer";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    std::filesystem::path textFolder;
    if (argc > 2 && std::string_view(argv[1]) == "--text") {
        textFolder = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: story_words [--text DIR] FILE...\n");
        return 2;
    }
    office::RegisterOfficeWordClass();
    CEzWordAutomation word;
    int status = 0;
    for (int i = first; i < argc; ++i) {
        const std::filesystem::path file = std::filesystem::absolute(argv[i]);
        if (word.OpenDocument(file, false) < 0) {
            std::printf("%s\tnot opened\n", argv[i]);
            status = 1;
            continue;
        }
        DocumentContent content;
        word.ReadContent(content, 0);
        std::printf("%s\twords %lld\ttables %lld\tpictures %lld", argv[i], static_cast<long long>(content.words),
                    static_cast<long long>(content.tables), static_cast<long long>(content.pictures));
        for (const auto& [kind, text] : content.stories)
            std::printf("\t%s %llu", StoryName(kind), static_cast<unsigned long long>(words::CountWords(text)));
        std::printf("\n");
        if (!textFolder.empty()) {
            std::ofstream out(textFolder / (std::filesystem::path(argv[i]).filename().string() + ".txt"),
                              std::ios::binary | std::ios::trunc);
            for (const auto& [kind, text] : content.stories)
                out << word::Utf8FromUtf16(text) << "\n";
        }
        word.CloseDocument(false);
    }
    word.ReleaseWord();
    return status;
}
