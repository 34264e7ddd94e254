#include "job/RepairWorker.h"

#include "app/LanguageStore.h"
#include "docengine/WordHeaderInfo.h"
#include "docengine/WordStructure.h"
#include "job/DamagedFile.h"
#include "job/FileSignatures.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/WorkFiles.h"
#include "repair/EngineHost.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

#include <chrono>
#include <future>
#include <memory>

namespace {

constexpr const char* kWorking = "IDS_WORD7";
constexpr const char* kCancelled = "IDS_WORD8";
constexpr const char* kCannotRepair = "IDS_WORD9";
constexpr const char* kCannotOpen = "IDS_WORD13";
constexpr const char* kCaption = "IDS_INFORMATION";
constexpr const char* kCompleted = "IDS_COMPLETED";
constexpr const char* kTextOnly = "IDS_TEXTONLY";

// The texts of a job, read once at its start: the user may switch the
// language while it runs, and one job speaks one language.
struct JobTexts {
    std::string working = LoadLangText(kWorking);
    std::string cancelled = LoadLangText(kCancelled);
    std::string cannotRepair = LoadLangText(kCannotRepair);
    std::string cannotOpen = LoadLangText(kCannotOpen);
    std::string caption = LoadLangText(kCaption);
    std::string completed = LoadLangText(kCompleted);
    std::string textOnly = LoadLangText(kTextOnly);

    const std::string& Message(std::string_view key) const
    {
        if (key == kCancelled)
            return cancelled;
        if (key == kCannotOpen)
            return cannotOpen;
        return cannotRepair;
    }
};

class RepairJob {
public:
    RepairJob(RepairPageLink& page, const RepairSetup& setup) : m_page(page), m_setup(setup) {}

    RepairResult Run()
    {
        const bool haveWorkFolder = !m_setup.workFolder.empty();
        if (haveWorkFolder)
            workfiles::DeleteWorkFiles(m_setup.workFolder);
        // Give an office that was just told to let go of these files time to
        // do so before the new job starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        m_texts = std::make_unique<JobTexts>();
        g_repairPage = &m_page;
        if (!haveWorkFolder)  // no safe place for the work files
            return Fail(kCannotRepair);

        auto& file = GetDamagedFile();
        const auto load = file.Load();
        if (load == DamagedFile::LoadCannotOpen)
            return Fail(kCannotOpen);
        m_loaded = true;
        ReplaceWordAutomation(std::make_unique<CEzWordAutomation>());

        // Without a size there is nothing to judge; an unmappable file of
        // sufficient size cannot be read either. Neither image is touched.
        if (load == DamagedFile::LoadNoSize)
            return UnloadAndFail(kCannotOpen);
        // A binary document is at least five sectors; a package can be
        // smaller (a short document, or what is left of one cut short), and
        // the office would open it: a small file goes on when it holds one.
        const bool smallPackage = file.size < kMinimumDocumentSize && load == DamagedFile::LoadOk &&
                                  FindPackageStart(ByteImage(file.image, static_cast<std::size_t>(file.size))) >= 0;
        if (file.size < kMinimumDocumentSize && !smallPackage)
            return UnloadAndFail(MessageOfTheMoment());
        if (load != DamagedFile::LoadOk)
            return UnloadAndFail(kCannotOpen);

        const ByteImage image(file.image, static_cast<std::size_t>(file.size));
        if (smallPackage)
            return RepairPackage(image);
        if (CheckCompoundHeader(image, m_page.HeaderInfo(), GetDamagedFileInfo()) == 1 || IsWordDocumentWithoutHeader(image))
            return RepairBinaryDocument(image);
        return RepairPackage(image);
    }

private:
    RepairResult RepairBinaryDocument(ByteImage image)
    {
        GetSelectionValues().kind = "doc";
        const auto& engines = m_setup.engines;
        engines.createDocEngine(GetWordAutomation());
        if (!HasWordSignature(image) && !DirectoryNamesWordDocument(image) && !HoldsWordFib(image) &&
            !HeaderlessDirectoryNamesWordDocument(image)) {
            Unload();
            engines.destroyDocEngine();
            return Fail(MessageOfTheMoment());
        }
        m_page.SetStatusText(m_texts->working);
        const bool repaired = engines.repairDoc(image);
        Unload();
        engines.destroyDocEngine();
        return AfterEngine(repaired);
    }

    // A file whose compound header is destroyed but that holds a FIB, or a
    // directory naming WordDocument: the binary engine rebuilds it with a
    // header of its own. A FIB where Word puts it outweighs a package
    // further in (documents embed packages); elsewhere a package found near
    // the start wins.
    static bool IsWordDocumentWithoutHeader(ByteImage image)
    {
        if (StartsWithZipLocalHeader(image))
            return false;
        if (HoldsWordFib(image) && (HasWordSignature(image) || FindPackageStart(image) < 0))
            return true;
        // The FIB went with the header (a first block lost), but the
        // directory the header led to is found and names WordDocument: as
        // sure a sign as a FIB where Word puts it, and bytes that happen to
        // read as a package's local header further in do not outweigh it.
        return HeaderlessDirectoryNamesWordDocument(image);
    }

