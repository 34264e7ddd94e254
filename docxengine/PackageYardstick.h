// The measure of a package's results, from the model of what the damaged
// package holds. The yardstick is the text of every part of a story whose
// bytes match their CRC-32, and, as stories of their own, the text the
// salvaged parts still hold: a result is judged by how much of that it
// holds. What the user is told comes from the same facts: the share that
// came back, weighed by the sizes the package declares for its parts of a
// story, never above what the checks support, and the findings of what was
// lost.
#pragma once

#include <optional>
#include <vector>

#include "docxengine/PackageModel.h"
#include "repair/Yardstick.h"
#include "word/ResultSummary.h"

namespace docx {

// What a part of a story weighs when nothing says its size and its story
// has no part of a known size: a header of a line of text as Word writes it
// (the corpus's header and footer parts measure 0.8 to 8 KB).
inline constexpr std::uint64_t kUnknownPartWeight = 2048;

class PackageYardstick {
public:
    explicit PackageYardstick(const PackageModel& model);

    const judge::Yardstick& Yardstick() const { return m_yardstick; }
    judge::Measure MeasureContent(const DocumentContent& content) const;

    // The share of the package's text a result holds, 0 to 1. Each part of
    // a story weighs its declared size: a part whole by its CRC-32 counts
    // with the share of its story's words the result holds; a salvaged
    // part with the share of its size that came out trusted (no more than
    // the share of its words the result holds of that text); a part missing
    // or left out not at all, weighing kUnknownPartWeight (or its story's
    // parts' size) where no record of its size survives. Empty where the
    // main part is damaged or missing and its size is unknown.
    std::optional<double> Completeness(const judge::Measure& measure, const words::WordBag& result) const;

    // What the checks found lost: the main part cut (the share of it
    // lost), parts missing (of those the package names), text damaged (the
    // share of the text that cost), stories the result lacks, and, for
    // typed text alone, the formatting.
    std::vector<LostFinding> Losses(const judge::Measure& measure, const words::WordBag& result,
                                    bool textAlone) const;

    // The damaged package itself shows a document without text: its main
    // part and every other part of a story are whole and hold no word
    // (tables, pictures and objects aside).
    bool ShowsNoText() const;
    // ... and no table, picture or object either: a document that holds
    // nothing.
    bool EmptyDocument() const;

private:
    // Where each story added to the yardstick came from: its parts of a
    // story, and whether they are whole or salvaged.
    struct StorySource {
        PartStory story;
        bool whole;
    };

    // Each part of a story with its declared size and the share of it the
    // result holds.
    struct Weighed {
        const PackageEntry* entry;
        std::optional<std::uint64_t> size;
        double factor;
    };
    std::vector<Weighed> Weigh(const judge::Measure& measure, const words::WordBag& result) const;
    // The weight of a part of the story whose size no record tells: the
    // median of its story's known sizes, or kUnknownPartWeight.
    std::uint64_t StorySize(PartStory story) const;

    const PackageModel& m_model;
    judge::Yardstick m_yardstick;
    std::vector<StorySource> m_sources;  // one for each story of the yardstick
};

// A part whose text counts: one of a story that came back whole or
// salvaged.
bool HoldsStoryText(const PackageEntry& entry);

}  // namespace docx
