#include "docxengine/DeflateByteFix.h"

#include "docxengine/WorkBudget.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "docxengine/MarkupJudge.h"
#include "docxengine/RawInflater.h"

namespace docx {

namespace {

// Clean output past the break that a change must give to be taken: noise
// from a wrong value rarely reads as XML for more than a few hundred bytes.
constexpr std::size_t kProof = 2048;
// What a change must give at least past the break to be taken when no
// change gives kProof: the next damaged byte may lie close behind.
constexpr std::size_t kMinGain = 256;
// What one trial costs of the budget before it decodes anything (copying
// the decoder's state and window).
constexpr std::uint64_t kTrialCost = 4096;
// The stretch before the place where the damage showed that is tried first.
constexpr std::size_t kNearReach = 24;
// Small pieces: most changes show as noise within a few hundred bytes.
constexpr std::size_t kPieceSize = 256;
// Deeper nesting than this is noise (and would let the check grow).
constexpr std::size_t kDeepest = 1024;

// Elements must close in the order they opened: a decoder that went astray
// copies tags from elsewhere in the part, which read well one by one but
// close the wrong element.
class NestingCheck {
public:
    // The offset in text of the first tag that closes the wrong element,
    // or npos.
    std::size_t Feed(std::string_view text)
    {
        const std::size_t fedBefore = m_fed;
        m_fed += text.size();
        const std::size_t carried = m_carry.size();
        std::string joined = std::move(m_carry);
        m_carry.clear();
        joined.append(text);
        std::size_t i = 0;
        while ((i = joined.find('<', i)) != std::string::npos) {
            const auto gt = joined.find('>', i + 1);
            if (gt == std::string::npos) {
                m_carry = joined.substr(i);
                if (m_carry.size() > 4096)
                    return In(i, carried);
                break;
            }
            const std::string_view tag = std::string_view(joined).substr(i + 1, gt - i - 1);
            if (!Take(tag))
                return In(i, carried);
            m_lastTagEnd = fedBefore + (gt + 1) - carried;
            i = gt + 1;
        }
        return std::string_view::npos;
    }

private:
    static std::size_t In(std::size_t at, std::size_t carried) { return at < carried ? 0 : at - carried; }

    static std::string_view NameOf(std::string_view tag)
    {
        std::size_t end = 0;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '/' && tag[end] != '\t' && tag[end] != '\r' &&
               tag[end] != '\n')
            ++end;
        return tag.substr(0, end);
    }

    bool Take(std::string_view tag)
    {
        if (tag.empty())
            return false;
        if (tag[0] == '?' || tag[0] == '!')
            return true;
        if (tag[0] == '/') {
            if (m_starts.empty())
                return false;
            const std::string_view open = std::string_view(m_open).substr(m_starts.back());
            if (open != NameOf(tag.substr(1)))
                return false;
            m_open.resize(m_starts.back());
            m_starts.pop_back();
            return true;
        }
        if (tag.back() == '/')
            return true;
        if (m_starts.size() >= kDeepest)
            return false;
        m_starts.push_back(m_open.size());
        m_open.append(NameOf(tag));
        return true;
    }

public:
    // Where the last tag that closed right ended, counted from the first
    // byte fed.
    std::size_t LastTagEnd() const { return m_lastTagEnd; }

private:
    // The names of the open elements, one after the other, and where each
    // starts: two blocks to copy for every trial, not one per element.
    std::string m_open;
    std::vector<std::size_t> m_starts;
    std::string m_carry;
    std::size_t m_fed = 0;
    std::size_t m_lastTagEnd = 0;
};

// Memory for the decoder copies of one search: tens of thousands of them,
// each with a 32 KiB window, come and go; blocks are kept and handed out
// again instead of going back to the heap each time.
class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool()
    {
        for (auto& [size, block] : m_free)
            std::free(block);
    }

