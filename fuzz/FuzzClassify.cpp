// The repair job's decision on a damaged file: how the file is loaded as an
// image and which engine, if any, its content is handed to. The decision
// reads only a few fixed places of the file, all of which may lie past the
// end of a short or truncated file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docengine/WordHeaderInfo.h"
#include "docengine/WordStructure.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/HeapBudget.h"
#include "job/DamagedFile.h"
#include "job/FileSignatures.h"

namespace {

enum class Kind { TooSmall, BinaryWord, NotWord, Package, Unknown };

// The worker's order of questions, on an image of exactly the file's bytes.
Kind Classify(ByteImage image)
{
    WordHeaderInfo header;
    DamagedFileInfo info;
    if (static_cast<std::int64_t>(image.size()) < kMinimumDocumentSize)
        return Kind::TooSmall;
    if (CheckCompoundHeader(image, header, info) == 1) {
        // The header check promises a sector size of 512 or 64.
        if (info.sectorSize != 512 && info.sectorSize != 64)
            std::abort();
        return HasWordSignature(image) ? Kind::BinaryWord : Kind::NotWord;
    }
    return StartsWithZipLocalHeader(image) ? Kind::Package : Kind::Unknown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    const ByteImage image(data, size);
    // The signature checks on their own, also below the size limit: they
    // are called on any image they are given.
    WordHeaderInfo header;
    DamagedFileInfo info;
    (void)CheckCompoundHeader(image, header, info);
    (void)HasWordSignature(image);
    (void)StartsWithZipLocalHeader(image);

    const Kind kind = Classify(image);

    // The same file loaded the way the job loads it: mapped read-only from
    // disk. The mapped image must hold the same bytes and lead to the same
    // decision.
    static const auto file = fuzzing::Scratch() / "damaged.bin";
    fuzzing::WriteScratchFile(file, image);
    DamagedFile damaged;
    auto load = damaged.Load(file);
    // Once in a few million runs the kernel still counts this process's own
    // just-closed writer when the load asks whether anyone holds the file
    // open for writing (code 1, errno ETXTBSY). The file is the harness's,
    // and nobody else writes it: a second look tells that race apart from a
    // load that is wrong.
    if (load == DamagedFile::LoadCannotOpen && errno == ETXTBSY)
        load = damaged.Load(file);
    if (size == 0) {
        if (load != DamagedFile::LoadCannotMap)
            std::abort();
    } else {
        if (load != DamagedFile::LoadOk || damaged.size != static_cast<std::int64_t>(size)) {
            // Say which way the load went: a finding here is not always
            // reproducible on replay.
            const int error = errno;
            std::fprintf(stderr, "load of a %zu-byte file returned %d (size %lld, errno %d: %s)\n", size,
                         static_cast<int>(load), static_cast<long long>(damaged.size), error, std::strerror(error));
            std::abort();
        }
        if (std::memcmp(damaged.image, data, size) != 0)
            std::abort();
        if (Classify(ByteImage(damaged.image, size)) != kind)
            std::abort();
    }
    if (damaged.Unload() != 0)
        std::abort();
    return 0;
}
