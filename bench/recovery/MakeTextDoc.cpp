// Writes a file in the layout of a binary Word document whose text region
// holds MEGABYTES of 8-bit text (words, paragraph marks every few lines), for
// the text-strategy benchmark. The FIB's WordDocument length is broken, so
// no stream can be carved and the engine goes straight to typing the text.
//
//   make_text_doc OUT [MEGABYTES]     (default 5)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kTextStart = 3 * kSector;

void PutLe16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t v)
{
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Words of 2 to 9 letters, a paragraph mark after about 400 characters.
std::string Text(std::size_t bytes)
{
    std::mt19937 random(5);
    std::string text;
    text.reserve(bytes);
    std::size_t paragraph = 0;
    while (text.size() < bytes) {
        const std::size_t length = 2 + random() % 8;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + random() % 26));
        paragraph += length + 1;
        if (paragraph > 400) {
            text.push_back('\r');
            paragraph = 0;
        } else {
            text.push_back(' ');
        }
    }
    text.resize(bytes - 1);
    text.push_back('\r');
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_text_doc OUT [MEGABYTES]\n");
        return 2;
    }
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 5.0;
    const auto textBytes = static_cast<std::size_t>(megabytes * 1024 * 1024);
    // The text, its end mark, and the four sectors the end test wants behind it.
    std::vector<std::uint8_t> image(kTextStart + textBytes + 8 * kSector, 0);

    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), image.begin());
    PutLe16(image, 24, 0x3E);
    PutLe16(image, 26, 3);
    PutLe16(image, 28, 0xFFFE);
    PutLe16(image, 30, 9);

    image[512] = 0xEC;  // wIdent
    image[513] = 0xA5;
    PutLe16(image, 544, 14);             // csw
    PutLe16(image, 574, 22);             // cslw
    PutLe32(image, 576, 0xFFFFFF00);     // cbMac: longer than the file
    PutLe32(image, 588, static_cast<std::uint32_t>(textBytes));  // ccpText

    const std::string text = Text(textBytes);
    std::copy(text.begin(), text.end(), image.begin() + kTextStart);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return out ? 0 : 1;
}
