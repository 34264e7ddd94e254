/*
 * Runs the engine's package scan once in a scratch folder: it writes the package as the input copy
 * and scans with a callback that logs each report before passing its index and the run flag to the
 * test. It then records the result, any rebuilt output and whether the input changed.
 */
#include "ScanHarness.h"

#include "support/TestSupport.h"
#include "docxengine/DocxRecoveryEngine.h"

namespace docxtest {

ScanOutcome RunScan(const std::filesystem::path& folder, const Bytes& package,
                    const std::function<void(std::size_t, std::atomic<std::int32_t>&)>& onProgress,
                    std::int32_t initialFlag)
{
    const auto input = folder / kPackageCopyName;
    const auto output = folder / kRebuiltPackageName;
    // Removing any earlier output keeps outputExists tied to this run.
    std::filesystem::remove(output);
    testsupport::WriteFileBytes(input, package);
    const auto before = testsupport::Fingerprint(input);

    ScanOutcome outcome;
    std::atomic<std::int32_t> running{initialFlag};
    CDocxRecoveryEngine engine(folder, running, [&](std::uint64_t percent, std::uint32_t sizeLow) {
        outcome.progress.emplace_back(percent, sizeLow);
        if (onProgress)
            onProgress(outcome.progress.size() - 1, running);
    });
    outcome.result = engine.ScanPackage();
    // symlink_status counts even a dangling link at the output path as existing; only a regular
    // file is read back.
    outcome.outputExists = std::filesystem::exists(std::filesystem::symlink_status(output));
    if (outcome.outputExists && std::filesystem::is_regular_file(output))
        outcome.output = testsupport::ReadFileBytes(output);
    outcome.inputUnchanged = testsupport::Fingerprint(input) == before;
    return outcome;
}

}  // namespace docxtest
