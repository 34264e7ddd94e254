// Real documents with PNG and JPEG pictures, their streams made uncarvable
// so that the text strategies run, repaired by the whole job with the office
// standing in for Word. The office's save of the result must embed pictures
// whose bytes are those of the original's pictures.
//
// Both files are read the same way, stream by stream through their own
// allocation tables: a .doc keeps each picture in an OfficeArt BLIP record,
// whose data after one or two 16-byte ids and a tag byte is the picture
// file itself. The reading here is deliberately not the
// engine's: it takes PNG and JPEG records only, checks the picture's magic
// bytes, and uses nothing of what it recovers.
#include "CompoundDamage.h"
#include "QuietPage.h"
#include "SharedTempFolderSuite.h"
#include "OfficeText.h"
#include "docengine/WordHeaderInfo.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/RepairWorker.h"
#include "job/WorkFiles.h"
#include "support/TestSupport.h"
#include "word/office/OfficeWordClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
namespace fs = std::filesystem;

std::uint32_t Le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

bool StartsWith(const Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> magic)
{
    return at + magic.size() <= b.size() && std::equal(magic.begin(), magic.end(), b.begin() + at);
}

// The PNG and JPEG pictures of a .doc: the data of every BLIP record of
// those kinds whose data starts like such a picture.
std::vector<Bytes> RasterPictures(const Bytes& file)
{
    std::vector<Bytes> pictures;
    for (std::size_t at = 0; at + 8 <= file.size(); ++at) {
        const std::uint32_t verInstance = Le16(file, at);
        const std::uint32_t type = Le16(file, at + 2);
        if ((verInstance & 0xF) != 0 || (type != 0xF01E && type != 0xF01D))
            continue;
        const std::uint32_t instance = verInstance >> 4;
        const bool png = type == 0xF01E && (instance == 0x6E0 || instance == 0x6E1);
        const bool jpeg = type == 0xF01D && (instance == 0x46A || instance == 0x46B || instance == 0x6E2
                                             || instance == 0x6E3);
        if (!png && !jpeg)
            continue;
        const std::size_t ids = (instance & 1) ? 2 : 1;
        const std::size_t header = 16 * ids + 1;
        const std::uint64_t length = Le32(file, at + 4);
        if (length <= header || at + 8 + length > file.size())
            continue;
        const std::size_t data = at + 8 + header;
        if (!(png ? StartsWith(file, data, {0x89, 'P', 'N', 'G'}) : StartsWith(file, data, {0xFF, 0xD8, 0xFF})))
            continue;
        pictures.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(data),
                              file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 7 + length;
    }
    return pictures;
}

// A compound file read through its own allocation tables, mini streams
// included: the office's save interleaves the sectors of its streams, so a
// picture's bytes need not follow each other in the file.
class CompoundReader {
public:
    explicit CompoundReader(const Bytes& file) : m_file(file)
    {
        if (file.size() < 512)
            return;
        m_sectorSize = std::size_t{1} << std::min<std::uint32_t>(Le16(file, 0x1E), 16);
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < 109; ++i)
            fatSectors.push_back(Le32(file, 0x4C + 4 * i));
        for (std::uint32_t difat = Le32(file, 0x44), n = 0; difat < 0xFFFFFFFA && n < 1000; ++n) {
            const Bytes sector = Sector(difat);
            if (sector.size() < m_sectorSize)
                break;
            for (std::size_t i = 0; i + 4 < m_sectorSize; i += 4)
                fatSectors.push_back(Le32(sector, i));
            difat = Le32(sector, m_sectorSize - 4);
        }
        for (const std::uint32_t fat : fatSectors) {
            if (fat >= 0xFFFFFFFA)
                continue;
            const Bytes sector = Sector(fat);
            for (std::size_t i = 0; i + 4 <= sector.size(); i += 4)
                m_fat.push_back(Le32(sector, i));
        }
        m_directory = Read(Le32(file, 0x30), std::numeric_limits<std::uint64_t>::max());
        const Bytes miniFat = Read(Le32(file, 0x3C), std::numeric_limits<std::uint64_t>::max());
        for (std::size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(Le32(miniFat, i));
        if (m_directory.size() >= 128)
            m_miniStream = Read(Le32(m_directory, 116), Le32(m_directory, 120));
    }

    // Every stream of that name, nested storages included.
    std::vector<Bytes> Streams(const std::u16string& name) const
    {
        std::vector<Bytes> streams;
        for (std::size_t at = 0; at + 128 <= m_directory.size(); at += 128) {
            const std::size_t nameBytes = std::min<std::size_t>(Le16(m_directory, at + 64), 64);
            std::u16string entry;
            for (std::size_t i = 0; i + 2 < nameBytes; i += 2)
                entry.push_back(static_cast<char16_t>(Le16(m_directory, at + i)));
            if (entry != name || m_directory[at + 66] != 2)
                continue;
            const std::uint32_t start = Le32(m_directory, at + 116);
            const std::uint32_t size = Le32(m_directory, at + 120);
            streams.push_back(size < 4096 ? ReadMini(start, size) : Read(start, size));
        }
        return streams;
    }

private:
    Bytes Sector(std::uint32_t sector) const
    {
        const std::size_t at = (static_cast<std::size_t>(sector) + 1) * m_sectorSize;
        if (at + m_sectorSize > m_file.size())
            return {};
        return Bytes(m_file.begin() + static_cast<std::ptrdiff_t>(at),
                     m_file.begin() + static_cast<std::ptrdiff_t>(at + m_sectorSize));
    }
    Bytes Read(std::uint32_t sector, std::uint64_t size) const
    {
        Bytes out;
        for (std::size_t n = 0; sector < m_fat.size() && out.size() < size && n <= m_fat.size(); ++n) {
            const Bytes bytes = Sector(sector);
            out.insert(out.end(), bytes.begin(), bytes.end());
            sector = m_fat[sector];
        }
        if (out.size() > size)
            out.resize(size);
        return out;
    }
    Bytes ReadMini(std::uint32_t sector, std::uint64_t size) const
    {
        Bytes out;
        for (std::size_t n = 0; sector < m_miniFat.size() && out.size() < size && n <= m_miniFat.size(); ++n) {
            const std::size_t at = static_cast<std::size_t>(sector) * 64;
            if (at + 64 > m_miniStream.size())
                break;
            out.insert(out.end(), m_miniStream.begin() + static_cast<std::ptrdiff_t>(at),
                       m_miniStream.begin() + static_cast<std::ptrdiff_t>(at + 64));
            sector = m_miniFat[sector];
        }
        if (out.size() > size)
            out.resize(size);
        return out;
    }