    RepairResult RepairPackage(ByteImage image)
    {
        if (!repair::StillRunning(g_repairRunning))
            return UnloadAndFail(kCancelled);
        // A package need not start the file: the scan skips whatever lies
        // in front of its first entry.
        if (!StartsWithZipLocalHeader(image) && FindPackageStart(image) < 0)
            return UnloadAndFail(MessageOfTheMoment());
        GetSelectionValues().kind = "docx";
        GetSelectionValues().textOnly = false;
        // The engine works on a copy in the private folder, made from the
        // image already in memory rather than by opening the damaged file
        // a second time.
        if (!workfiles::WriteWorkFile(m_setup.workFolder / workfiles::kPackageCopy, image))
            return UnloadAndFail(MessageOfTheMoment());
        m_page.SetStatusText(m_texts->working);
        const bool repaired = m_setup.engines.repairDocx(GetWordAutomation());
        Unload();
        if (repaired && !m_page.IsTornDown())
            GetSelectionValues().outputExtension = "docx";
        // The user learns before saving that the copy holds the text alone.
        if (repaired && repair::StillRunning(g_repairRunning) && !m_page.IsTornDown() &&
            GetSelectionValues().textOnly)
            m_page.ShowMessage(m_texts->textOnly, m_texts->caption, MessageIcon::Information);
        return AfterEngine(repaired);
    }

    RepairResult AfterEngine(bool repaired)
    {
        // An engine that could not start Word has told the user and closed
        // the page itself: the page is gone, so nothing more is reported.
        if (m_page.IsTornDown())
            return {RepairOutcome::EndedByEngine, {}};
        if (!repaired)
            return Fail(MessageOfTheMoment());
        // A result with nothing in it is no repair, unless the damaged file
        // itself shows the document held nothing.
        if (!GivesSomethingBack(GetSelectionValues().summary)) {
            GetSelectionValues().summary = {};
            return Fail(kCannotRepair);
        }
        return Complete();
    }

    RepairResult Complete()
    {
        // The end of the job and a cancel meet here: whichever clears the
        // flag first wins, so a cancel the user confirmed is never passed
        // over, and one that came too late knows it (the page then says
        // that the result is kept).
        std::int32_t running = 1;
        if (!g_repairRunning.compare_exchange_strong(running, 0))  // cancelled while the engine was finishing
            return Fail(kCancelled);
        EndWord();
        m_page.SetProgress(100);
        m_page.StopAnimation();
        m_page.SetStatusText(m_texts->completed);
        m_page.Teardown();  // the page asks for the save page
        return {RepairOutcome::Repaired, {}};
    }

    RepairResult UnloadAndFail(const char* key)
    {
        Unload();
        return Fail(key);
    }

    RepairResult Fail(const char* key)
    {
        const auto& text = m_texts->Message(key);
        m_page.SetProgress(100);
        m_page.StopAnimation();
        m_page.SetStatusText(text);
        m_page.ShowMessage(text, m_texts->caption, MessageIcon::Information);
        m_page.Teardown();
        m_page.ShowFirstPage();  // replaces the save page the teardown asked for
        return {RepairOutcome::Failed, key};
    }

    static const char* MessageOfTheMoment()
    {
        return repair::StillRunning(g_repairRunning) ? kCannotRepair : kCancelled;
    }

    // Exactly once after a load that opened the file.
    void Unload()
    {
        if (m_loaded)
            GetDamagedFile().Unload();
        m_loaded = false;
    }

    RepairPageLink& m_page;
    const RepairSetup& m_setup;
    std::unique_ptr<JobTexts> m_texts;
    bool m_loaded = false;
};

}  // namespace

RepairResult RunRepairJob(RepairPageLink* page, const RepairSetup& setup)
{
    return RepairJob(*page, setup).Run();
}

std::int32_t RepairWorker(RepairPageLink* page)
{
    const auto setup = DefaultRepairSetup();
    RunRepairJob(page, setup);
    return 0;
}

std::thread StartRepairWorker(RepairPageLink* page, RepairSetup setup)
{
    // The worker waits until its handle is recorded, so that a quick job's
    // teardown cannot clear g_repairThread before it was set.
    std::promise<void> recorded;
    std::thread worker([page, setup = std::move(setup), started = recorded.get_future()]() mutable {
        started.wait();
        RunRepairJob(page, setup);
    });
    g_repairThread.store(worker.native_handle());
    recorded.set_value();
    return worker;
}

RepairSetup DefaultRepairSetup() { return RepairSetup{workfiles::WorkFolder(), InstalledEngines()}; }
