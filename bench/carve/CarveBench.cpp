// Carving plus writing the three streams of a large binary Word document,
// the way the engine's stream rebuild does it: the damaged file mapped
// read-only, the ranges cut by position and signature, the streams written
// into a fresh compound file. Prints the wall time and the peak of private
// anonymous memory (RssAnon); the mapped file's pages are not private memory.
//
//   carve_bench [--writer own|own-buffer|gsf] IN OUT
//
// own: COleFileManager, as the engine writes (streams copied file to file);
// own-buffer: the same writer fed from the mapping only; gsf: libgsf's
// writer, fed from the mapping (it takes buffers only).
//
// A run against cp of the same file:
//   make_large_doc /tmp/large.doc 500
//   /usr/bin/time -v carve_bench /tmp/large.doc /tmp/out.doc
//   /usr/bin/time -v cp /tmp/large.doc /tmp/copy.doc
// Run the two in turn several times and compare medians. The peak printed
// here is RssAnon sampled every 2 ms plus once at the end; time's maximum
// resident size also counts the mapped file's pages, which are not private
// memory. The signature search touches every page between WordDocument and
// the table stream through the mapping, which cp never does: on a virtual
// machine with slow page faults that search is most of the difference.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RssAnonSampler.h"
#include "StreamSet.h"
#include "docengine/OleFileManager.h"
#include "docengine/StreamCarver.h"
#include "docengine/WordStructure.h"
#include "job/DamagedFile.h"

namespace {

bool WriteWithManager(const std::filesystem::path& file, const std::vector<NamedStream>& streams)
{
    COleFileManager manager;
    if (!manager.Create(file))
        return false;
    for (const NamedStream& stream : streams)
        if (!manager.WriteStream(manager.GetStorage(), stream.name, stream.bytes.data(), stream.bytes.size()))
            return false;
    manager.Close();
    return true;
}

bool WriteFromBuffers(const std::filesystem::path& file, const std::vector<NamedStream>& streams)
{
    auto writer = cfb::CompoundFileWriter::Create(file);
    if (!writer)
        return false;
    for (const NamedStream& stream : streams)
        if (!writer->WriteStream(stream.name, stream.bytes) || !writer->Commit())
            return false;
    return writer->Close();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string writer = "own";
    int arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "--writer") == 0) {
        writer = argv[2];
        arg = 3;
    }
    if (argc - arg != 2 || (writer != "own" && writer != "own-buffer" && writer != "gsf")) {
        std::fprintf(stderr, "usage: %s [--writer own|own-buffer|gsf] IN OUT\n", argv[0]);
        return 2;
    }
#ifndef QUORVEL_BENCH_WITH_GSF
    if (writer == "gsf") {
        std::fprintf(stderr, "built without libgsf\n");
        return 2;
    }
#endif
    RssAnonSampler sampler;
    const auto start = std::chrono::steady_clock::now();

    DamagedFile& damaged = GetDamagedFile();
    if (damaged.Load(argv[arg]) != DamagedFile::LoadOk) {
        std::fprintf(stderr, "cannot map %s\n", argv[arg]);
        return 1;
    }
    const ByteImage image(damaged.image, static_cast<std::size_t>(damaged.size));
    WordHeaderInfo header;
    DamagedFileInfo fileInfo;
    DocEngineFlags flags;
    if (CheckCompoundHeader(image, header, fileInfo) != 1
        || CheckFib(header, image, wordfile::kCswOffset, wordfile::kCslwOffset, true, flags) != 1) {
        std::fprintf(stderr, "not a Word document in the usual layout\n");
        return 1;
    }
    const auto carved = CarveStreams(image);
    if (!carved) {
        std::fprintf(stderr, "cannot carve\n");
        return 1;
    }
    std::vector<NamedStream> streams = {{u"WordDocument", carved->wordDocument.In(image)}};
    if (carved->data)
        streams.push_back({u"Data", carved->data->In(image)});
    if (carved->table)
        streams.push_back({u"1Table", carved->table->In(image)});

    bool written = false;
#ifdef QUORVEL_BENCH_WITH_GSF
    if (writer == "gsf")
        written = WriteWithGsf(argv[arg + 1], streams);
#endif
    if (writer == "own")
        written = WriteWithManager(argv[arg + 1], streams);
    if (writer == "own-buffer")
        written = WriteFromBuffers(argv[arg + 1], streams);
    damaged.Unload();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t peakKiB = sampler.Stop();
    std::printf("writer=%s written=%s wall_s=%.3f rssanon_peak_kib=%llu", writer.c_str(), written ? "yes" : "no",
                seconds, static_cast<unsigned long long>(peakKiB));
    for (const NamedStream& stream : streams)
        std::printf(" %s=%zu", std::string(stream.name.begin(), stream.name.end()).c_str(), stream.bytes.size());
    std::printf("\n");
    return written ? 0 : 1;
}
