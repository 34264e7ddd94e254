/*
 * Collects the plain text of one story of a Writer document into a UTF-16 string. StoryText picks
 * the route by kind: the body, footnotes, endnotes, comment fields, frames with drawn shapes, or
 * one kind of header or footer across all page styles. Every route ends in Append, which drops
 * empty strings and puts a carriage return only between two non-empty parts. A text is either read
 * whole through getString or walked part by part, with tables opened cell by cell through
 * AppendWalked. Recursion into nested cells and shape groups stops at depth 16.
 */
#include "word/office/StoryTexts.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XFootnotesSupplier.hpp>
#include <com/sun/star/text/XEndnotesSupplier.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextField.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>

#include "word/office/FileUrl.h"

using namespace css;

namespace office {
namespace {

// Example: out "ab" and text "cd" give "ab\rcd", and an empty out gives just "cd". An empty text
// leaves out untouched, so empty paragraphs add no separator at all.
void Append(std::u16string& out, const OUString& text)
{
    if (text.isEmpty())
        return;
    if (!out.empty())
        out += u'\r';
    // OUString's 16-bit code units are taken as char16_t as they stand, with the length given
    // explicitly rather than found from a terminator.
    out.append(reinterpret_cast<const char16_t*>(text.getStr()), static_cast<std::size_t>(text.getLength()));
}

// A text's paragraphs and the cells of its tables, in order. The string of
// a whole text leaves out the tables that open it, so a small text (a
// note, a frame, a cell) is walked paragraph by paragraph instead.
void AppendWalked(std::u16string& out, const uno::Reference<text::XText>& text, int depth)
{
    uno::Reference<container::XEnumerationAccess> parts(text, uno::UNO_QUERY);
    // A text without an enumeration, or one nested deeper than 16 cells, falls back to its whole
    // string, which bounds the recursion through tables inside cells.
    if (!parts.is() || depth > 16) {
        Append(out, text->getString());
        return;
    }
    uno::Reference<container::XEnumeration> each = parts->createEnumeration();
    // Parts come in the text's own order. A table is expanded through its cell names, each cell
    // one level deeper. Any other part that is a text range adds its string, and parts that are
    // neither are skipped.
    while (each->hasMoreElements()) {
        uno::Reference<uno::XInterface> part(each->nextElement(), uno::UNO_QUERY);
        if (uno::Reference<text::XTextTable> table(part, uno::UNO_QUERY); table.is()) {
            for (const OUString& name : table->getCellNames())
                if (uno::Reference<text::XText> cell(table->getCellByName(name), uno::UNO_QUERY); cell.is())
                    AppendWalked(out, cell, depth + 1);
            // The continue keeps a table from being read a second time as a plain range.
            continue;
        }
        if (uno::Reference<text::XTextRange> paragraph(part, uno::UNO_QUERY); paragraph.is())
            Append(out, paragraph->getString());
    }
}

// The body in few calls: its string holds every paragraph and table but
// the tables before its first paragraph, which are walked. Measured on the
// corpus, that gives what the walk of every paragraph gives, in one call
// for most documents instead of one per paragraph.
void AppendBody(std::u16string& out, const uno::Reference<text::XText>& body)
{
    // Only the leading run of tables is walked: the loop breaks at the first part that is not a
    // table. From there on, getString supplies everything, later tables included.
    uno::Reference<container::XEnumerationAccess> parts(body, uno::UNO_QUERY);
    if (parts.is()) {
        uno::Reference<container::XEnumeration> each = parts->createEnumeration();
        while (each->hasMoreElements()) {
            uno::Reference<text::XTextTable> table(each->nextElement(), uno::UNO_QUERY);
            if (!table.is())
                break;
            for (const OUString& name : table->getCellNames())
                if (uno::Reference<text::XText> cell(table->getCellByName(name), uno::UNO_QUERY); cell.is())
                    AppendWalked(out, cell, 1);
        }
    }
    // This runs whether or not the body could be enumerated. Without an enumeration, the string
    // alone is used.
    Append(out, body->getString());
}

// A whole text (a note, a frame, a header) is walked so that its tables are included. A mere range
// gives its string, and an object that is neither, or null, adds nothing.
void AppendText(std::u16string& out, const uno::Reference<uno::XInterface>& object)
{
    if (uno::Reference<text::XText> text(object, uno::UNO_QUERY); text.is()) {
        AppendWalked(out, text, 0);
        return;
    }
    uno::Reference<text::XTextRange> range(object, uno::UNO_QUERY);
    if (range.is())
        Append(out, range->getString());
}

// A null collection adds nothing. Each item goes through AppendText, so every note or frame
// becomes its own separated part.
void AppendAll(std::u16string& out, const uno::Reference<container::XIndexAccess>& items)
{
    if (!items.is())
        return;
    for (sal_Int32 i = 0; i < items->getCount(); ++i)
        AppendText(out, uno::Reference<uno::XInterface>(items->getByIndex(i), uno::UNO_QUERY));
}

// A missing property gives fallback. A property that holds no bool also leaves fallback, since the
// failed >>= extraction does not assign. Example: a style without FirstIsShared reads as true
// here.
bool BoolProperty(const uno::Reference<beans::XPropertySet>& props, const char* name, bool fallback)
{
    const OUString key = OUString::createFromAscii(name);
    if (!props->getPropertySetInfo()->hasPropertyByName(key))
        return fallback;
    bool value = fallback;
    props->getPropertyValue(key) >>= value;
    return value;
}

// The headers or footers of every page style that shows them. A page style
// whose left pages (or first page) share the right pages' text holds that
// text once.
void AppendPageTexts(std::u16string& out, const uno::Reference<text::XTextDocument>& model, bool header,
                     StoryKind kind)
{
    uno::Reference<style::XStyleFamiliesSupplier> families(model, uno::UNO_QUERY);
    if (!families.is())
        return;
    uno::Reference<container::XNameAccess> pageStyles(families->getStyleFamilies()->getByName("PageStyles"),
                                                      uno::UNO_QUERY);
    if (!pageStyles.is())
        return;
    const char* on = header ? "HeaderIsOn" : "FooterIsOn";
    const char* shared = header ? "HeaderIsShared" : "FooterIsShared";
    // Even-page kinds read the left-page text, first-page kinds the first-page text, and the
    // primary kinds the plain HeaderText or FooterText.
    const char* textName = kind == StoryKind::EvenPagesHeader || kind == StoryKind::EvenPagesFooter
                               ? (header ? "HeaderTextLeft" : "FooterTextLeft")
                           : kind == StoryKind::FirstPageHeader || kind == StoryKind::FirstPageFooter
                               ? (header ? "HeaderTextFirst" : "FooterTextFirst")
                               : (header ? "HeaderText" : "FooterText");
    const bool even = kind == StoryKind::EvenPagesHeader || kind == StoryKind::EvenPagesFooter;
    const bool first = kind == StoryKind::FirstPageHeader || kind == StoryKind::FirstPageFooter;
    // Every page style is visited. A style whose header or footer is off, or that lacks the on
    // property, is skipped.
    for (const OUString& name : pageStyles->getElementNames()) {
        uno::Reference<beans::XPropertySet> style(pageStyles->getByName(name), uno::UNO_QUERY);
        if (!style.is() || !BoolProperty(style, on, false))
            continue;
        // For the even and first-page kinds, a style whose left or first text is shared is
        // skipped, since that text is the one the primary kind reads. A style lacking the shared
        // property counts as shared.
        if ((even && BoolProperty(style, shared, true)) || (first && BoolProperty(style, "FirstIsShared", true)))
            continue;
        const OUString key = OUString::createFromAscii(textName);
        // A style that does not offer the chosen text property adds nothing.
        if (!style->getPropertySetInfo()->hasPropertyByName(key))
            continue;
        AppendText(out, uno::Reference<uno::XInterface>(style->getPropertyValue(key), uno::UNO_QUERY));
    }
}

// Comments are the annotation text fields, taken in the fields' enumeration order. Only their
// Content string is read, and a field whose Content is not a string is skipped.
void AppendComments(std::u16string& out, const uno::Reference<text::XTextDocument>& model)
{
    uno::Reference<text::XTextFieldsSupplier> fields(model, uno::UNO_QUERY);
    if (!fields.is())
        return;
    uno::Reference<container::XEnumeration> all = fields->getTextFields()->createEnumeration();
    while (all->hasMoreElements()) {
        uno::Reference<lang::XServiceInfo> field(all->nextElement(), uno::UNO_QUERY);
        if (!field.is() || !field->supportsService("com.sun.star.text.textfield.Annotation"))
            continue;
        uno::Reference<beans::XPropertySet> props(field, uno::UNO_QUERY);
        OUString content;
        if (props.is() && (props->getPropertyValue("Content") >>= content))
            Append(out, content);
    }
}

// The text of drawn shapes, groups opened. A shape whose text lives in a
// text frame of its own (a text box) is read with the frames.
void AppendShapes(std::u16string& out, const uno::Reference<container::XIndexAccess>& shapes, int depth)
{
    // A null container or a group nested deeper than 16 adds nothing.
    if (!shapes.is() || depth > 16)
        return;
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        uno::Reference<lang::XServiceInfo> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        // Text frames, graphic objects and embedded objects also sit on the draw page. They are
        // skipped here: frames are read from getTextFrames in AppendFramesAndShapes, and graphics
        // and embedded objects give no text.
        if (!shape.is() || shape->supportsService("com.sun.star.text.TextFrame") ||
            shape->supportsService("com.sun.star.text.TextGraphicObject") ||
            shape->supportsService("com.sun.star.text.TextEmbeddedObject"))
            continue;
        // A group contributes no text of its own; its members are visited one level deeper.
        if (uno::Reference<drawing::XShapes> group(shape, uno::UNO_QUERY); group.is()) {
            AppendShapes(out, uno::Reference<container::XIndexAccess>(group, uno::UNO_QUERY), depth + 1);
            continue;
        }
        uno::Reference<beans::XPropertySet> props(shape, uno::UNO_QUERY);
        // A shape lacking the TextBox property counts as false and is read.
        if (props.is() && BoolProperty(props, "TextBox", false))
            continue;
        // The shape is walked if it is itself a text, or otherwise read as a range.
        AppendText(out, shape);
    }
}

void AppendFramesAndShapes(std::u16string& out, const uno::Reference<text::XTextDocument>& model)
{
    // Frames come first and drawn shapes after them, which fixes the order of the parts in the
    // result.
    if (uno::Reference<text::XTextFramesSupplier> frames(model, uno::UNO_QUERY); frames.is())
        AppendAll(out, uno::Reference<container::XIndexAccess>(frames->getTextFrames(), uno::UNO_QUERY));
    uno::Reference<drawing::XDrawPageSupplier> page(model, uno::UNO_QUERY);
    if (!page.is())
        return;
    // A text document has its one draw page only through this interface,
    // which the API marks as deprecated for the other kinds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    uno::Reference<container::XIndexAccess> shapes(page->getDrawPage(), uno::UNO_QUERY);
#pragma GCC diagnostic pop
    AppendShapes(out, shapes, 0);
}

}  // namespace

