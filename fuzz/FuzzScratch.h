// A scratch folder of this fuzzing process, standing in for the private temp
// folder of the engines that work on files. Each process gets its own folder
// (several fuzzing processes may run side by side), it is never the user's
// real private temp folder, and it is removed when the process ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzing {

class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (base && *base == '/') ? base : "/tmp";
        pattern += "/quorvel-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();  // without a private folder the target cannot run
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// One folder per process, made at the first use.
inline const std::filesystem::path& Scratch()
{
    static ScratchFolder folder;
    return folder.Path();
}

// Writes bytes as file, replacing what was there; aborts when the scratch
// folder cannot take it (that is the fuzzing machine's fault, not a finding).
inline void WriteScratchFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline void RemoveScratchFile(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace fuzzing
