// The whole road through the wizard with the real engines and the office
// standing in for Word: a damaged binary document and a damaged package are
// repaired, saved where the user says, and the work files are gone.
#include "WizardFixture.h"

#include "job/DamagedFile.h"
#include "job/RepairWorker.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"
#include "word/office/OfficeWordClass.h"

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
        ASSERT_TRUE(WaitForJobEndOn(kSavePage));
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
