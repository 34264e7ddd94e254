// The recovered text, read-only, before the user chooses where to save it:
// the first pages, as the office read them from the result, without
// formatting. The text was taken once with the result's counts; showing it
// loads nothing again.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class CPreviewDialog : public QDialog {
public:
    CPreviewDialog(QWidget* owner, const QString& title, const QString& note, const QString& text,
                   const QString& closeCaption);

    QPlainTextEdit* TextView() const { return m_view; }

private:
    QPlainTextEdit* m_view = nullptr;
};

// The office's paragraph ends (carriage returns) as line ends, and the
// other marks Word's text holds (cell ends, object anchors) left out.
QString PreviewText(const std::u16string& text);
