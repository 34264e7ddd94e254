// Small byte images in the layout of a binary Word document, built in the
// tests field by field.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testsupport {

class ImageBuilder {
public:
    explicit ImageBuilder(std::size_t size, std::uint8_t fill = 0x5A) : m_bytes(size, fill) {}

    ImageBuilder& Le16(std::size_t at, std::uint16_t value)
    {
        m_bytes.at(at) = static_cast<std::uint8_t>(value);
        m_bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
        return *this;
    }
    ImageBuilder& Le32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
    ImageBuilder& Bytes(std::size_t at, std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            m_bytes.at(at++) = b;
        return *this;
    }
    ImageBuilder& Fill(std::size_t at, std::size_t count, std::uint8_t value)
    {
        for (std::size_t i = 0; i < count; ++i)
            m_bytes.at(at + i) = value;
        return *this;
    }
    // A compound-file header as Word writes it: signature, minor version
    // 0x3E, version 3, sector shift 9.
    ImageBuilder& CompoundHeader(std::uint16_t minor = 0x3E, std::uint16_t shift = 9)
    {
        Bytes(0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
        return Le16(24, minor).Le16(26, 3).Le16(28, 0xFFFE).Le16(30, shift);
    }
    // A Word 97 FIB at 512: wIdent, csw and cslw, and the eight story counts.
    ImageBuilder& Fib(std::initializer_list<std::uint32_t> counts, std::uint16_t csw = 14, std::uint16_t cslw = 22)
    {
        Bytes(512, {0xEC, 0xA5});
        Le16(544, csw).Le16(574, cslw);
        std::size_t at = 544 + 0x2C;
        for (std::uint32_t count : counts) {
            Le32(at, count);
            at += 4;
        }
        return *this;
    }
    ImageBuilder& CbMac(std::uint32_t value) { return Le32(576, value); }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    operator const std::vector<std::uint8_t>&() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace testsupport
