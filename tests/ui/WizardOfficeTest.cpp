// The whole road through the wizard with the real engines and the office
// standing in for Word: a damaged binary document and a damaged package are
// repaired, saved where the user says, and the work files are gone.
#include "WizardFixture.h"

#include "job/DamagedFile.h"
#include "job/RepairWorker.h"
#include "ui/RepairPage.h"
#include "ui/RepairProgress.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"
#include "word/office/OfficeWordClass.h"

#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <filesystem>

using namespace testsupport;
using namespace wizard;

namespace {

class WizardOffice : public WizardFixture {
protected:
    WizardOffice()
    {
        office::RegisterOfficeWordClass();
        // The engines keep their work files in the private temporary folder.
        SetJobSetupHandler([] { return DefaultRepairSetup(); });
    }
};

TEST_F(WizardOffice, RepairsTheDamagedSamplesFromChoiceToSave)
{
    for (const char* name : {"damaged-letter.docx", "damaged-letter.doc"}) {
        SCOPED_TRACE(name);
        messages.clear();
        const auto damaged = files.path() / name;
        std::filesystem::copy_file(std::filesystem::path(QUORVEL_SAMPLES_DIR) / name, damaged);
        const auto before = ReadFileBytes(damaged);

        dialogAnswer = QString::fromStdString(damaged.string());
        frame.Page()->OnCommand(kBrowseButton);
        frame.Page()->OnCommand(kRepairButton);
        // What the bar shows while the office works: busy where it gives
        // no figure, more than the engine's share once its calls are done,
        // never full before the end.
        bool busy = false;
        int highest = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* page = dynamic_cast<CRepairPage*>(frame.Page());
            if (!page || !page->ProgressBar())
                return;
            busy = busy || page->ProgressBar()->maximum() == 0;
            highest = std::max(highest, page->ProgressBar()->value());
        });
        look.start(10);
        ASSERT_TRUE(WaitForJobEndOn(kSavePage));
        look.stop();
        EXPECT_TRUE(busy);
        EXPECT_GT(highest, RepairProgress::kEngineShare);
        EXPECT_LT(highest, 100);
        ASSERT_TRUE(messages.empty()) << messages.front().text.toStdString();

        const auto result = RepairedResult();
        const auto repaired = ReadFileBytes(result);
        ASSERT_FALSE(repaired.empty());
        const auto target = files.path() / (std::string("saved-") + name);
        dialogAnswer = QString::fromStdString(target.string());
        frame.Page()->OnCommand(kBrowseButton);
        frame.Page()->OnCommand(kSaveButton);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_COMPLETED")});
        EXPECT_EQ(frame.PageId(), kFileSelectionPage);
        EXPECT_EQ(ReadFileBytes(target), repaired);
        EXPECT_FALSE(std::filesystem::exists(result));
        EXPECT_EQ(ReadFileBytes(damaged), before);
    }
}

}  // namespace
