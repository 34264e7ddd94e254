// Times one package salvage scan of FOLDER/tempDoc.zip into
// FOLDER/tempRecDoc.docx (removed first) and prints the throughput and the
// memory the process holds. One scan per process, so that an outside timer
// can measure the whole run against cp or zip -FF of the same file.
//
// usage: docx_scan_bench FOLDER
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "bench/docx/ProcStatus.h"
#include "docxengine/DocxRecoveryEngine.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER (holding tempDoc.zip)\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::remove(folder / kRebuiltPackageName);

    std::atomic<std::int32_t> running{1};
    std::uint64_t reports = 0;
    CDocxRecoveryEngine engine(folder, running, [&](std::uint64_t, std::uint32_t) { ++reports; });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = engine.ScanPackage();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const auto in = std::filesystem::file_size(folder / kPackageCopyName);
    const auto out = ok ? std::filesystem::file_size(folder / kRebuiltPackageName) : 0;
    std::printf("result %s  in %ju bytes  out %ju bytes  %.3f s  %.0f MB/s  reports %ju  "
                "RssAnon %ld kB  VmHWM %ld kB\n",
                ok ? "ok" : "failed", static_cast<std::uintmax_t>(in), static_cast<std::uintmax_t>(out),
                seconds, in / seconds / 1e6, static_cast<std::uintmax_t>(reports), StatusKb("RssAnon"),
                StatusKb("VmHWM"));
    return ok ? 0 : 1;
}
