#include "docxengine/PackageMend.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include <zlib.h>

#include "docxengine/ByteOrder.h"
#include "docxengine/InflateSalvage.h"
#include "docxengine/PackageConsistency.h"
#include "docxengine/PackageParts.h"
#include "docxengine/PartText.h"
#include "docxengine/XmlRepair.h"
#include "docxengine/ZipLayout.h"
#include "word/TextWords.h"

namespace docx {

namespace {

// A name a local header in damaged bytes may carry: printable, no way out
// of the package.
bool PlausibleName(const std::string& name)
{
    if (name.empty() || name.size() > 1024 || name[0] == '/' || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\')
            return false;
    return true;
}

std::uint32_t Crc32Of(std::string_view bytes)
{
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        crc = static_cast<std::uint32_t>(
            crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(piece)));
        at += piece;
    }
    return crc;
}

// The words of the trusted stretches of salvaged bytes. A word cut by the
// end of a stretch is not a word of the document; one cut by its start is
// never read, as the text before a stretch's first tag is not.
words::WordBag TrustedWords(const SalvagedStream& stream)
{
    words::WordBag bag;
    const std::string_view bytes(stream.bytes);
    for (const auto& [begin, end] : stream.trusted) {
        std::u16string stretch = TextOfFragment(bytes.substr(begin, end - begin));
        if (end > begin && bytes[end - 1] != '>' && end < bytes.size()) {
            const auto space = stretch.find_last_of(u" \t\r\n");
            stretch.erase(space == std::u16string::npos ? 0 : space);
        }
        bag.Merge(ReadableWords(stretch));
    }
    return bag;
}

// Notes in the entry what inflating its damaged data gave. A stream that
// came out whole by its CRC-32 (a mended byte proved right) is trusted
// whole; one that ran to its end without a break and still does not match
// holds damage no check can place, so none of it is trusted.
void NoteStream(PackageEntry& entry, const SalvagedStream& stream, std::optional<std::uint32_t> crc,
                PackageModel& model)
{
    entry.inflated = stream.bytes.size();
    entry.resumed = stream.resumed;
    entry.mended = stream.mended;
    entry.cut = stream.cut;
    if (stream.firstBreak != std::string::npos)
        entry.firstBreak = stream.firstBreak;
    entry.crcMatches = stream.complete && crc && Crc32Of(stream.bytes) == *crc;
    if (entry.crcMatches) {
        entry.trusted = entry.inflated;
        return;
    }
    const bool unplaced = crc && stream.complete && stream.firstBreak == std::string::npos;
    if (unplaced)
        return;
    entry.trusted = stream.TrustedBytes();
    entry.trustedWords = model.Keep(TrustedWords(stream));
    entry.outputWords = words::CountWords(TextOfFragment(stream.bytes));
}

std::optional<std::string> SalvageXml(std::span<const std::uint8_t> data, std::uint16_t method,
                                      std::optional<std::uint32_t> crc, std::size_t limit, WorkBudget& work,
                                      PackageEntry& entry, PackageModel& model)
{
    std::string salvaged;
    if (method == 8) {
        auto stream = SalvageDeflated(data, limit, crc, &work);
        NoteStream(entry, stream, crc, model);
        // A stream that ends where it should and reads as XML keeps its
        // markup as it came out (what it lost, if anything, lies where no
        // check can place it).
        if (stream.complete && IsWellFormedXml(stream.bytes, &work))
            return std::move(stream.bytes);
        salvaged = std::move(stream.bytes);
    } else if (method == 0) {
        salvaged.assign(reinterpret_cast<const char*>(data.data()), std::min(data.size(), limit));
        SalvagedStream stored;
        stored.complete = entry.local.compressedSize && data.size() >= *entry.local.compressedSize;
        stored.cut = !stored.complete;
        stored.bytes = salvaged;
        if (!stored.bytes.empty())
            stored.trusted.emplace_back(0, stored.bytes.size());
        NoteStream(entry, stored, crc, model);
    } else {
        return std::nullopt;
    }
    return RepairXml(salvaged, &work);
}

// Where the data of the entry at `at` can end at the latest: where the next
// local header starts. A cut entry's data runs into the next entry's, and
// reading each of thousands of them to the end of the file made the work
// grow with their number times the file.
std::size_t DataEnd(std::span<const std::uint8_t> copy, std::uint64_t dataStart)
{
    static constexpr std::uint8_t kSignature[] = {0x50, 0x4B, 0x03, 0x04};
    const auto from = copy.begin() + static_cast<std::ptrdiff_t>(dataStart);
    const auto next = std::search(from, copy.end(), std::begin(kSignature), std::end(kSignature));
    return static_cast<std::size_t>(next - copy.begin());
}

// The parts as they are mended: each mended part's content is written out
// at once (PartSpill), so the mend holds one part's content at a time.
class MendedParts {
public:
    MendedParts(const std::filesystem::path& spillFile, MendOutcome& outcome) : m_spill(spillFile), m_outcome(outcome) {}

