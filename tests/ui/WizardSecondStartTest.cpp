// A second start of the wizard ("Open with" while Quorvel is open): the
// running window comes to the front and repairs the file when it waits on
// its first page, and answers what it is doing otherwise; the real program,
// started a second time, hands its file over and ends.
#include "WizardFixture.h"

#include "app/InstanceChannel.h"
#include "app/SingleInstanceLock.h"
#include "job/DamagedFile.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "ui/WizardIds.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace testsupport;
using namespace wizard;

namespace {

class SecondStart : public WizardFixture {};

TEST_F(SecondStart, TheWindowTakesTheFileOnItsFirstPageAndSaysWhatItDoesElsewhere)
{
    const auto first = MakeDamagedPackage("first.docx");
    const auto second = MakeDamagedPackage("second.docx");
    // No file: the window only comes to the front.
    EXPECT_EQ(frame.TakeSecondStart(QString()), app::HandOver::Raised);
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);

    gate.Hold();
    EXPECT_EQ(frame.TakeSecondStart(QString::fromStdString(first.string())), app::HandOver::Taken);
    // Repaired as a start file is, once the answer has gone.
    ASSERT_TRUE(PumpUntil([&] { return frame.PageId() == kRepairPage; }));
    EXPECT_EQ(GetDamagedFile().path, first);
    EXPECT_EQ(GetSelectionValues().sourceTitle, "first");

    EXPECT_EQ(frame.TakeSecondStart(QString::fromStdString(second.string())), app::HandOver::Repairing);
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
    EXPECT_EQ(frame.TakeSecondStart(QString::fromStdString(second.string())), app::HandOver::Saving);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.PageId(), kSavePage);
    EXPECT_EQ(GetDamagedFile().path, first);
    EXPECT_TRUE(messages.empty()) << MessageTexts().front();
}

TEST_F(SecondStart, TheProgramStartedAgainHandsItsFileToTheRunningWindowAndEnds)
{
    // The running copy, as the first start leaves it: the lock, and the
    // window listening beside it, in a private folder of the test's own.
    const ScratchDir temporary;
    const ScopedEnvironment tmpdir{{"TMPDIR", temporary.path().string()}};
    app::SingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire(app::SingleInstanceLockFile()), app::LockOutcome::Acquired);
    app::InstanceServer server(frame);
    ASSERT_TRUE(server.Listen(app::InstanceSocketFile()));

    const auto damaged = MakeDamagedPackage("opened with.docx");
    gate.Hold();
    QProcess quorvel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.path().string()));
    quorvel.setProcessEnvironment(environment);
    // From another folder, with the file named from there.
    quorvel.setWorkingDirectory(QString::fromStdString(files.path().string()));
    quorvel.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel"), {QStringLiteral("opened with.docx")});
    ASSERT_TRUE(quorvel.waitForStarted());
    ASSERT_TRUE(PumpUntil([&] { return quorvel.state() == QProcess::NotRunning; }));
    EXPECT_EQ(quorvel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorvel.exitCode(), 0) << quorvel.readAllStandardError().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return frame.PageId() == kRepairPage; }));
    EXPECT_EQ(GetDamagedFile().path, damaged);
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
    EXPECT_TRUE(messages.empty()) << MessageTexts().front();
}

}  // namespace