    static voidpf Alloc(voidpf opaque, uInt items, uInt size)
    {
        auto* pool = static_cast<BlockPool*>(opaque);
        const std::size_t bytes = static_cast<std::size_t>(items) * size;
        for (auto it = pool->m_free.begin(); it != pool->m_free.end(); ++it) {
            if (it->first == bytes) {
                void* block = it->second;
                pool->m_free.erase(it);
                pool->m_sizes[block] = bytes;
                return block;
            }
        }
        void* block = std::malloc(bytes);
        if (block)
            pool->m_sizes[block] = bytes;
        return block;
    }

    static void Release(voidpf opaque, voidpf block)
    {
        auto* pool = static_cast<BlockPool*>(opaque);
        const auto it = pool->m_sizes.find(block);
        if (it == pool->m_sizes.end())
            return;
        pool->m_free.emplace_back(it->second, block);
        pool->m_sizes.erase(it);
    }

private:
    std::vector<std::pair<std::size_t, void*>> m_free;
    std::map<void*, std::size_t> m_sizes;
};

// Where the stream stands just before the searched stretch, and how its
// output up to there reads.
struct Checkpoint {
    explicit Checkpoint(BlockPool& pool) : inflater(&BlockPool::Alloc, &BlockPool::Release, &pool) {}
    RawInflater inflater;
    std::string output;
    std::uint32_t expectedCrc = 0;
    std::optional<std::uint32_t> crc;  // of output, when the part's own is known
};

// Inflates data from its start, in one pass, until the output reaches each
// of stops (in ascending order) or zlib stops; the input offset reached at
// each, or npos for both when no inflater could start.
std::array<std::size_t, 2> InputWhereOutputReaches(std::span<const std::uint8_t> data,
                                                   const std::array<std::size_t, 2>& stops, std::uint64_t& budget,
                                                   WorkBudget* work)
{
    RawInflater inflater;
    if (!inflater.Ready() || !inflater.StartAt(data, 0, /*lostWindow=*/false))
        return {std::string_view::npos, std::string_view::npos};
    z_stream& s = inflater.Stream();
    std::array<std::uint8_t, 64 * 1024> piece;
    std::array<std::size_t, 2> reached{};
    std::size_t produced = 0;
    bool stopped = false;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        while (!stopped && produced < stops[k]) {
            s.next_out = piece.data();
            s.avail_out = static_cast<uInt>(std::min<std::size_t>(piece.size(), stops[k] - produced));
            const uInt before = s.avail_out;
            const int status = inflate(&s, Z_NO_FLUSH);
            const std::size_t n = before - s.avail_out;
            produced += n;
            budget -= std::min<std::uint64_t>(budget, n);
            if (!Spend(work, n))
                budget = 0;
            stopped = status != Z_OK || n == 0 || budget == 0;
        }
        reached[k] = static_cast<std::size_t>(s.next_in - data.data());
    }
    return reached;
}

// The stream fed with data[0, end) and all the output that gave.
bool MakeCheckpoint(std::span<const std::uint8_t> data, std::size_t end, Checkpoint& point, std::uint64_t& budget,
                    WorkBudget* work)
{
    if (!point.inflater.Ready() || !point.inflater.StartAt(data, 0, /*lostWindow=*/false))
        return false;
    z_stream& s = point.inflater.Stream();
    s.avail_in = static_cast<uInt>(end);
    std::array<std::uint8_t, 64 * 1024> piece;
    for (;;) {
        s.next_out = piece.data();
        s.avail_out = static_cast<uInt>(piece.size());
        const int status = inflate(&s, Z_NO_FLUSH);
        const std::size_t n = piece.size() - s.avail_out;
        point.output.append(reinterpret_cast<const char*>(piece.data()), n);
        budget -= std::min<std::uint64_t>(budget, n);
        if (!Spend(work, n))
            return false;
        if (status == Z_STREAM_END)
            return false;  // the stream ends before the break: nothing to mend
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        if (s.avail_in == 0 && s.avail_out != 0)
            return true;
        if (n == 0)
            return false;
    }
}