    const Bytes& m_file;
    std::size_t m_sectorSize = 512;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    Bytes m_directory;
    Bytes m_miniStream;
};

// The PNG and JPEG pictures of a .doc's Word streams.
std::vector<Bytes> StreamPictures(const Bytes& file)
{
    const CompoundReader reader(file);
    std::vector<Bytes> pictures;
    for (const std::u16string name : {u"WordDocument", u"Data", u"1Table", u"0Table"})
        for (const Bytes& stream : reader.Streams(name))
            for (Bytes& picture : RasterPictures(stream))
                pictures.push_back(std::move(picture));
    return pictures;
}

// How many of the original's pictures the result holds byte for byte (each
// picture of the result stands for one of the original at most).
std::size_t PicturesKept(const std::vector<Bytes>& original, std::vector<Bytes> result)
{
    std::size_t kept = 0;
    for (const Bytes& picture : original) {
        const auto match = std::find(result.begin(), result.end(), picture);
        if (match != result.end()) {
            ++kept;
            result.erase(match);
        }
    }
    return kept;
}

struct PictureDoc {
    const char* file;  // in the corpus
    double floor;      // the least share of the original's pictures that must come back
};

class CorpusPictures : public SharedTempFolderSuite {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_CORPUS();
        if (OfficeProgram().empty())
            GTEST_SKIP() << "no office installed";
        office::RegisterOfficeWordClass();
        fs::create_directories(Scratch() / "damaged");
    }

    // Runs the job on the damaged bytes; the repaired document's bytes, or
    // nothing when the job did not repair it.
    std::optional<Bytes> Repair(const Bytes& damaged, const std::string& name)
    {
        const auto input = Scratch() / "damaged" / (name + ".doc");
        testsupport::WriteFileBytes(input, damaged);
        GetDamagedFile().SetPath(input);
        GetSelectionValues().Clear();
        g_repairRunning.store(1);
        QuietPage page;
        const RepairSetup setup{workfiles::WorkFolder(), InstalledEngines()};
        const RepairResult outcome = RunRepairJob(&page, setup);
        g_repairPage = nullptr;
        if (outcome.outcome != RepairOutcome::Repaired)
            return std::nullopt;
        return testsupport::ReadFileBytes(GetSelectionValues().repairedPath);
    }

private:
};

// Measured with the office of Debian 12: where the text holds one anchor
// per picture record, in the order of the records, every PNG and JPEG
// picture comes back byte for byte. Below that:
// - poi_testpictures: one PNG comes back, but as the office re-encodes it
//   (13,481 bytes in, 19,230 bytes saved), 4 of 5;
// poi_bug47731 is not in the table: the damage applied (cbMac broken, the
// first regular 1Table scrambled) falls on an embedded document's table
// stream, the document's own directory still leads to its streams, and the
// office reads the rebuild whole; its re-save keeps none of the three
// pictures as raster records in the Word streams.
// - poi_testshiftjis: 16-bit text judged sector by sector, where anchors
//   and records part company, 8 of 18.
TEST_F(CorpusPictures, PicturesComeBackByteForByte)
{
    const std::vector<PictureDoc> docs = {
        {"doc/poi_bug51890.doc", 1.0},
        {"doc/poi_53446.doc", 1.0},
        {"doc/poi_bug46220.doc", 1.0},
        {"doc/abiword_wv-example-graphic-inclusion.doc", 1.0},
        {"doc/poi_testcroppedpictures.doc", 1.0},
        {"doc/poi_58804.doc", 1.0},
        {"doc/poi_64132.doc", 1.0},
        {"doc/tika_testcontrolcharacters.doc", 1.0},
        {"doc/textractjs_doc.doc", 1.0},
        {"doc/poi_testpictures.doc", 0.8},
        {"doc/poi_testshiftjis.doc", 0.44},
    };
    for (const PictureDoc& doc : docs) {
        SCOPED_TRACE(doc.file);
        const Bytes intact = testsupport::ReadFileBytes(testsupport::CorpusDir() / doc.file);
        const auto original = StreamPictures(intact);
        ASSERT_FALSE(original.empty()) << "no PNG or JPEG record in the intact file";
        Bytes damaged = intact;
        ASSERT_TRUE(BreakStreamLength(damaged)) << "the damage does not fit this file";

        const auto repaired = Repair(damaged, fs::path(doc.file).stem().string());
        ASSERT_TRUE(repaired) << "not repaired";
        const auto result = StreamPictures(*repaired);
        const std::size_t kept = PicturesKept(original, result);
        const double share = static_cast<double>(kept) / static_cast<double>(original.size());
        std::printf("%-50s pictures %3zu  in the result %3zu  identical %3zu  (%.2f)\n", doc.file, original.size(),
                    result.size(), kept, share);
        EXPECT_GE(share, doc.floor);
    }
}

}  // namespace