    std::vector<PackagePart>& All() { return m_parts; }

    void Add(PackagePart part)
    {
        m_parts.push_back(std::move(part));
        auto& added = m_parts.back();
        if (!added.content)
            return;
        m_outcome.heldPeak = std::max(m_outcome.heldPeak, m_kept + added.content->size());
        if (!m_spill.Put(m_parts.size() - 1, added))
            m_kept += added.content->size();  // could not be written out: held until the end
    }

    bool Finish() { return m_spill.Map(m_parts); }

private:
    PartSpill m_spill;
    MendOutcome& m_outcome;
    std::vector<PackagePart> m_parts;
    std::size_t m_kept = 0;
};

// The text a reader sees in the part, when it is a part of a story.
void NoteText(PackageEntry& entry, const xmlDoc* doc, PackageModel& model)
{
    if (!doc)
        return;
    PartText text = TextOfPart(doc);
    entry.story = text.story;
    entry.holdsObjects = text.holdsObjects;
    if (text.story != PartStory::None)
        entry.words = model.Keep(ReadableWords(JoinedText(text.paragraphs)));
}

// The same read from repaired XML as it stands, without building its tree:
// a repaired part is as large as a whole one, and read only for its words.
void NoteText(PackageEntry& entry, const std::string& xml, PackageModel& model)
{
    const auto root = xml.find('<', xml.starts_with("<?") ? xml.find("?>") : 0);
    if (root == std::string::npos)
        return;
    std::size_t name = root + 1;
    std::size_t end = name;
    while (end < xml.size() && xml[end] != ' ' && xml[end] != '>' && xml[end] != '/' && xml[end] != '\n' &&
           xml[end] != '\r' && xml[end] != '\t')
        ++end;
    std::string_view qualified = std::string_view(xml).substr(name, end - name);
    if (const auto colon = qualified.find(':'); colon != std::string_view::npos)
        qualified.remove_prefix(colon + 1);
    entry.story = StoryOfRoot(qualified);
    entry.holdsObjects = FragmentHoldsObjects(xml);
    if (entry.story != PartStory::None)
        entry.words = model.Keep(ReadableWords(TextOfFragment(xml)));
}

// The model's entry for the part at index in the scan's package: the scan
// noted its entries in the same order.
PackageEntry& EntryOf(PackageModel& model, std::size_t index, const PackagePart& part)
{
    if (index < model.entries.size() && model.entries[index].name == part.name)
        return model.entries[index];
    PackageEntry entry;
    entry.name = part.name;
    entry.method = part.method;
    entry.liesWhole = true;
    entry.local = {part.crc32, part.compressed.size(), part.uncompressedSize};
    model.entries.push_back(std::move(entry));
    return model.entries.back();
}

// The XML entries the scan had to leave: what their data still holds.
void SalvageLeftEntries(std::span<const std::uint8_t> copy, std::vector<std::uint64_t> headers, MendedParts& parts,
                        MendOutcome& outcome, PackageModel& model, std::size_t limit, WorkBudget& work)
{
    std::set<std::string> present;
    for (const auto& part : parts.All())
        present.insert(LowerName(part.name));
    for (const std::uint64_t at : headers) {
        if (!work.Check())
            return;
        if (at >= copy.size() || copy.size() - at < kLocalHeaderSize)
            continue;
        const std::uint8_t* header = copy.data() + at;
        if (Load32(header) != kLocalHeaderSignature)
            continue;
        const std::uint16_t flags = Load16(header + 6);
        const std::uint16_t method = Load16(header + 8);
        const std::uint16_t nameLength = Load16(header + 26);
        const std::uint64_t dataStart = at + kLocalHeaderSize + nameLength + Load16(header + 28);
        if (dataStart >= copy.size())
            continue;
        std::string name(reinterpret_cast<const char*>(header + kLocalHeaderSize), nameLength);
        if (!PlausibleName(name) || !IsXmlPartName(name) || present.count(LowerName(name)))
            continue;
        std::span<const std::uint8_t> data =
            copy.subspan(static_cast<std::size_t>(dataStart), DataEnd(copy, dataStart) - static_cast<std::size_t>(dataStart));
        const std::uint32_t compressedSize = Load32(header + 18);
        if (method == 0 && compressedSize != 0 && compressedSize < data.size())
            data = data.first(compressedSize);

        // The entry the scan took empty (its sizes behind its data), or a
        // new one.
        PackageEntry* entry = model.Find(name);
        if (!entry || entry->outcome != EntryOutcome::Dropped) {
            model.entries.emplace_back();
            entry = &model.entries.back();
        }
        entry->name = name;
        entry->headerOffset = at;
        entry->method = method;
        entry->liesWhole = false;
        // With a trailing descriptor the header holds no CRC-32 or sizes.
        if ((flags & kFlagDataDescriptor) == 0)
            entry->local = {Load32(header + 14), compressedSize, Load32(header + 22)};
        auto repaired = SalvageXml(data, method, KnownCrc(*entry), limit, work, *entry, model);
        if (!repaired) {
            entry->outcome = EntryOutcome::Dropped;
            continue;
        }
        entry->outcome = EntryOutcome::Salvaged;
        NoteText(*entry, *repaired, model);
        PackagePart part;
        part.name = std::move(name);
        part.content = std::move(repaired);
        present.insert(LowerName(part.name));
        parts.Add(std::move(part));
        ++outcome.salvaged;
    }
}

// What the package's own directory says of each entry, and the entries it
// names that were never met.
void TakeDirectory(std::span<const std::uint8_t> copy, PackageModel& model)
{
    DirectoryListing listing = ReadCentralDirectory(copy);
    model.namedEntries = listing.named;
    std::set<std::string> met;
    for (auto& [name, record] : listing.records) {
        const std::string lower = LowerName(name);
        if (!met.insert(lower).second)
            continue;
        if (PackageEntry* entry = model.Find(name)) {
            entry->directory = record;
            continue;
        }
        PackageEntry missing;
        missing.name = name;
        missing.directory = record;
        missing.outcome = EntryOutcome::Missing;
        model.entries.push_back(std::move(missing));
    }
}

PartStory StoryByRelationship(const std::string& type)
{
    auto endsWith = [&](const char* suffix) { return type.ends_with(suffix); };
    if (endsWith("/header") || endsWith("/footer"))
        return PartStory::HeadersAndFooters;
    if (endsWith("/footnotes"))
        return PartStory::Footnotes;
    if (endsWith("/endnotes"))
        return PartStory::Endnotes;
    if (endsWith("/comments"))
        return PartStory::Comments;
    return PartStory::None;
}

// The model after the package's description was made to agree: the main
// part named, the parts the relationships name that are missing noted,
// and every part that could not be read given the story its name says.
void TakeConsistency(const ConsistencyReport& report, PackageModel& model)
{
    model.mainPart = report.mainPart;
    for (const auto& [target, type] : report.missingTargets) {
        PackageEntry* entry = model.Find(target);
        if (!entry) {
            model.entries.emplace_back();
            entry = &model.entries.back();
            entry->name = target;
            entry->outcome = EntryOutcome::Missing;
        }
        if (entry->story == PartStory::None && entry->words.Empty())
            entry->story = StoryByRelationship(type);
    }
    for (auto& entry : model.entries) {
        const bool main = !model.mainPart.empty() && LowerName(entry.name) == LowerName(model.mainPart);
        if (main)
            entry.story = PartStory::Main;
        else if (entry.story != PartStory::None && LowerName(entry.name).starts_with("word/glossary/"))
            entry.story = PartStory::Glossary;  // the building blocks' own headers and notes
        else if (entry.story == PartStory::Main)
            entry.story = PartStory::None;  // a Word document that is not the package's
        else if (entry.story == PartStory::None && (entry.outcome == EntryOutcome::Missing ||
                                                    entry.outcome == EntryOutcome::Dropped))
            entry.story = StoryByName(entry.name, model.mainPart);
    }
}

}  // namespace