struct Trial {
    std::size_t clean = 0;  // output from the checkpoint that reads right
    bool ended = false;     // the stream ended (or its data did) while it read right
    bool whole = false;     // the stream ended with the part's own CRC-32
};

// Decodes the stretch from the checkpoint, as it stands in stretch, until
// the output stops reading right or reaches limit.
Trial Decode(Checkpoint& point, const MarkupJudge& judge0, const NestingCheck& nesting0,
             std::span<std::uint8_t> stretch, std::size_t limit, std::optional<std::uint32_t> crc, std::uint64_t& budget,
             WorkBudget* work)
{
    Trial trial;
    budget -= std::min(budget, kTrialCost);
    z_stream s;
    std::memset(&s, 0, sizeof s);
    if (inflateCopy(&s, &point.inflater.Stream()) != Z_OK)
        return trial;
    s.next_in = stretch.data();
    s.avail_in = static_cast<uInt>(stretch.size());
    MarkupJudge judge = judge0;
    NestingCheck nesting = nesting0;
    std::array<char, kPieceSize> piece;
    while (trial.clean < limit && budget > 0) {
        s.next_out = reinterpret_cast<Bytef*>(piece.data());
        s.avail_out = static_cast<uInt>(piece.size());
        const int status = inflate(&s, Z_NO_FLUSH);
        const std::size_t n = piece.size() - s.avail_out;
        budget -= std::min<std::uint64_t>(budget, n);
        // Each trial costs its setup besides what it decodes: counted too,
        // as thousands of trials may decode little each.
        if (!Spend(work, n + kTrialCost))
            budget = 0;
        const std::string_view out(piece.data(), n);
        if (crc)
            *crc = static_cast<std::uint32_t>(crc32(*crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(n)));
        const std::size_t noise = std::min(judge.FirstNoise(out), nesting.Feed(out));
        if (noise < n)
            break;
        trial.clean += n;
        if (status == Z_STREAM_END || (s.avail_in == 0 && n < piece.size())) {
            trial.ended = status == Z_STREAM_END || s.avail_in == 0;
            trial.whole = status == Z_STREAM_END && crc && *crc == point.expectedCrc;
            break;
        }
        if (status != Z_OK)
            break;
    }
    inflateEnd(&s);
    // Only what ends in a tag that closed right counts: noise without
    // markup in it reads as text for a while.
    if (!trial.ended) {
        const std::size_t tagEnd = nesting.LastTagEnd();
        trial.clean = tagEnd > point.output.size() ? tagEnd - point.output.size() : 0;
    }
    return trial;
}

struct Candidate {
    ByteFix fix;
    Trial trial;
};

// Better: gives the part as it was written (its CRC-32); reads right for
// longer; then a stream that ends where it should; then fewer bits changed,
// as one flipped bit is likelier than several.
bool Better(const Candidate& a, const Candidate& b, std::span<const std::uint8_t> data)
{
    if (a.trial.whole != b.trial.whole)
        return a.trial.whole;
    if (a.trial.clean != b.trial.clean)
        return a.trial.clean > b.trial.clean;
    if (a.trial.ended != b.trial.ended)
        return a.trial.ended;
    const int bitsA = std::popcount(static_cast<unsigned>(data[a.fix.offset] ^ a.fix.value));
    const int bitsB = std::popcount(static_cast<unsigned>(data[b.fix.offset] ^ b.fix.value));
    return bitsA < bitsB;
}

}  // namespace

