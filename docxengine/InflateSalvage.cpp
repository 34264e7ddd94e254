#include "docxengine/InflateSalvage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <zlib.h>

#include "docxengine/DeflateByteFix.h"
#include "docxengine/MarkupJudge.h"
#include "docxengine/RawInflater.h"
#include "docxengine/WorkBudget.h"

namespace docx {

namespace {

constexpr std::size_t kPiece = 64 * 1024;
// A resumed stream that ends (the entry is cut short) before its first block
// does is still taken when this much of it reads like the part.
constexpr std::size_t kShortestUnfinishedResume = 512;
// Bytes mended in one stream at most, and what all the passes and searches
// for them may decode together: in proportion to the stream, as damage
// comes in proportion to it, within bounds that keep one part's repair to
// seconds.
constexpr std::size_t kMostFixes = 256;
constexpr std::uint64_t kFixBudgetPerByte = 4096;
constexpr std::uint64_t kLeastFixBudget = 256ull * 1024 * 1024;
constexpr std::uint64_t kMostFixBudget = 1024ull * 1024 * 1024;
constexpr std::uint64_t kFixBudgetPerOutputByte = 32;

// The outcome of one call that inflates up to the next block boundary.
enum class Step { BlockEnded, StreamEnded, InputEnded, Broken, OutputFull, Stopped };

// Inflates to the end of the current block, appending to out (never beyond
// limit). consumedBits receives the bit position reached in data.
Step InflateBlock(RawInflater& inflater, std::span<const std::uint8_t> data, std::string& out, std::size_t limit,
                  std::uint64_t& consumedBits, WorkBudget* work)
{
    z_stream& s = inflater.Stream();
    std::array<std::uint8_t, kPiece> piece;
    for (;;) {
        const std::size_t room = limit - std::min(limit, out.size());
        if (room == 0)
            return Step::OutputFull;
        s.next_out = piece.data();
        s.avail_out = static_cast<uInt>(std::min(room, piece.size()));
        const uInt availBefore = s.avail_in;
        const int status = inflate(&s, Z_BLOCK);
        const std::size_t produced = std::min(room, piece.size()) - s.avail_out;
        out.append(reinterpret_cast<const char*>(piece.data()), produced);
        if (!Spend(work, produced + (availBefore - s.avail_in)))
            return Step::Stopped;
        const std::uint64_t consumedBytes = static_cast<std::uint64_t>(s.next_in - data.data());
        consumedBits = consumedBytes * 8 - static_cast<std::uint64_t>(s.data_type & 7);
        if (status == Z_STREAM_END)
            return Step::StreamEnded;
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
            return Step::Broken;
        if (status == Z_BUF_ERROR || (produced == 0 && s.avail_in == availBefore)) {
            // No progress: the input is used up (output room was there).
            if (s.avail_in == 0)
                return Step::InputEnded;
            return Step::Broken;
        }
        if ((s.data_type & 128) != 0 && produced + (availBefore - s.avail_in) > 0)
            return Step::BlockEnded;
        if (s.avail_in == 0 && s.avail_out != 0)
            return Step::InputEnded;
    }
}

// Reads count bits (LSB first, as deflate packs them) from bit position
// bit; false beyond the data.
bool ReadBits(std::span<const std::uint8_t> data, std::uint64_t bit, int count, std::uint32_t& value)
{
    if (bit + static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(data.size()) * 8)
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t b = bit + static_cast<std::uint64_t>(i);
        value |= static_cast<std::uint32_t>((data[static_cast<std::size_t>(b / 8)] >> (b % 8)) & 1u) << i;
    }
    return true;
}

// A cheap first test of a resume point: a dynamic block header whose counts
// are in range and whose code length code is complete, as zlib demands.
// Nearly every chance position fails here, before zlib is asked.
bool DynamicHeaderAt(std::span<const std::uint8_t> data, std::uint64_t bit)
{
    std::uint32_t v = 0;
    if (!ReadBits(data, bit, 17, v))
        return false;
    const std::uint32_t type = (v >> 1) & 3u, hlit = (v >> 3) & 31u, hdist = (v >> 8) & 31u, hclen = (v >> 13) & 15u;
    if (type != 2 || hlit > 29 || hdist > 29)
        return false;
    std::uint32_t kraft = 0;  // in units of 2^-7
    for (std::uint32_t i = 0; i < hclen + 4; ++i) {
        std::uint32_t len = 0;
        if (!ReadBits(data, bit + 17 + 3 * i, 3, len))
            return false;
        if (len != 0)
            kraft += 1u << (7 - len);
    }
    return kraft == 128;
}

// The first later position from which a block decodes and reads like the
// part. On success the inflater stands after that block, its output in
// firstBlock, the bit it starts at in atBit, and true is returned.
bool FindResume(RawInflater& inflater, std::span<const std::uint8_t> data, std::uint64_t fromBit, std::size_t limit,
                MarkupJudge& judge, std::string& firstBlock, std::uint64_t& afterBit, Step& step, std::uint64_t& atBit,
                WorkBudget* work)
{
    const std::uint64_t endBit = static_cast<std::uint64_t>(data.size()) * 8;
    for (std::uint64_t bit = fromBit; bit + 17 < endBit; ++bit) {
        // Each byte of the search costs its eight bit positions.
        if (bit % 8 == 0 && !Spend(work, 8))
            return false;
        if (!DynamicHeaderAt(data, bit))
            continue;
        if (!inflater.StartAt(data, bit, /*lostWindow=*/true))
            continue;
        firstBlock.clear();
        std::uint64_t reached = bit;
        const Step s = InflateBlock(inflater, data, firstBlock, limit, reached, work);
        if (s == Step::Stopped)
            return false;
        const bool decoded = s == Step::BlockEnded || s == Step::StreamEnded || s == Step::OutputFull ||
                             (s == Step::InputEnded && firstBlock.size() >= kShortestUnfinishedResume);
        if (!decoded || firstBlock.empty() || !judge.Plausible(firstBlock))
            continue;
        afterBit = reached;
        step = s;
        atBit = bit;
        return true;
    }
    return false;
}

// Where a stream first broke, before any resume: the output from begin to
// end holds the damage (a tag that does not read, from its '<' to its
// '>'); begin is npos when the stream never broke.
struct Break {
    std::size_t begin = std::string::npos;
    std::size_t end = std::string::npos;
};

// The end of the noise that starts at cut: the tag that does not read
// ends at its '>' (or where the next tag starts); other noise is one byte.
std::size_t NoiseEnd(std::string_view text, std::size_t cut, bool wasTag)
{
    if (!wasTag || cut >= text.size())
        return cut + 1;
    const auto gt = text.find('>', cut + 1);
    const auto lt = text.find('<', cut + 1);
    return std::min({gt == std::string_view::npos ? text.size() : gt + 1, lt == std::string_view::npos ? text.size() : lt,
                     text.size()});
}

// What of a pass's output rests on nothing damaged or guessed. A run is
// the stream from its start, or from a resume, to the next break. The
// first run is trusted up to where the unmended stream first broke; a
// later one until it reaches a byte that was mended.
class TrustedOutput {
public:
    TrustedOutput(std::span<const std::size_t> mendedAt, std::size_t firstRunLimit)
        : m_mendedAt(mendedAt), m_firstRunLimit(firstRunLimit)
    {
    }

