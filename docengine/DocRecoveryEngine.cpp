#include "docengine/DocRecoveryEngine.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "docengine/OleFileManager.h"
#include "docengine/StreamCarver.h"
#include "docengine/TextRecovery.h"
#include "docengine/WordStructure.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

namespace {

constexpr const char* kWordMissingText =
    "Office/Word not installed, Please install Office and\nrestart this application to perform repair.";
constexpr const char* kWordMissingCaption = "Information";

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kChunkBytes = 0x7E00;  // 63 sectors

bool Running() { return g_repairRunning.load() != 0; }

RepairPageLink* Page()
{
    RepairPageLink* page = g_repairPage;
    return page && !page->IsTornDown() ? page : nullptr;
}

std::filesystem::path ResultFile()
{
    const auto folder = platform::PrivateTempFolder();
    if (!folder)
        return {};
    return folder.path / workfiles::kRepairedDocument;
}

void RemoveFile(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::unique_ptr<CDocRecoveryEngine>& Current()
{
    static std::unique_ptr<CDocRecoveryEngine> engine;
    return engine;
}

}  // namespace

CDocRecoveryEngine::CDocRecoveryEngine() = default;
CDocRecoveryEngine::~CDocRecoveryEngine() = default;

WordHeaderInfo& CDocRecoveryEngine::HeaderInfo()
{
    if (RepairPageLink* page = g_repairPage)
        return page->HeaderInfo();
    return m_ownHeaderInfo;
}

void CDocRecoveryEngine::ReportProgress(std::uint32_t percent)
{
    if (RepairPageLink* page = Page())
        page->SetProgress(percent);
}

bool CDocRecoveryEngine::ResultWritten() const
{
    std::error_code error;
    return std::filesystem::is_regular_file(m_resultPath, error);
}

bool CDocRecoveryEngine::Repair(ByteImage image)
{
    m_image = image;
    WordHeaderInfo& info = HeaderInfo();
    if (!CheckFib(info, image, wordfile::kCswOffset, wordfile::kCslwOffset, true, m_state.flags))
        return false;
    // Without a private folder there is no safe place for the result.
    m_resultPath = ResultFile();
    if (m_resultPath.empty())
        return false;
    // The save page copies this file whichever strategy produces it.
    GetSelectionValues().repairedPath = m_resultPath;

    m_ownedWord = std::make_unique<CEzWordAutomation>();
    m_pWord = m_ownedWord.get();
    m_finished = false;
    ReportProgress(85);

    if (RebuildStreams(image)) {
        FinishDocument();
        ReportProgress(100);
        EndWord();
        return ResultWritten();
    }
    // Word refused the rebuilt file (or it could not be written): it is not
    // a result.
    RemoveFile(m_resultPath);
    ReportProgress(85);
    if (!Running()) {
        Abort();
        return false;
    }

    FreePictureTree();
    m_state.pictureCounter = 0;
    m_state.textStartSector = 0;
    m_state.sectorCursor = 0;
    const HRESULT added = m_pWord->AddDocument(true);
    if (added == 1) {
        TellWordMissing();
        return false;
    }
    if (Failed(added)) {
        // Word is there but gives no document: typing would reach nothing
        // and no result would be written.
        m_pWord->ReleaseWord();
        EndWord();
        return false;
    }
    m_pWord->SetFont(u"Times New Roman", 12, false, false, 0);
    m_state.pictureRoot = std::make_unique<CNode>(std::u16string(pictures::kRootName));
    if (m_state.flags.hasHeaderPicture)
        PlaceHeaderPicture();

    m_state.textStartSector = TextStartSector(image);
    if (ConfirmTextEnd(info, image, m_state.textStartSector)) {
        if (!ScanByteChunks(image, info)) {
            Abort();
            return false;
        }
        FinishDocument();
        return ResultWritten();
    }
    // The counts now stand for 16-bit characters.
    info.textBytes = info.textBytes > std::numeric_limits<std::uint32_t>::max() / 2
                         ? std::numeric_limits<std::uint32_t>::max()
                         : info.textBytes * 2;
    RecoverUnicodeText(*this, image, image.size());
    return ResultWritten();
}

bool CDocRecoveryEngine::RebuildStreams(ByteImage image)
{
    const auto carved = CarveStreams(image, &g_repairRunning);
    if (!carved || carved->cancelled)
        return false;
    {
        COleFileManager manager;
        if (!manager.Create(m_resultPath))
            return false;
        IStorage* root = manager.GetStorage();
        auto write = [&](std::u16string_view name, const ByteRange& range) {
            const ByteImage bytes = range.In(image);
            return manager.WriteStream(root, name, bytes.data(), bytes.size());
        };
        const bool written = write(u"WordDocument", carved->wordDocument)
                             && (!carved->data || write(u"Data", *carved->data))
                             && (!carved->table || write(u"1Table", *carved->table));
        manager.Close();
        if (!written)
            return false;
    }
    const HRESULT opened = m_pWord->OpenDocument(m_resultPath, false);
    return !Failed(opened) && opened != 1;
}

bool CDocRecoveryEngine::ScanByteChunks(ByteImage image, const WordHeaderInfo& info)
{
    const std::uint64_t fileSize = image.size();
    std::uint64_t limit = info.textBytes;
    if (limit == 0)
        limit = static_cast<std::uint64_t>(static_cast<double>(fileSize) * 0.05);
    if (limit == 0)
        limit = kSector;

    std::uint64_t sector = m_state.textStartSector;
    std::uint64_t processed = 0;
    while (Running()) {
        const std::uint64_t start = sector * kSector;
        if (start >= fileSize)
            break;
        const std::uint64_t chunk = std::min(kChunkBytes, fileSize - start);
        ScanTextChunk(*this, image, true, chunk, sector);
        processed += chunk;
        sector += chunk / kSector;
        // A short chunk reached the end of the file: going on would type
        // its tail again.
        if (chunk < kChunkBytes || processed > limit)
            break;
    }
    return Running();
}

bool CDocRecoveryEngine::FinishDocument()
{
    if (m_finished)
        return true;
    m_finished = true;
    ReportProgress(85);
    if (RepairPageLink* page = Page())
        page->DisableCancel();
    FreePictureTree();
    if (m_pWord) {
        m_pWord->SaveDocumentAs(m_resultPath);
        m_pWord->SaveDocument();
        m_pWord->CloseDocument(false);
        m_pWord->ReleaseWord();
    }
    return true;
}

void CDocRecoveryEngine::Abort()
{
    FinishDocument();
    ReportProgress(100);
    if (m_pWord)
        m_pWord->ReleaseWord();
    EndWord();
}

void CDocRecoveryEngine::TellWordMissing()
{
    FreePictureTree();
    ReportProgress(100);
    if (RepairPageLink* page = Page()) {
        page->ShowMessage(kWordMissingText, kWordMissingCaption, MessageIcon::Information);
        page->Teardown();
        page->ShowFirstPage();
    }
}

bool CDocRecoveryEngine::TypeSegment(ByteImage image, std::uint64_t offset, std::uint64_t length, bool byteMode)
{
    return m_typer.Type(m_pWord, image, offset, length, byteMode);
}

std::uint64_t CDocRecoveryEngine::AnchorScanStart(bool byteMode, bool inTable)
{
    // Pictures lie behind the text: in the 8-bit strategy and in tables the
    // text's length says where it ends; the sector-by-sector strategy does
    // not trust that length.
    if (inTable || (byteMode && !m_state.unicodeMode))
        return HeaderInfo().textBytes / kSector + m_state.textStartSector;
    return byteMode ? 7 : 4;
}

void CDocRecoveryEngine::PlaceAtAnchor(bool byteMode, bool inTable)
{
    if (m_state.anchorCount == 0) {
        ScanPictures(AnchorScanStart(byteMode, inTable));
        m_state.pictureCursor = m_state.firstPicture;
    }
    ++m_state.anchorCount;
    CNode* cursor = m_state.pictureCursor;
    // A picture whose number is ahead of the anchors waits for its anchor.
    if (!cursor || !pictures::NameMatchesAnchor(cursor->name, m_state.anchorCount))
        return;
    m_state.pictureCursor = cursor->nextSibling.get();
    // Metafiles are written but never placed: their record data is not a
    // file a word processor loads as it stands.
    if (pictures::IsMetafileName(cursor->name)) {
        ExtractPicture(*cursor);
        return;
    }
    InsertPicture(*cursor, byteMode && !inTable);
}

void CDocRecoveryEngine::PlaceHeaderPicture()
{
    if (m_state.anchorCount == 0) {
        ScanPictures(HeaderInfo().textBytes / kSector + 5);
        m_state.pictureCursor = m_state.firstPicture;
    }
    ++m_state.anchorCount;
    CNode* cursor = m_state.pictureCursor;
    if (!m_state.firstPicture || !cursor)
        return;
    // The header's anchor takes the first picture whatever its kind: a
    // raster picture left at the cursor would keep every later anchor from
    // matching its number, and the document would lose all its pictures.
    m_state.pictureCursor = cursor->nextSibling.get();
    InsertPicture(*cursor, false);
}

bool CDocRecoveryEngine::ScanPictures(std::uint64_t startSector)
{
    if (!m_state.pictureRoot)
        m_state.pictureRoot = std::make_unique<CNode>(std::u16string(pictures::kRootName));
    CNode& folder = pictures::AddFolder(*m_state.pictureRoot);
    const bool finished =
        pictures::ScanPictureRecords(m_image, startSector, m_state.pictureCounter, folder, &g_repairRunning);
    if (!m_state.firstPicture)
        m_state.firstPicture = folder.firstChild.get();
    return finished;
}

std::filesystem::path CDocRecoveryEngine::PictureFolderPath() const
{
    const auto folder = platform::PrivateTempFolder();
    return folder ? folder.path / workfiles::kPictureFolder : std::filesystem::path();
}

bool CDocRecoveryEngine::ExtractPicture(const CNode& node)
{
    if (!m_pictureFolder)
        m_pictureFolder = std::make_unique<pictures::PictureFolder>(PictureFolderPath());
    return m_pictureFolder->Write(node.name, pictures::PictureBytes(m_image, node));
}

void CDocRecoveryEngine::InsertPicture(const CNode& node, bool deleteAfterwards)
{
    // A file that could not be written completely is not offered: a
    // truncated picture is worse than none.
    if (!ExtractPicture(node))
        return;
    const std::filesystem::path file = m_pictureFolder->Path() / std::filesystem::path(node.name);
    if (m_pWord)
        m_pWord->InsertPicture(file);
    if (deleteAfterwards)
        RemoveFile(file);
}

void CDocRecoveryEngine::FreePictureTree()
{
    m_state.pictureCursor = nullptr;
    m_state.firstPicture = nullptr;
    m_state.pictureRoot.reset();
}

CDocRecoveryEngine* CreateDocEngine()
{
    Current() = std::make_unique<CDocRecoveryEngine>();
    return Current().get();
}

void DestroyDocEngine()
{
    if (Current())
        Current()->FreePictureTree();
    Current().reset();
}

CDocRecoveryEngine* CurrentDocEngine()
{
    return Current().get();
}
