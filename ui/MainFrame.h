// CMainFrame: the program's one top-level window. It shows one wizard page at
// a time and swaps it on the step commands (120 file selection, 368 repair,
// 375 save), paints the background bands, asks before a close cancels a
// running repair job or drops an unsaved result, and owns the tip popup.
#pragma once

#include "app/InstanceChannel.h"
#include "controls/CommandTarget.h"
#include "controls/TipsDlg.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class CPageFrame;


class CMainFrame : public QWidget, public ICommandTarget, public app::IInstanceTarget {
public:
    // The client area every page covers (the frame's outer size, 888 x 530,
    // less a classic border and caption).
    static constexpr int kClientWidth = 880;
    static constexpr int kClientHeight = 503;

    explicit CMainFrame(const QString& startFile = QString());
    ~CMainFrame() override;

    // Starts the silent update check and shows the first page, or, with a
    // start file, the background alone and then the repair of that file.
    // False when the first page cannot be made.
    bool Create();

    // The step commands; anything else is ignored.
    void OnCommand(int id) override;
    void ShowStep(int command);
    void ShowTipPopup();
    // A second start: the window comes to the front; on its first page (or
    // a save page with nothing left to save) it repairs the file as a start
    // file is repaired, once the answer is on its way.
    app::HandOver TakeSecondStart(const QString& file) override;

    CPageFrame* Page() const { return m_pPage; }
    // The page's window id, 0 without a page.
    int PageId() const;
    CTipsDlg* TipPopup() const { return m_pTipsDlg; }
    QString StartFile() const { return m_strStartFile; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window is chosen as if browsed, on the first
    // page only (a job or its result is not to be swapped underneath).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CloseTipPopup();
    // Asks what a close would lose: the repair under way (cancelled on Yes)
    // or the result not saved yet. False keeps the window open.
    bool MayClose();
    void RepairStartFile();
    // Cancels the jobs in flight and waits for their workers, ending a hung
    // office by pid; then clears the work files they leave.
    void EndJobsForClose();

    QString m_strStartFile;
    CPageFrame* m_pPage = nullptr;
    QPointer<CTipsDlg> m_pTipsDlg;
    bool m_bClosing = false;  // a close waits for a job: a second close is ignored meanwhile
};