// Each kind fills out through one helper. A kind the switch does not list, or a document lacking
// the supplier, leaves the string empty.
std::u16string StoryText(const uno::Reference<text::XTextDocument>& model, StoryKind kind)
{
    std::u16string out;
    switch (kind) {
    case StoryKind::Main:
        AppendBody(out, model->getText());
        break;
    case StoryKind::Footnotes:
        if (uno::Reference<text::XFootnotesSupplier> notes(model, uno::UNO_QUERY); notes.is())
            AppendAll(out, notes->getFootnotes());
        break;
    case StoryKind::Endnotes:
        if (uno::Reference<text::XEndnotesSupplier> notes(model, uno::UNO_QUERY); notes.is())
            AppendAll(out, notes->getEndnotes());
        break;
    case StoryKind::Comments:
        AppendComments(out, model);
        break;
    case StoryKind::TextFrames:
        AppendFramesAndShapes(out, model);
        break;
    case StoryKind::EvenPagesHeader:
    case StoryKind::PrimaryHeader:
    case StoryKind::FirstPageHeader:
        AppendPageTexts(out, model, true, kind);
        break;
    case StoryKind::EvenPagesFooter:
    case StoryKind::PrimaryFooter:
    case StoryKind::FirstPageFooter:
        AppendPageTexts(out, model, false, kind);
        break;
    }
    return out;
}

}  // namespace office
