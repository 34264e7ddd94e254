/*
 * Gathers the carved WordDocument, Data and 1Table ranges of an image and either writes them as
 * root streams of a new compound file or returns their bytes by name. Both paths go through Named,
 * so the file and the expected map hold the same streams in the same order.
 */
#include "CarvedFile.h"

#include "docengine/OleFileManager.h"

namespace testsupport {
namespace {

std::vector<std::pair<std::u16string, ByteRange>> Named(const CarvedStreams& streams)
{
    // WordDocument is always present and first, while Data and 1Table are added only when the
    // carver found them.
    std::vector<std::pair<std::u16string, ByteRange>> named = {{u"WordDocument", streams.wordDocument}};
    if (streams.data)
        named.emplace_back(u"Data", *streams.data);
    if (streams.table)
        named.emplace_back(u"1Table", *streams.table);
    return named;
}

}  // namespace

bool WriteCarvedFile(ByteImage image, const CarvedStreams& streams, const std::filesystem::path& file)
{
    COleFileManager manager;
    if (!manager.Create(file))
        return false;
    for (const auto& [name, range] : Named(streams)) {
        const ByteImage bytes = range.In(image);
        if (!manager.WriteStream(manager.GetStorage(), name, bytes.data(), bytes.size()))
            return false;
    }
    manager.Close();
    return true;
}

std::map<std::string, std::vector<std::uint8_t>> CarvedStreamBytes(ByteImage image, const CarvedStreams& streams)
{
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (const auto& [name, range] : Named(streams)) {
        const ByteImage part = range.In(image);
        // The UTF-16 name is narrowed one code unit at a time, which keeps these ASCII names
        // intact as map keys.
        bytes[std::string(name.begin(), name.end())] = {part.begin(), part.end()};
    }
    return bytes;
}

}  // namespace testsupport
