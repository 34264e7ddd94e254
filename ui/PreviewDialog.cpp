/*
 * Shows recovered text in a read-only, wrapping dialog under a wrapped note, with one close button
 * carrying the caller's caption. PreviewText turns raw UTF-16 document text into the plain text
 * that dialog shows.
 */
#include "ui/PreviewDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPreviewDialog::CPreviewDialog(QWidget* owner, const QString& title, const QString& note, const QString& text,
                               const QString& closeCaption)
    : QDialog(owner)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(note, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_view = new QPlainTextEdit(this);
    m_view->setReadOnly(true);
    m_view->setPlainText(text);
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_view, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // When the box yields no close button, its default caption stays.
    if (QPushButton* close = buttons->button(QDialogButtonBox::Close))
        close->setText(closeCaption);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // About a page wide and half a screen high: the text reads as a page.
    resize(640, 480);
}

QString PreviewText(const std::u16string& text)
{
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (const char16_t c : text) {
        // CR, LF, vertical tab and form feed each become one line feed; tab and anything from
        // space upward is kept; other control characters are dropped. For example u"a\rb\x07c"
        // gives "a\nbc".
        if (c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C)
            out += QChar(u'\n');
        else if (c == u'\t' || c >= 0x20)
            out += QChar(c);
    }
    return out;
}