bool IsXmlPartName(const std::string& name)
{
    const std::string lower = LowerName(name);
    return lower.ends_with(".xml") || lower.ends_with(".rels") || lower.ends_with(".vml");
}

MendOutcome MendPackage(const std::filesystem::path& copy, const std::filesystem::path& rebuilt,
                        const std::vector<std::uint64_t>& salvageHeaders, PackageModel& model,
                        const MendLimits& limits)
{
    MendOutcome outcome;
    WorkBudget work(limits.time, limits.keepGoing);
    const std::size_t partLimit = limits.partLimit;
    const auto stopped = [&] {
        outcome.stopped = work.Stopped();
        outcome.polls = work.Polls();
        return outcome.stopped != WorkBudget::Stop::None;
    };
    bool changed = false;
    {
        MappedFile rebuiltBytes(rebuilt);
        MappedFile copyBytes(copy);
        auto read = ReadPackageParts(rebuiltBytes.Bytes());
        if (!read)
            return outcome;
        MendedParts parts(rebuilt.parent_path() / (rebuilt.filename().string() + ".parts"), outcome);
        // A name met twice is a package stored inside another (an embedded
        // workbook or presentation) whose own entries the scan met after
        // the outer entry was cut: the office refuses a package with two
        // parts of one name. The first stays; it is the outer package's.
        std::set<std::string> names;
        for (std::size_t i = 0; i < read->size(); ++i) {
            if (!work.Check())
                break;
            PackagePart& part = (*read)[i];
            PackageEntry& entry = EntryOf(model, i, part);
            entry.outcome = EntryOutcome::Dropped;
            if (!names.insert(LowerName(part.name)).second) {
                ++outcome.dropped;
                changed = true;
                continue;
            }
            if (IsXmlPartName(part.name) && part.uncompressedSize > partLimit && PartIsIntact(part, &work)) {
                // Beyond what is read here, and whole: kept as it is.
                entry.outcome = EntryOutcome::Copied;
                entry.crcMatches = true;
                entry.inflated = entry.trusted = part.uncompressedSize;
                parts.Add(std::move(part));
            } else if (IsXmlPartName(part.name)) {
                std::optional<std::string> repaired;
                if (auto content = IntactContent(part, partLimit, &work)) {
                    entry.crcMatches = true;
                    entry.inflated = entry.trusted = content->size();
                    if (const XmlDocPtr doc = ParseWellFormed(*content, &work)) {
                        entry.outcome = EntryOutcome::Whole;
                        NoteText(entry, doc.get(), model);
                        parts.Add(std::move(part));
                        continue;
                    }
                    // Whole, but not XML the office can read (written so, or
                    // damaged before it was packed): repaired like a cut part.
                    repaired = RepairXml(*content, &work);
                } else {
                    repaired = SalvageXml(part.compressed, part.method, part.crc32, partLimit, work, entry, model);
                }
                changed = true;
                if (repaired) {
                    entry.outcome = EntryOutcome::Salvaged;
                    NoteText(entry, *repaired, model);
                    part.content = std::move(repaired);
                    parts.Add(std::move(part));
                    ++outcome.salvaged;
                } else {
                    ++outcome.dropped;
                }
            } else if (PartIsIntact(part, &work)) {
                entry.outcome = EntryOutcome::Copied;
                entry.crcMatches = true;
                entry.inflated = entry.trusted = part.uncompressedSize;
                parts.Add(std::move(part));
            } else {
                ++outcome.dropped;
                changed = true;
            }
        }
        const std::size_t before = outcome.salvaged;
        if (!stopped()) {
            std::vector<std::uint64_t> headers = salvageHeaders;
            std::sort(headers.begin(), headers.end());
            SalvageLeftEntries(copyBytes.Bytes(), std::move(headers), parts, outcome, model, partLimit, work);
        }
        // Cancelled, or the package's time is up: what was judged so far
        // cannot stand for the package, and the scan's package stays.
        if (stopped() || !parts.Finish())
            return outcome;
        changed = changed || outcome.salvaged != before;

        auto& all = parts.All();
        const ConsistencyReport report = MakeConsistent(all, partLimit);
        changed = changed || report.droppedRelationships || report.droppedOverrides || report.droppedReferences ||
                  report.wroteContentTypes || report.wroteRootRelationships;
        outcome.mainPart = report.mainPart;
        TakeDirectory(copyBytes.Bytes(), model);
        TakeConsistency(report, model);
        model.mended = true;
        for (const auto& part : all)
            if (part.name == report.mainPart)
                if (auto xml = IntactContent(part, partLimit))
                    outcome.mainXml = std::move(*xml);

        if (changed) {
            // Written beside the scan's package, which it then replaces: the
            // parts still point into that package's mapping until written.
            const auto mended = rebuilt.parent_path() / (rebuilt.filename().string() + ".mended");
            std::error_code ignored;
            std::filesystem::remove(mended, ignored);
            if (!WritePackage(mended, all))
                return outcome;
            std::error_code ec;
            std::filesystem::rename(mended, rebuilt, ec);
            if (ec) {
                std::filesystem::remove(mended, ignored);
                return outcome;
            }
            outcome.rewritten = true;
        }
    }
    outcome.polls = work.Polls();
    return outcome;
}

MendOutcome MendPackage(const std::filesystem::path& copy, const std::filesystem::path& rebuilt,
                        const std::vector<std::uint64_t>& salvageHeaders, const MendLimits& limits)
{
    PackageModel model;
    return MendPackage(copy, rebuilt, salvageHeaders, model, limits);
}

}  // namespace docx
