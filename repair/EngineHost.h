// What a recovery engine needs from whoever runs it, and what it reports
// back. The engines see only this header; the repair job implements it over
// its page and its shared values (job/JobEngines.h), tests over recorders.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

struct WordHeaderInfo;

namespace repair {

// The one answer to "may the job go on?": the run flag is 1 until the job
// is cancelled (the page clears it) or has ended. Every checkpoint of the
// engines and of the job asks it this way.
inline bool StillRunning(const std::atomic<std::int32_t>& running) { return running.load() != 0; }

// The damaged file as its owner has it mapped. Streams that are ranges of
// this mapping can be copied from the file itself by the kernel instead of
// through memory; an empty source (no descriptor) means copying from memory.
struct MappedSource {
    const std::uint8_t* image = nullptr;
    std::uint64_t size = 0;
    int fd = -1;
};

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // Progress in percent; the receiver keeps the highest value and ignores
    // anything above 100.
    virtual void SetProgress(std::uint32_t percent) = 0;
    // The result is about to be saved: the user can no longer cancel.
    virtual void DisableCancel() = 0;
    // No office is installed. The receiver tells the user in the user's
    // language and ends the page; the engine reports nothing afterwards.
    virtual void TellOfficeMissing() = 0;
    // The structure record of the binary document of the job, which the
    // engine fills; null when the receiver keeps none.
    virtual WordHeaderInfo* HeaderInfo() = 0;
    // Where the binary engine will leave its result, known before any
    // strategy runs: the save step copies that file whichever strategy
    // produced it.
    virtual void ResultPathChosen(const std::filesystem::path& path) = 0;
    // The damaged file the engine's image comes from.
    virtual MappedSource DamagedFile() const = 0;
};

}  // namespace repair
