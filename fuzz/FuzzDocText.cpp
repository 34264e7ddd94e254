// The binary engine's whole run on a damaged .doc, driven against the
// recording Word object model instead of an office: the stream rebuild and,
// when Word refuses the rebuilt file, the 8-bit and the sector-by-sector
// 16-bit text strategies with their picture anchors and tables, typed or
// handed to Word in pieces. Every count, offset and
// character they act on comes from the damaged bytes.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "docengine/DocRecoveryEngine.h"
#include "fakes/FakeWord.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/HeapBudget.h"
#include "job/JobEngines.h"
#include "job/JobState.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The engine finds its private temp folder under $TMPDIR: point that at
    // this process's scratch folder so that no run touches the user's own.
    ::setenv("TMPDIR", fuzzing::Scratch().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    const ByteImage image(data, size);
    fakeword::FakeWord word;
    // The journal keeps no call: a damaged file of anchors or cell marks is
    // a Word call every few bytes, and kept calls would fill the heap budget
    // with the fake's records rather than the engine's. What is typed is
    // counted on the way.
    //
    // For a third of the inputs the user cancels: before the run begins or
    // during the Word call the last byte picks (any of the first 127, then
    // every 64th), the way a click on Cancel lands while the engine waits
    // for Word. From there on the engine may end the row or segment it is
    // typing, then must stop.
    const bool cancels = size % 3 == 1;
    const std::uint64_t last = size > 0 ? data[size - 1] : 0;
    const std::uint64_t cancelAt = !cancels ? 0 : last < 128 ? last : (last - 127) * 64;
    std::uint64_t calls = 0;
    std::uint64_t typed = 0;
    std::uint64_t typedAfterCancel = 0;
    word.Journal().SetKeepFilter([&](const fakeword::Call& call) {
        if (cancels && ++calls == cancelAt)
            g_repairRunning.store(0);
        if (call.object == "Selection" && call.member == "TypeText")
            for (const auto& arg : call.args) {
                typed += arg.text.size();
                if (g_repairRunning.load() == 0)
                    typedAfterCancel += arg.text.size();
            }
        return false;
    });
    // Word refuses the rebuilt file for most inputs, so that the text
    // strategies run; the rebuild alone is the other target's business.
    if (size % 4 != 0)
        word.FailMember("Documents", "Open", E_FAIL);
    // For a fifth of the inputs Word takes the typed document in pieces of
    // WordprocessingML: the model of the content, its packages and what
    // the fake reads back of them.
    word.SetTakesFiles(size % 5 == 2);

    g_repairRunning.store(cancels && cancelAt == 0 ? 0 : 1);
    g_repairPage = nullptr;
    CDocRecoveryEngine* engine = CreateJobDocEngine();
    (void)engine->Repair(image);
    DestroyDocEngine();

    // Each character typed comes from its own bytes of the image: the
    // typed text never outgrows the file.
    Require(typed <= size);
    // A cancelled run ends what it was typing, at most one table copy or
    // text chunk, and types nothing after that.
    Require(typedAfterCancel <= 0x7E00);
    return 0;
}