    // The output bytes [from, to) of text came from the input bits
    // [fromBit, toBit).
    void Take(std::string_view text, std::size_t from, std::size_t to, std::uint64_t fromBit, std::uint64_t toBit)
    {
        if (!m_trusting)
            return;
        if (m_firstRun) {
            // The first run is the unmended stream's up to its first break:
            // what came before it was read from the bytes as they are.
            to = std::min(to, std::max(from, m_firstRunLimit));
        } else if (const auto mended = std::lower_bound(m_mendedAt.begin(), m_mendedAt.end(), fromBit / 8);
                   mended != m_mendedAt.end() && *mended < (toBit + 7) / 8) {
            m_trusting = false;
            return;
        }
        // A block that copies lost bytes holds text whose letters are
        // partly gone, and the markup around them with it.
        if (to == from || std::find(text.begin() + static_cast<std::ptrdiff_t>(from),
                                    text.begin() + static_cast<std::ptrdiff_t>(to),
                                    kLostByte) != text.begin() + static_cast<std::ptrdiff_t>(to))
            return;
        if (!m_trusted.empty() && m_trusted.back().second == from)
            m_trusted.back().second = to;
        else
            m_trusted.emplace_back(from, to);
    }
    void Broke() { m_trusting = false; }
    void Resumed()
    {
        m_firstRun = false;
        m_trusting = true;
    }
    std::vector<std::pair<std::size_t, std::size_t>> Trusted() { return std::move(m_trusted); }

private:
    std::span<const std::size_t> m_mendedAt;  // input offsets, ascending
    std::size_t m_firstRunLimit;
    bool m_firstRun = true;
    bool m_trusting = true;
    std::vector<std::pair<std::size_t, std::size_t>> m_trusted;
};

// One pass over the stream. mendedAt: the input offsets of the bytes that
// were mended, ascending; firstRunLimit: where the unmended stream first
// broke (npos on the first pass).
SalvagedStream SalvageOnce(std::span<const std::uint8_t> data, std::size_t outputLimit,
                           std::span<const std::size_t> mendedAt, std::size_t firstRunLimit, Break& firstBreak,
                           WorkBudget* work)
{
    firstBreak = Break{};
    SalvagedStream result;
    RawInflater inflater;
    if (!inflater.Ready() || data.empty() || !inflater.StartAt(data, 0, /*lostWindow=*/false))
        return result;

    MarkupJudge judge;
    judge.CountOn(work);
    TrustedOutput trust(mendedAt, firstRunLimit);
    auto finish = [&]() -> SalvagedStream& {
        result.trusted = trust.Trusted();
        return result;
    };
    std::uint64_t blockStart = 0;  // bit where the block being inflated began
    for (;;) {
        const std::size_t blockOutput = result.bytes.size();
        std::uint64_t reached = blockStart;
        Step step = InflateBlock(inflater, data, result.bytes, outputLimit, reached, work);
        if (step == Step::Stopped)
            return finish();
        const std::size_t noise = judge.FirstNoise(std::string_view(result.bytes).substr(blockOutput));
        if (noise != MarkupJudge::kClean) {
            // The decoder went astray in this block without an error: keep
            // what came before the noise up to its last complete tag, and go
            // on at a later block, where what it copies from the lost
            // stretch is known to be lost.
            const std::size_t cut = blockOutput + noise;
            if (result.resumed == 0)
                firstBreak = {cut, NoiseEnd(result.bytes, cut, judge.NoiseWasTag())};
            const auto gt = cut == 0 ? std::string::npos : result.bytes.rfind('>', cut - 1);
            result.bytes.resize(gt == std::string::npos || gt < blockOutput ? blockOutput : gt + 1);
            step = Step::Broken;
        }
        trust.Take(result.bytes, blockOutput, result.bytes.size(), blockStart, reached);
        if (step == Step::BlockEnded) {
            blockStart = reached;
            continue;
        }
        if (step == Step::StreamEnded) {
            result.complete = result.resumed == 0;
            return finish();
        }
        if (step == Step::OutputFull) {
            result.limited = true;
            return finish();
        }
        if (step == Step::InputEnded) {
            result.cut = true;
            return finish();
        }

        trust.Broke();
        if (result.resumed == 0 && firstBreak.begin == std::string::npos)
            firstBreak = {result.bytes.size(), result.bytes.size() + 1};  // where zlib stopped
        // Broken: the damage lies somewhere in this block. The next block
        // boundary after its start that decodes is where the stream goes on.
        std::string firstBlock;
        std::uint64_t afterBit = 0;
        Step resumedStep = Step::Broken;
        const std::size_t room = outputLimit - std::min(outputLimit, result.bytes.size() + 1);
        judge.Resumed();
        std::uint64_t resumeBit = blockStart + 1;
        if (room == 0 || !FindResume(inflater, data, blockStart + 1, room, judge, firstBlock, afterBit, resumedStep,
                                     resumeBit, work))
            return finish();
        ++result.resumed;
        result.bytes.push_back(kLostByte);
        const std::size_t resumedOutput = result.bytes.size();
        result.bytes += firstBlock;
        trust.Resumed();
        trust.Take(result.bytes, resumedOutput, result.bytes.size(), resumeBit, afterBit);
        blockStart = afterBit;
        if (resumedStep == Step::StreamEnded || resumedStep == Step::InputEnded) {
            result.cut = resumedStep == Step::InputEnded;
            return finish();
        }
        if (resumedStep == Step::OutputFull) {
            result.limited = true;
            return finish();
        }
    }
}

// The output inflating data gives before it reads the byte at offset: up
// to there a mended stream is the stream as it was.
std::size_t OutputBefore(std::span<const std::uint8_t> data, std::size_t offset)
{
    RawInflater inflater;
    if (!inflater.Ready() || !inflater.StartAt(data.first(std::min(offset, data.size())), 0, /*lostWindow=*/false))
        return 0;
    z_stream& s = inflater.Stream();
    std::array<std::uint8_t, kPiece> piece;
    std::size_t produced = 0;
    for (;;) {
        s.next_out = piece.data();
        s.avail_out = static_cast<uInt>(piece.size());
        const int status = inflate(&s, Z_NO_FLUSH);
        const std::size_t n = piece.size() - s.avail_out;
        produced += n;
        if (status != Z_OK || n == 0)
            return produced;
    }
}

}  // namespace

