// Time and heap of the byte-level engines against the size of the damaged
// file: the .doc engine's text strategies (8-bit, and sector by sector)
// driven against the recording Word object model, and the package scan, on
// synthetic files of 1, 2, 4, 8 and 16 MB in each shape of SyntheticFiles.h.
// A scan that takes linear time shows the same CPU milliseconds per MB at
// every size; a growing figure is super-linear behaviour. The heap column is
// the most held through operator new beyond the file itself, the recording
// Word's document and saved copies included (its call journal is not kept).
//
// usage: scaling_bench [MAX_MB] [doc|docx]   (default 16, both)
// Work files go to a fresh folder under $TMPDIR (else /tmp), removed at the end.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include <time.h>
#include <unistd.h>

#include "bench/scaling/HeapCounter.h"
#include "bench/scaling/SyntheticFiles.h"
#include "docengine/DocRecoveryEngine.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "fakes/FakeWord.h"
#include "job/JobEngines.h"
#include "job/JobState.h"

namespace {

using scaling::Bytes;

struct Measure {
    double seconds = 0;
    std::int64_t heapBytes = 0;
    bool ok = false;
};

// The process's CPU time: on a machine shared with other work the wall
// clock says more about the neighbours than about the scan.
double CpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Measure Timed(const std::function<bool()>& run)
{
    scaling::ResetHeapPeak();
    const double start = CpuSeconds();
    Measure m;
    m.ok = run();
    m.seconds = CpuSeconds() - start;
    m.heapBytes = scaling::HeapPeakBytes();
    return m;
}

// The whole .doc run with Word refusing the rebuilt file, so that the text
// strategies run, as the fuzz target does. Word's own work (the fake's) is
// part of the time.
bool RunDoc(const Bytes& image)
{
    fakeword::FakeWord word;
    // Word's calls are not kept: they are not the engine's memory.
    word.Journal().SetKeepFilter([](const fakeword::Call&) { return false; });
    word.FailMember("Documents", "Open", static_cast<HRESULT>(0x80004005u));
    g_repairRunning.store(1);
    g_repairPage = nullptr;
    const bool ok = CreateJobDocEngine()->Repair(ByteImage(image.data(), image.size()));
    DestroyDocEngine();
    return ok;
}

bool RunPackage(const std::filesystem::path& folder, const Bytes& package)
{
    {
        std::ofstream out(folder / kPackageCopyName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    std::error_code ignored;
    std::filesystem::remove(folder / kRebuiltPackageName, ignored);
    const std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(folder, running, [](std::uint64_t, std::uint32_t) {});
    return engine.ScanPackage();
}

void PrintHeader(const char* what)
{
    std::printf("\n%s\n%-34s %6s %10s %10s %10s %4s\n", what, "shape", "MB", "CPU ms", "ms/MB", "heap MB", "ok");
}

void PrintRow(const std::string& shape, int mb, const Measure& m)
{
    const double heap = m.heapBytes < 0 ? -1.0 : static_cast<double>(m.heapBytes) / (1 << 20);
    std::printf("%-34s %6d %10.1f %10.2f %10.2f %4s\n", shape.c_str(), mb, m.seconds * 1000,
                m.seconds * 1000 / mb, heap, m.ok ? "yes" : "no");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const int maxMb = argc > 1 ? std::atoi(argv[1]) : 16;
    const std::string only = argc > 2 ? argv[2] : "";
    if (maxMb < 1) {
        std::fprintf(stderr, "usage: %s [MAX_MB] [doc|docx]\n", argv[0]);
        return 2;
    }

    // A private scratch folder stands in for the user's temp folder: the
    // engines' work files (results, pictures, package copies) go there.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/quorvel-scaling-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path scratch = pattern;
    ::setenv("TMPDIR", scratch.c_str(), 1);

    if (only.empty() || only == "doc") {
        for (const bool byteText : {true, false}) {
            PrintHeader(byteText ? ".doc, 8-bit text strategy" : ".doc, sector-by-sector strategy");
            for (const auto& shape : scaling::DocShapes())
                for (int mb = 1; mb <= maxMb; mb *= 2) {
                    const Bytes image = scaling::DocImage(scaling::Repeat(shape.pattern, std::size_t(mb) << 20), byteText);
                    PrintRow(shape.name, mb, Timed([&] { return RunDoc(image); }));
                }
        }
    }
    if (only.empty() || only == "docx") {
        PrintHeader(".docx package scan");
        const auto folder = scratch / "package";
        std::filesystem::create_directory(folder);
        for (const auto& shape : scaling::PackageShapes())
            for (int mb = 1; mb <= maxMb; mb *= 2) {
                const Bytes package = scaling::Repeat(shape.pattern, std::size_t(mb) << 20);
                PrintRow(shape.name, mb, Timed([&] { return RunPackage(folder, package); }));
            }
    }

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
