// One raw inflate stream (no zlib or gzip wrapper), as ZIP entries hold
// them, that can start at any bit of the data.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include <zlib.h>

#include "docxengine/InflateSalvage.h"

namespace docx {

inline constexpr std::size_t kDeflateWindow = 32768;

class RawInflater {
public:
    // alloc, release, opaque: zlib's memory functions, which copies of the
    // stream (inflateCopy) use too; zlib's own when null.
    explicit RawInflater(alloc_func alloc = nullptr, free_func release = nullptr, void* opaque = nullptr)
    {
        std::memset(&m_stream, 0, sizeof m_stream);
        m_stream.zalloc = alloc;
        m_stream.zfree = release;
        m_stream.opaque = opaque;
        m_ready = inflateInit2(&m_stream, -15) == Z_OK;
    }
    ~RawInflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool Ready() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

    // Starts afresh at bit position bit of data. A start after the first
    // block gets a window of lost bytes, so that copies from before the
    // damage decode (as lost) instead of failing.
    bool StartAt(std::span<const std::uint8_t> data, std::uint64_t bit, bool lostWindow)
    {
        if (inflateReset(&m_stream) != Z_OK)
            return false;
        if (lostWindow) {
            static const std::array<std::uint8_t, kDeflateWindow> lost = [] {
                std::array<std::uint8_t, kDeflateWindow> w{};
                w.fill(static_cast<std::uint8_t>(kLostByte));
                return w;
            }();
            if (inflateSetDictionary(&m_stream, lost.data(), kDeflateWindow) != Z_OK)
                return false;
        }
        std::size_t byte = static_cast<std::size_t>(bit / 8);
        const int offset = static_cast<int>(bit % 8);
        if (byte >= data.size())
            return false;
        if (offset != 0) {
            if (inflatePrime(&m_stream, 8 - offset, data[byte] >> offset) != Z_OK)
                return false;
            ++byte;
        }
        m_stream.next_in = const_cast<Bytef*>(data.data() + byte);
        m_stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size() - byte, UINT32_MAX));
        return true;
    }

private:
    z_stream m_stream;
    bool m_ready = false;
};

}  // namespace docx
