// Loads FILE ROUNDS times as the repair job does and reads one byte of
// every page of the image, as an engine would; prints the time per load.
// --bare maps the file without reading it first (the mapping alone), so an
// outside timer can set the two side by side.
//
// usage: load_bench [--bare] FILE [ROUNDS]
#include "job/DamagedFile.h"
#include "platform/FileMapping.h"
#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A sum of one byte per page, so that no page goes untouched.
unsigned TouchEveryPage(const std::uint8_t* image, std::uint64_t size)
{
    unsigned sum = 0;
    for (std::uint64_t i = 0; i < size; i += 4096)
        sum += image[i];
    return sum + image[size - 1];
}

bool LoadOnce(const char* file, unsigned& sum)
{
    DamagedFile damaged;
    if (damaged.Load(file) != DamagedFile::LoadOk)
        return false;
    sum += TouchEveryPage(damaged.image, static_cast<std::uint64_t>(damaged.size));
    return damaged.Unload() == 0;
}

bool MapOnce(const char* file, unsigned& sum)
{
    platform::UniqueFd fd(::open(file, O_RDONLY | O_CLOEXEC));
    struct stat st{};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || st.st_size <= 0)
        return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint8_t* image = platform::MapReadOnly(fd.Get(), size);
    if (!image)
        return false;
    sum += TouchEveryPage(image, size);
    return platform::UnmapReadOnly(image, size);
}

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    if (bare)
        ++arg;
    if (argc - arg < 1 || argc - arg > 2) {
        std::fprintf(stderr, "usage: %s [--bare] FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const char* file = argv[arg];
    const int rounds = argc - arg == 2 ? std::atoi(argv[arg + 1]) : 1;

    unsigned sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (!(bare ? MapOnce(file, sum) : LoadOnce(file, sum))) {
            std::fprintf(stderr, "%s: cannot load %s\n", argv[0], file);
            return 1;
        }
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    std::printf("%s: %.3f ms per load (%d rounds, check %u)\n", bare ? "bare mapping" : "job load",
                spent.count() / rounds, rounds, sum);
    return 0;
}
