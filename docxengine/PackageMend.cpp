#include "docxengine/PackageMend.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "docxengine/ByteOrder.h"
#include "docxengine/InflateSalvage.h"
#include "docxengine/PackageConsistency.h"
#include "docxengine/PackageParts.h"
#include "docxengine/XmlRepair.h"
#include "docxengine/ZipLayout.h"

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

std::optional<std::string> SalvageXml(std::span<const std::uint8_t> data, std::uint16_t method,
                                      std::optional<std::uint32_t> crc, std::size_t limit, WorkBudget& work)
{
    std::string salvaged;
    if (method == 8) {
        auto stream = SalvageDeflated(data, limit, crc, &work);
        // A stream that ends where it should and reads as XML lost nothing
        // (only its sizes or CRC were damaged): it stays as it is.
        if (stream.complete && IsWellFormedXml(stream.bytes, &work))
            return std::move(stream.bytes);
        salvaged = std::move(stream.bytes);
    } else if (method == 0)
        salvaged.assign(reinterpret_cast<const char*>(data.data()), std::min(data.size(), limit));
    else
        return std::nullopt;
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

// The XML entries the scan had to leave: what their data still holds.
void SalvageLeftEntries(std::span<const std::uint8_t> copy, std::vector<std::uint64_t> headers, MendedParts& parts,
                        MendOutcome& outcome, std::size_t limit, WorkBudget& work)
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
        // With a trailing descriptor the header holds no CRC-32 (0).
        const std::uint32_t crc = Load32(header + 14);
        const bool crcKnown = (Load16(header + 6) & 0x0008) == 0 && crc != 0;
        auto repaired =
            SalvageXml(data, method, crcKnown ? std::optional<std::uint32_t>(crc) : std::nullopt, limit, work);
        if (!repaired)
            continue;
        PackagePart part;
        part.name = std::move(name);
        part.content = std::move(repaired);
        present.insert(LowerName(part.name));
        parts.Add(std::move(part));
        ++outcome.salvaged;
    }
}

}  // namespace

bool IsXmlPartName(const std::string& name)
{
    const std::string lower = LowerName(name);
    return lower.ends_with(".xml") || lower.ends_with(".rels") || lower.ends_with(".vml");
}

MendOutcome MendPackage(const std::filesystem::path& copy, const std::filesystem::path& rebuilt,
                        const std::vector<std::uint64_t>& salvageHeaders, const MendLimits& limits)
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
        for (auto& part : *read) {
            if (!work.Check())
                break;
            if (!names.insert(LowerName(part.name)).second) {
                ++outcome.dropped;
                changed = true;
                continue;
            }
            if (IsXmlPartName(part.name) && part.uncompressedSize > partLimit && PartIsIntact(part, &work)) {
                // Beyond what is read here, and whole: kept as it is.
                parts.Add(std::move(part));
            } else if (IsXmlPartName(part.name)) {
                std::optional<std::string> repaired;
                if (auto content = IntactContent(part, partLimit, &work)) {
                    if (IsWellFormedXml(*content, &work)) {
                        parts.Add(std::move(part));
                        continue;
                    }
                    // Whole, but not XML the office can read (written so, or
                    // damaged before it was packed): repaired like a cut part.
                    repaired = RepairXml(*content, &work);
                } else {
                    repaired = SalvageXml(part.compressed, part.method, part.crc32, partLimit, work);
                }
                changed = true;
                if (repaired) {
                    part.content = std::move(repaired);
                    parts.Add(std::move(part));
                    ++outcome.salvaged;
                } else {
                    ++outcome.dropped;
                }
            } else if (PartIsIntact(part, &work)) {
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
            SalvageLeftEntries(copyBytes.Bytes(), std::move(headers), parts, outcome, partLimit, work);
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

}  // namespace docx