std::size_t SalvagedStream::TrustedBytes() const
{
    std::size_t total = 0;
    for (const auto& [begin, end] : trusted)
        total += end - begin;
    return total;
}

SalvagedStream SalvageDeflated(std::span<const std::uint8_t> data, std::size_t outputLimit,
                               std::optional<std::uint32_t> expectedCrc, WorkBudget* work)
{
    // Mending a byte and inflating again from the start keeps every pass
    // simple; the budget bounds what all of them may decode together.
    // Never more than a few times what the output may reach: a caller
    // that bounds a part tightly bounds the search with it.
    std::uint64_t budget = std::min(std::clamp<std::uint64_t>(kFixBudgetPerByte * data.size(), kLeastFixBudget, kMostFixBudget),
                                    kFixBudgetPerOutputByte * static_cast<std::uint64_t>(outputLimit));
    std::vector<std::uint8_t> mended;
    std::vector<std::size_t> mendedAt;  // ascending
    std::span<const std::uint8_t> stream = data;
    std::size_t firstBreak = std::string::npos;
    std::size_t trustedUpTo = std::string::npos;  // of the first run
    for (;;) {
        Break broke;
        SalvagedStream result = SalvageOnce(stream, outputLimit, mendedAt, trustedUpTo, broke, work);
        if (mendedAt.empty())
            firstBreak = trustedUpTo = broke.begin;
        result.mended = mendedAt.size();
        result.firstBreak = firstBreak;
        budget -= std::min<std::uint64_t>(budget, result.bytes.size());
        if (broke.begin == std::string::npos || mendedAt.size() == kMostFixes || budget == 0 ||
            (work && work->Stopped() != WorkBudget::Stop::None))
            return result;
        const auto fix = FindByteFix(stream, broke.begin, broke.end, expectedCrc, budget, work);
        if (!fix)
            return result;
        if (mended.empty()) {
            mended.assign(data.begin(), data.end());
            stream = mended;
        }
        // The first run is trusted no farther than the first mended byte:
        // a wrong mend may change what decodes a little before the break.
        if (mendedAt.empty() || fix->offset < mendedAt.front())
            trustedUpTo = std::min(trustedUpTo, OutputBefore(data, fix->offset));
        mended[fix->offset] = fix->value;
        mendedAt.insert(std::upper_bound(mendedAt.begin(), mendedAt.end(), fix->offset), fix->offset);
    }
}

}  // namespace docx
