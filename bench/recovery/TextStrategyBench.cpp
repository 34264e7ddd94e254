// Times the 8-bit text strategy on a large document made by make_text_doc:
// once against a Word that accepts every call and does nothing (the cost of
// the scan, the segment copies and the pieces written), once against the office standing
// in for Word (the whole repair, typing and saving included).
//
//   text_strategy_bench FILE
#include "docengine/DocRecoveryEngine.h"
#include "job/DamagedFile.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "platform/TempFolder.h"
#include "word/Dispatch.h"
#include "word/office/OfficeWordClass.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace {

// Every member answers S_OK and every property is this object again.
class NullWord : public IDispatchObject, public std::enable_shared_from_this<NullWord> {
public:
    HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) override
    {
        if (name == "TypeText" && !args.empty())
            if (const auto* text = args[0].AsText())
                typed += text->size();
        pieces += name == "InsertFile" ? 1 : 0;
        if (result && kind != DISPATCH_PROPERTYPUT)
            *result = name == "Version" ? Variant::Text(u"16.0") : Variant::Object(shared_from_this());
        return S_OK;
    }
    std::size_t typed = 0;
    std::size_t pieces = 0;  // documents inserted whole
};

// Forwards every call to the office's object and adds up the time each
// member takes, objects handed out included.
using MemberTimes = std::map<std::string, std::pair<double, std::size_t>>;

class TimedObject : public IDispatchObject {
public:
    TimedObject(DispatchPtr inner, std::shared_ptr<MemberTimes> times) : m_inner(std::move(inner)), m_times(std::move(times))
    {
    }
    HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) override
    {
        const auto start = std::chrono::steady_clock::now();
        const HRESULT hr = m_inner->Invoke(name, kind, args, result);
        auto& [seconds, calls] = (*m_times)[std::string(name)];
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++calls;
        if (result)
            if (DispatchPtr object = result->AsObject())
                *result = Variant::Object(std::make_shared<TimedObject>(object, m_times));
        return hr;
    }

private:
    DispatchPtr m_inner;
    std::shared_ptr<MemberTimes> m_times;
};

double TimeRepair(const std::vector<std::uint8_t>& image, bool expectResult)
{
    g_repairRunning.store(1);
    CDocRecoveryEngine* engine = CreateJobDocEngine();
    const auto start = std::chrono::steady_clock::now();
    const bool repaired = engine->Repair(image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DestroyDocEngine();
    if (!repaired && expectResult)
        std::printf("  (the repair failed)\n");
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_strategy_bench FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s: %zu bytes\n", argv[1], image.size());

    auto null = std::make_shared<NullWord>();
    ClassFactory factory;
    factory.isInstalled = [] { return true; };
    factory.create = [null](DispatchPtr& out) {
        out = null;
        return S_OK;
    };
    ClassRegistry::Register("Word.Application", factory);
    const double scan = TimeRepair(image, false);
    std::printf("scan and segments, no office: %6.2f s  (%zu characters typed, %zu pieces inserted)\n", scan,
                null->typed, null->pieces);

    office::RegisterOfficeWordClass();
    auto times = std::make_shared<MemberTimes>();
    DispatchPtr application;
    if (Failed(ClassRegistry::Create("Word.Application", application))) {
        std::printf("no office installed\n");
        return 1;
    }
    factory.create = [application, times](DispatchPtr& out) {
        out = std::make_shared<TimedObject>(application, times);
        return S_OK;
    };
    ClassRegistry::Register("Word.Application", factory);
    const double whole = TimeRepair(image, true);
    const auto result = platform::PrivateTempFolder().path / "__122darud.doc";
    std::error_code error;
    std::printf("whole repair with the office:  %6.2f s  (result %ju bytes)\n", whole,
                static_cast<std::uintmax_t>(std::filesystem::file_size(result, error)));
    for (const auto& [member, time] : *times)
        if (time.first >= 0.05)
            std::printf("  %-12s %4zu calls %6.2f s\n", member.c_str(), time.second, time.first);
    // The office's objects go before the program's statics do.
    ClassRegistry::Register("Word.Application", ClassFactory{});
    application.reset();
    return 0;
}