std::optional<ByteFix> FindByteFix(std::span<const std::uint8_t> data, std::size_t brokeAt, std::size_t brokeEnd,
                                   std::optional<std::uint32_t> expectedCrc, std::uint64_t& budget, WorkBudget* work)
{
    if (data.empty() || data.size() > UINT32_MAX || budget == 0)
        return std::nullopt;
    const auto [noticed, shown] = InputWhereOutputReaches(data, {brokeAt, std::max(brokeAt, brokeEnd)}, budget, work);
    if (noticed == std::string_view::npos || shown == std::string_view::npos)
        return std::nullopt;
    // zlib holds a few bytes ahead of what it has decoded.
    const std::size_t first = noticed > kByteFixReach ? noticed - kByteFixReach : 0;
    const std::size_t last = std::min({data.size(), shown + 8, first + kByteFixStretch});

    BlockPool pool;  // outlives the checkpoint and every copy of it
    Checkpoint point(pool);
    if (!MakeCheckpoint(data, first, point, budget, work) || point.output.size() > brokeAt)
        return std::nullopt;
    if (expectedCrc) {
        point.expectedCrc = *expectedCrc;
        point.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(point.output.data()),
                                                     static_cast<uInt>(point.output.size())));
    }
    MarkupJudge judge;
    NestingCheck nesting;
    (void)judge.FirstNoise(point.output);
    (void)nesting.Feed(point.output);

    const std::size_t toBreak = brokeAt - point.output.size();
    std::vector<std::uint8_t> stretch(data.begin() + static_cast<std::ptrdiff_t>(first), data.end());
    std::vector<Candidate> best;  // those that gave the most, all alike
    auto tryStretch = [&](std::size_t from, std::size_t to) -> std::optional<ByteFix> {
        for (std::size_t at = from; at < to && budget > 0; ++at) {
            std::uint8_t& byte = stretch[at - first];
            const std::uint8_t original = byte;
            for (unsigned v = 0; v < 256 && budget > 0; ++v) {
                if (v == original)
                    continue;
                byte = static_cast<std::uint8_t>(v);
                const Candidate c{{at, static_cast<std::uint8_t>(v)},
                                  Decode(point, judge, nesting, stretch, toBreak + kProof, point.crc, budget, work)};
                if (c.trial.whole) {
                    byte = original;
                    return c.fix;  // the part as it was written: nothing can be better
                }
                if (c.trial.clean <= toBreak)
                    continue;
                if (!best.empty() && c.trial.clean < best.front().trial.clean)
                    continue;
                if (!best.empty() && c.trial.clean > best.front().trial.clean)
                    best.clear();
                best.push_back(c);
            }
            byte = original;
        }
        return std::nullopt;
    };
    // The wrong byte nearly always lies just before where the damage
    // showed: that stretch first, the rest only when it gives nothing good.
    const std::size_t near = std::max(first, noticed > kNearReach ? noticed - kNearReach : 0);
    if (auto whole = tryStretch(near, last))
        return whole;
    const bool strong = !best.empty() && best.front().trial.clean >= toBreak + kProof / 2;
    if (!strong)
        if (auto whole = tryStretch(first, near))
            return whole;
    if (best.empty())
        return std::nullopt;
    const bool proven = best.front().trial.clean >= toBreak + kMinGain || best.front().trial.ended;
    if (!proven)
        return std::nullopt;
    if (best.size() > 1) {
        // Several changes read right as far as the first test looked: the
        // one that goes on reading right farther is the byte that was there.
        for (auto& c : best) {
            std::uint8_t& byte = stretch[c.fix.offset - first];
            const std::uint8_t original = byte;
            byte = c.fix.value;
            c.trial = Decode(point, judge, nesting, stretch, SIZE_MAX, point.crc, budget, work);
            if (work && work->Stopped() != WorkBudget::Stop::None)
                return std::nullopt;
            byte = original;
            if (c.trial.whole)
                return c.fix;
        }
    }
    const Candidate* chosen = &best.front();
    for (const auto& c : best)
        if (Better(c, *chosen, data))
            chosen = &c;
    return chosen->fix;
}

}  // namespace docx
