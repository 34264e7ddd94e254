// quorvel: the wizard. The start-up decides whether it may run; the main
// frame then shows the pages until it is closed.
#include "ui/MainFrame.h"

#include "app/Quorvel.h"

#ifdef QUORVEL_HAVE_OFFICE
#include "word/office/OfficeWordClass.h"
#endif

#include <QApplication>

#include <memory>

namespace {

std::unique_ptr<QWidget> MakeMainFrame(const QString& startFile)
{
    auto frame = std::make_unique<CMainFrame>(startFile);
    if (!frame->Create())
        return nullptr;
    return frame;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
#ifdef QUORVEL_HAVE_OFFICE
    // The office stands in for Word.
    office::RegisterOfficeWordClass();
#endif
    CQuorvel quorvel(MakeMainFrame);
    if (!quorvel.InitInstance(QApplication::arguments()))
        return quorvel.HandedOver() ? 0 : 1;
    return quorvel.ExitInstance(QApplication::exec());
}
