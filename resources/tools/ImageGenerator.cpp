// Draws every picture the windows use and writes them as PNG files (and the
// repair animation as an animated GIF, and the program's icon in the icon
// theme's sizes under icons/) into the folder given as the only argument:
// resources/ holds its output, committed with the program.
//
//   quorvel_imagegen <resources folder>
//
// One palette for the whole set: the program's blue, white faces on the
// page bands, the tip popup's yellow.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// The program's blue; faces take the lighter shade at the top, this one at the bottom and the
// darker one for the edge.
const QColor kBlue(12, 111, 173);
const QColor kBlueLight(38, 146, 210);
const QColor kBlueDark(6, 78, 124);
// The page band's colour, also used for glyphs drawn on the filled header discs and for the lines
// of the logo's sheet.
const QColor kBand(0, 98, 152);
const QColor kGreen(46, 160, 90);
const QColor kGreenLight(64, 186, 112);
const QColor kGreenDark(30, 120, 66);
const QColor kInk(50, 50, 50);
const QColor kBulb(255, 196, 38);
const QColor kPaper(250, 250, 250);
const QColor kRed(214, 69, 65);

// Set once in main before any drawing; Save, ThemeIcons and Animation all build their paths under
// it.
QString g_outDir;

// Every pixel not painted stays fully transparent, so the window's background shows around the
// rounded shapes.
QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The file is named by the number alone. A failed save is reported, and the run goes on so the
// other pictures are still written; the exit code stays 0.
void Save(const QImage& image, int id)
{
    const QString path = QStringLiteral("%1/png/%2.png").arg(g_outDir).arg(id);
    if (!image.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The painter is ended before saving, so the image is no longer being painted when it is written.
void Draw(int id, int w, int h, const std::function<void(QPainter&)>& paint)
{
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p);
    p.end();
    Save(image, id);
}

// Sizes are in pixels rather than points, so text fits the fixed bitmap sizes whatever the screen
// resolution; Qt substitutes a family when DejaVu Sans is missing.
QFont Font(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A rounded face with a soft vertical gradient and a one-pixel darker edge.
void Face(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom, const QColor& edge)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(g);
    // Shrinking by half a pixel puts the 1-pixel pen on whole pixels inside the rectangle, instead
    // of half of it falling outside and being clipped.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A sheet of paper with a folded corner and text lines.
void Document(QPainter& p, const QRectF& r, const QColor& paper, const QColor& edge, const QColor& lines, qreal pen)
{
    // The fold is 30% of the width. The sheet's outline cuts that corner off, and the second path
    // draws the crease over it.
    const qreal fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(edge, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(Qt::NoBrush);
    p.drawPath(corner);
    // A fully transparent line colour means a blank sheet; SavePicture and the animation use it.
    if (lines.alpha() == 0)
        return;
    p.setPen(QPen(lines, pen, Qt::SolidLine, Qt::RoundCap));
    const qreal left = r.left() + r.width() * 0.2;
    const qreal right = r.right() - r.width() * 0.2;
    // Lines start 12% of the height below the fold, repeat every 16% and stop 12% above the
    // bottom. For (30, 14, 52, 66) that gives y = 37.52, 48.08, 58.64 and 69.2: four lines, since
    // 79.76 passes the limit of 72.08.
    for (qreal y = r.top() + fold + r.height() * 0.12; y < r.bottom() - r.height() * 0.12; y += r.height() * 0.16)
        p.drawLine(QPointF(left, y), QPointF(right, y));
}

// A wrench lying diagonally across the given square.
void Wrench(QPainter& p, const QRectF& r, const QColor& colour)
{
    // save and restore keep the translation and rotation from reaching later drawing.
    p.save();
    p.translate(r.center());
    p.rotate(-45);
    const qreal s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // All sizes are shares of the square's width. The handle runs below the centre, and the head
    // is a disc with a rectangle cut out of its top, which becomes the open jaw once rotated.
    p.drawRoundedRect(QRectF(-s * 0.09, -s * 0.05, s * 0.18, s * 0.55), s * 0.08, s * 0.08);
    QPainterPath head;
    head.addEllipse(QPointF(0, -s * 0.18), s * 0.22, s * 0.22);
    QPainterPath jaw;
    jaw.addRect(QRectF(-s * 0.08, -s * 0.45, s * 0.16, s * 0.25));
    p.drawPath(head.subtracted(jaw));
    p.restore();
}

// A tick from 55% down the left side to 38% across the bottom, then up to the top-right corner.
void Check(QPainter& p, const QRectF& r, const QColor& colour, qreal width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.left(), r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.38, r.bottom());
    path.lineTo(r.right(), r.top());
    p.drawPath(path);
}

void Cross(QPainter& p, const QRectF& r, const QColor& colour, qreal width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// The glass and the neck are united so one outline goes around both. The two short lines are the
// base, and the lower one is raised by half the pen so its stroke stays inside r.
void Bulb(QPainter& p, const QRectF& r, const QColor& glass, const QColor& outline, qreal pen)
{
    const qreal w = r.width();
    const qreal h = r.height();
    QPainterPath path;
    path.addEllipse(QRectF(r.left() + w * 0.15, r.top(), w * 0.7, h * 0.68));
    QPainterPath neck;
    neck.addRoundedRect(QRectF(r.left() + w * 0.33, r.top() + h * 0.5, w * 0.34, h * 0.28), w * 0.05, w * 0.05);
    p.setPen(QPen(outline, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(glass);
    p.drawPath(path.united(neck));
    p.setPen(QPen(outline, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + w * 0.36, r.top() + h * 0.86), QPointF(r.left() + w * 0.64, r.top() + h * 0.86));
    p.drawLine(QPointF(r.left() + w * 0.42, r.bottom() - pen / 2), QPointF(r.left() + w * 0.58, r.bottom() - pen / 2));
}

void CentredText(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& colour)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// Page header icons (16 x 16) on the dark blue band: white outline when
// normal, a filled white disc when hot, a pale one when pressed.
enum class IconState { Normal, Hot, Pressed };

// When hot or pressed, the disc grows by half a pixel to cover where the ring's stroke would lie.
// The glyph then switches to the band colour so it reads on the filled disc.
void RoundIcon(QPainter& p, IconState state, const std::function<void(QPainter&, const QColor&)>& glyph)
{
    const QRectF disc(1, 1, 14, 14);
    if (state == IconState::Normal) {
        p.setPen(QPen(Qt::white, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc);
        glyph(p, Qt::white);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(state == IconState::Hot ? QColor(Qt::white) : QColor(200, 222, 238));
    p.drawEllipse(disc.adjusted(-0.5, -0.5, 0.5, 0.5));
    glyph(p, kBand);
}

void QuestionGlyph(QPainter& p, const QColor& c)
{
    CentredText(p, QRectF(0, 0, 16, 16), QStringLiteral("?"), Font(11, true), c);
}

// Each state of the question icon is written under its own number and shares the one glyph.
void HeaderIcons()
{
    Draw(109, 16, 16, [](QPainter& p) { RoundIcon(p, IconState::Normal, QuestionGlyph); });
    Draw(257, 16, 16, [](QPainter& p) { RoundIcon(p, IconState::Hot, QuestionGlyph); });
    Draw(110, 16, 16, [](QPainter& p) { RoundIcon(p, IconState::Pressed, QuestionGlyph); });
    // FAQ: a speech bubble.
    Draw(233, 16, 16, [](QPainter& p) {
        // The bubble and its tail are united so the outline has no seam where they meet.
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1, 2, 14, 10), 3, 3);
        QPainterPath tail;
        tail.moveTo(4, 11);
        tail.lineTo(4, 15);
        tail.lineTo(8, 11);
        tail.closeSubpath();
        p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bubble.united(tail));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        for (qreal x : {5.0, 8.0, 11.0})
            p.drawPoint(QPointF(x, 7));
    });
    // Social page: three linked nodes.
    Draw(276, 16, 16, [](QPainter& p) {
        // Two lines join one node on the left to two on the right; the filled nodes are drawn last
        // so they cover the line ends.
        const QPointF a(4, 8), b(12, 3.5), c(12, 12.5);
        p.setPen(QPen(Qt::white, 1.3));
        p.drawLine(a, b);
        p.drawLine(a, c);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (const QPointF& n : {a, b, c})
            p.drawEllipse(n, 2.4, 2.4);
    });
    // Tip of the day: a light bulb.
    Draw(235, 16, 16, [](QPainter& p) { Bulb(p, QRectF(3, 1, 10, 14.5), QColor(249, 251, 147), Qt::white, 1.2); });
    // Logo on the top band: a small sheet and the name.
    Draw(289, 93, 21, [](QPainter& p) {
        // White paper with lines in the band colour, so the lines show where the sheet sits on the
        // band.
        Document(p, QRectF(2.5, 2.5, 12, 16), Qt::white, Qt::white, kBand, 1.0);
        p.setFont(Font(15, true));
        p.setPen(Qt::white);
        p.drawText(QRectF(19, 0, 74, 21), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
    });
}

// The start button (32 x 32): back to the first step.
void StartButton(int id, const QColor& ring, const QColor& fill, const QColor& arrow)
{
    // Capturing by reference holds because Draw runs the lambda before StartButton returns.
    Draw(id, 32, 32, [&](QPainter& p) {
        p.setPen(QPen(ring, 2));
        p.setBrush(fill);
        p.drawEllipse(QRectF(2, 2, 28, 28));
        // A chevron, then a shaft starting at x = 10, so its round cap meets the chevron's tip at
        // x = 9.
        p.setPen(QPen(arrow, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(15, 10);
        path.lineTo(9, 16);
        path.lineTo(15, 22);
        p.drawPath(path);
        p.drawLine(QPointF(10, 16), QPointF(23, 16));
    });
}

void StartButtons()
{
    // Four versions of one button: a faded outline, a white outline, a white disc with a blue
    // arrow, and a pale disc with a dark arrow.
    StartButton(313, QColor(255, 255, 255, 90), Qt::transparent, QColor(255, 255, 255, 90));
    StartButton(112, Qt::white, Qt::transparent, Qt::white);
    StartButton(111, Qt::white, Qt::white, kBlue);
    StartButton(113, QColor(200, 222, 238), QColor(200, 222, 238), kBlueDark);
}

// Middle-sized faces (104 x 26): Browse and Cancel; the caption is drawn
// on them by the button.
void MiddleFaces()
{
    // The three versions differ only in their gradient: the base one, a lighter one and a
    // darker-topped one.
    Draw(311, 104, 26, [](QPainter& p) { Face(p, QRectF(0, 0, 104, 26), 4, kBlueLight, kBlue, kBlueDark); });
    Draw(310, 104, 26, [](QPainter& p) {
        Face(p, QRectF(0, 0, 104, 26), 4, QColor(70, 170, 230), kBlueLight, kBlue);
    });
    Draw(312, 104, 26, [](QPainter& p) { Face(p, QRectF(0, 0, 104, 26), 4, kBlueDark, kBlue, kBlueDark); });
    // The cancel button once the repair can no longer be interrupted.
    Draw(327, 104, 26, [](QPainter& p) {
        // Greys instead of blues for the state the cancel button takes once it can no longer
        // interrupt.
        Face(p, QRectF(0, 0, 104, 26), 4, QColor(205, 210, 214), QColor(188, 194, 199), QColor(170, 176, 181));
    });
}

// Large faces (383 x 99) with their picture on the left; the caption is
// drawn by the button at x = 130 or 170.
void LargeFace(int id, const QColor& top, const QColor& bottom, const QColor& edge,
               const std::function<void(QPainter&)>& picture)
{
    // Captured by reference because Draw runs the lambda at once; the picture is painted over the
    // face.
    Draw(id, 383, 99, [&](QPainter& p) {
        Face(p, QRectF(0, 0, 383, 99), 10, top, bottom, edge);
        picture(p);
    });
}

// The orange disc overlaps the sheet's lower right. The wrench's 26-pixel square is centred on the
// disc, at 69 + 13 = 82 and 59 + 13 = 72.
void RepairPicture(QPainter& p)
{
    Document(p, QRectF(30, 14, 52, 66), Qt::white, Qt::white, kBlue, 2.2);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(QColor(230, 120, 40));
    p.drawEllipse(QPointF(82, 72), 17, 17);
    Wrench(p, QRectF(69, 59, 26, 26), Qt::white);
}

// A blank sheet with a downward arrow; the arrowhead's tip at y = 67 lies one pixel below the
// shaft's end, so the round caps meet.
void SavePicture(QPainter& p)
{
    Document(p, QRectF(34, 16, 52, 66), Qt::white, Qt::white, QColor(0, 0, 0, 0), 2.2);
    p.setPen(QPen(kGreen, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(60, 40), QPointF(60, 66));
    QPainterPath head;
    head.moveTo(49, 56);
    head.lineTo(60, 67);
    head.lineTo(71, 56);
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
}

// Each picture is written in three shades of its colour, the same pattern as the middle faces.
void LargeFaces()
{
    LargeFace(315, kBlueLight, kBlue, kBlueDark, RepairPicture);
    LargeFace(314, QColor(70, 170, 230), kBlueLight, kBlue, RepairPicture);
    LargeFace(316, kBlueDark, kBlue, kBlueDark, RepairPicture);
    LargeFace(325, kGreenLight, kGreen, kGreenDark, SavePicture);
    LargeFace(324, QColor(92, 204, 136), kGreenLight, kGreen, SavePicture);
    LargeFace(326, kGreenDark, kGreen, kGreenDark, SavePicture);
}

void PopupAndAboutPictures()
{
    // Tip popup: close cross and the bulb, on the popup's yellow.
    Draw(303, 16, 16, [](QPainter& p) { Cross(p, QRectF(4, 4, 8, 8), kInk, 1.6); });
    // A larger bulb in the tip colour with a dark brown outline, for the popup's yellow
    // background.
    Draw(328, 24, 24, [](QPainter& p) { Bulb(p, QRectF(4.5, 1, 15, 22), kBulb, QColor(110, 80, 0), 1.4); });
    // About box: close cross, OK face, logo.
    Draw(50049, 18, 18, [](QPainter& p) { Cross(p, QRectF(4, 4, 10, 10), QColor(120, 120, 120), 1.8); });
    // The OK face is inset at (8, 7) in a larger canvas, so the button's image has margins around
    // the face.
    Draw(50050, 109, 43, [](QPainter& p) {
        Face(p, QRectF(8, 7, 93, 29), 5, kBlueLight, kBlue, kBlueDark);
        CentredText(p, QRectF(8, 7, 93, 29), QStringLiteral("OK"), Font(15, true), Qt::white);
    });
    // A small face holding a sheet, with a green disc centred on the sheet's right edge at x = 31.
    // The name's rectangle starts at y = -3, which lifts it so the subtitle fits beneath it within
    // the 44 pixels.
    Draw(50055, 230, 44, [](QPainter& p) {
        Face(p, QRectF(0, 0, 44, 44), 9, kBlueLight, kBlue, kBlueDark);
        Document(p, QRectF(11, 7, 20, 28), Qt::white, Qt::white, kBlue, 1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(31, 31), 7.5, 7.5);
        Check(p, QRectF(27.5, 28, 7.5, 5.5), Qt::white, 1.8);
        p.setFont(Font(26, true));
        p.setPen(kBlue);
        p.drawText(QRectF(54, -3, 176, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
        p.setFont(Font(11, false));
        p.setPen(QColor(110, 110, 110));
        p.drawText(QRectF(56, 28, 174, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Word document recovery"));
    });
}

// Drawn on a 64 x 64 grid.
void PaintWindowIcon(QPainter& p)
{
    // Drawn on a 64-pixel grid so ThemeIcons can scale the painter and redraw it at any size.
    Face(p, QRectF(2, 2, 60, 60), 13, kBlueLight, kBlue, kBlueDark);
    Document(p, QRectF(16, 10, 28, 38), Qt::white, Qt::white, kBlue, 2.0);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(44, 44), 11, 11);
    // The tick sits inside the green disc centred at (44, 44) with radius 11.
    Check(p, QRectF(38.5, 39.5, 11, 8), Qt::white, 2.6);
}

// The same painting at its native 64-pixel scale, written as a numbered PNG.
void WindowIcon() { Draw(102, 64, 64, PaintWindowIcon); }

// The same picture for the desktop's icon theme (hicolor), redrawn at each
// size a menu, a file manager or a software centre asks for rather than
// scaled from the 64-pixel bitmap, which would blur the large ones.
void ThemeIcons()
{
    // mkpath creates each nested size folder, together with icons/ and hicolor/, whenever they are
    // missing.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1/icons/hicolor/%2x%2/apps").arg(g_outDir).arg(size);
        QDir().mkpath(folder);
        QImage image = Canvas(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter scales the 64 grid to the target size: 16 gives 0.25, so the disc's radius
        // of 11 becomes 2.75 pixels; 512 gives 8.
        p.scale(size / 64.0, size / 64.0);
        PaintWindowIcon(p);
        p.end();
        if (!image.save(folder + QStringLiteral("/quorvel.png"), "PNG"))
            std::fprintf(stderr, "cannot write %s/quorvel.png\n", qPrintable(folder));
    }
}

// Menu pictures (16 x 16) on the light menu background.
void MenuBitmaps()
{
    // colour and glyph are captured by reference; they stay alive because Draw runs the inner
    // lambda before disc returns.
    auto disc = [](int id, const QColor& colour, const QString& glyph) {
        Draw(id, 16, 16, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            CentredText(p, QRectF(0, 0, 16, 16), glyph, Font(11, true), Qt::white);
        });
    };
    disc(121, kBlue, QStringLiteral("?"));
    disc(123, kBlue, QStringLiteral("i"));
    // Update: a circular arrow.
    Draw(122, 16, 16, [](QPainter& p) {
        // Qt counts arc angles in sixteenths of a degree. The arc starts at 100 degrees and spans
        // 290, leaving a 70-degree gap at the top where the filled arrowhead sits.
        p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(7.5, 0.8);
        head.lineTo(11.2, 2.9);
        head.lineTo(7.5, 5.6);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPath(head);
    });
    // Support: a lifebuoy.
    Draw(124, 16, 16, [](QPainter& p) {
        // The ring's centre line has a radius of 5 and the pen is 3.2 wide, so the ring covers
        // radii 3.4 to 6.6. The white stripes span exactly that, crossing it every 90 degrees
        // starting at 45.
        p.setPen(QPen(QColor(230, 120, 40), 3.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setPen(QPen(Qt::white, 1.4));
        for (int angle : {45, 135, 225, 315}) {
            p.save();
            p.translate(8, 8);
            p.rotate(angle);
            p.drawLine(QPointF(3.4, 0), QPointF(6.6, 0));
            p.restore();
        }
    });
    // The language item: marked when it is the language in use.
    Draw(1055, 16, 16, [](QPainter& p) {
        // A blue disc with a white tick.
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        Check(p, QRectF(4.5, 5, 7, 5.5), Qt::white, 1.8);
    });
    // An empty grey ring with no tick.
    Draw(299, 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(150, 150, 150), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 12, 12));
    });
}

// ---- Animated GIF -------------------------------------------------------

class BitWriter {
public:
    // Codes are packed least significant bit first, as GIF needs. With an empty accumulator,
    // putting 256 in 9 bits emits byte 0x00 and keeps 1 bit pending; at most 12 + 7 bits are ever
    // pending, which fits in 32.
    void Put(int code, int bits)
    {
        m_acc |= static_cast<std::uint32_t>(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(m_acc & 0xFF));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    // Pads the last partial byte with zero bits.
    void Flush()
    {
        if (m_count > 0)
            bytes.push_back(static_cast<std::uint8_t>(m_acc & 0xFF));
        m_acc = 0;
        m_count = 0;
    }
    // Public so LzwEncode can move the finished bytes out.
    std::vector<std::uint8_t> bytes;

private:
    std::uint32_t m_acc = 0;
    int m_count = 0;
};

// The table maps a known string, keyed as its code shifted left by 8 with the next byte below, to
// that string's code. With a minCodeSize of 8, clear is 256, end is 257, new codes start at 258,
// and codes begin 9 bits wide.
std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    BitWriter out;
    std::unordered_map<std::uint32_t, int> table;
    int next = end + 1;
    int codeSize = minCodeSize + 1;
    out.Put(clear, codeSize);
    // The current string starts as the first pixel alone.
    int prefix = pixels.front();
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int k = pixels[i];
        const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(k);
        // The extended string is known, so matching continues with it.
        if (auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        // Emits the longest known string, then records that string plus the byte that broke the
        // match.
        out.Put(prefix, codeSize);
        // New codes stop at 3999, below the 4096 that 12 bits can hold. Once that is reached, a
        // clear code is sent and the table and width restart.
        if (next < 4000) {
            table.emplace(key, next);
            // The width grows when the new code reaches the current limit: adding code 512 at 9
            // bits moves to 10 bits.
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
            ++next;
        } else {
            out.Put(clear, codeSize);
            table.clear();
            next = end + 1;
            codeSize = minCodeSize + 1;
        }
        // The byte that broke the match starts the next string.
        prefix = k;
    }
    // The last pending string, then the end code, both at the current width.
    out.Put(prefix, codeSize);
    out.Put(end, codeSize);
    out.Flush();
    return std::move(out.bytes);
}

// GIF stores 16-bit values low byte first.
void Put16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Every frame takes the first frame's size. Returns false when the file cannot be opened or is
// written short.
bool WriteGif(const QString& path, const std::vector<QImage>& frames, int delayCs)
{
    const int w = frames.front().width();
    const int h = frames.front().height();
    // One palette for all frames: quantise them as one strip.
    QImage strip(w, h * static_cast<int>(frames.size()), QImage::Format_RGB32);
    {
        // The painter is scoped so it finishes with the strip before the conversion below.
        QPainter p(&strip);
        for (std::size_t i = 0; i < frames.size(); ++i)
            p.drawImage(0, static_cast<int>(i) * h, frames[i]);
    }
    // Quantising all frames as one strip gives a single colour table shared by every frame.
    const QImage indexed = strip.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> palette = indexed.colorTable();
    // Padded to 256 entries because the header declares a global table of that size.
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    Put16(out, w);
    Put16(out, h);
    out.append(static_cast<char>(0xF7));  // global table of 256 colours
    out.append('\0');
    out.append('\0');
    for (QRgb c : palette) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);  // repeat without end
    // A loop count of 0, then the block terminator.
    Put16(out, 0);
    out.append('\0');
    for (std::size_t f = 0; f < frames.size(); ++f) {
        out.append("\x21\xF9\x04\x04", 4);  // keep the previous frame, no transparency
        // The frame delay, in hundredths of a second.
        Put16(out, delayCs);
        out.append('\0');
        out.append('\0');
        // The image descriptor: the frame at (0, 0), full size, with flags 0, so it uses the
        // global table.
        out.append(',');
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, w);
        Put16(out, h);
        out.append('\0');
        std::vector<std::uint8_t> pixels;
        pixels.reserve(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            // Frame f's rows are rows f * h to f * h + h - 1 of the strip.
            const uchar* line = indexed.constScanLine(static_cast<int>(f) * h + y);
            pixels.insert(pixels.end(), line, line + w);
        }
        // The LZW minimum code size, 8 for a 256-colour palette.
        out.append(static_cast<char>(8));
        const auto data = LzwEncode(pixels, 8);
        // Data goes out in sub-blocks of at most 255 bytes, each preceded by its length; a
        // zero-length block ends the frame.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            out.append(static_cast<char>(n));
            out.append(reinterpret_cast<const char*>(data.data() + at), static_cast<qsizetype>(n));
        }
        out.append('\0');
    }
    // The GIF trailer byte.
    out.append(';');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// The repair animation: a damaged sheet is scanned, dots carry its content
// across, and a whole sheet fills line by line on the right.
QImage AnimationFrame(int frame, int frames)
{
    // Opaque RGB32 on white, since GIF frames here carry no transparency.
    const int w = 460;
    const int h = 120;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The damaged sheet: broken lines and a torn corner.
    const QRectF left(40, 14, 70, 92);
    Document(p, left, kPaper, QColor(150, 150, 150), QColor(0, 0, 0, 0), 2);
    p.setPen(QPen(QColor(170, 170, 170), 3, Qt::SolidLine, Qt::RoundCap));
    // The same five line heights serve the damaged sheet and the repaired one.
    const qreal lineStarts[] = {46, 58, 70, 82, 94};
    for (int i = 0; i < 5; ++i) {
        const qreal y = lineStarts[i];
        p.drawLine(QPointF(52, y), QPointF(52 + 14 + (i % 2) * 8, y));
        p.drawLine(QPointF(76 + (i % 3) * 3, y), QPointF(98, y));
    }
    p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(88, 74), QPointF(96, 66));
    p.drawLine(QPointF(58, 96), QPointF(64, 88));
    // The scan bar moves down the damaged sheet.
    const qreal scanY = left.top() + 6 + (left.height() - 12) * frame / (frames - 1);
    // The scan line moves from y = 20 on frame 0 to y = 100 on the last, since 14 + 6 + 80 * frame
    // / (frames - 1). The glow fades to nothing 8 pixels above and below it.
    QLinearGradient glow(QPointF(0, scanY - 8), QPointF(0, scanY + 8));
    glow.setColorAt(0, QColor(38, 146, 210, 0));
    glow.setColorAt(0.5, QColor(38, 146, 210, 110));
    glow.setColorAt(1, QColor(38, 146, 210, 0));
    p.fillRect(QRectF(left.left() + 2, scanY - 8, left.width() - 4, 16), glow);
    p.setPen(QPen(kBlueLight, 2));
    p.drawLine(QPointF(left.left() - 4, scanY), QPointF(left.right() + 4, scanY));

    // Dots travelling to the right.
    const int dots = 7;
    // Dot i is brightest on frame i and fades over four frames. Adding frames * 2 keeps the left
    // operand of % positive: on frame 0, dot 6 has phase (0 - 6 + 32) % 16 = 10 and stays dim.
    // Phase 0 gives full alpha and a radius of 6; phase 2 gives 0.625 alpha and a radius of 5.
    for (int i = 0; i < dots; ++i) {
        const qreal x = 150 + i * 26;
        const int phase = (frame - i + frames * 2) % frames;
        const qreal glowAmount = phase < 4 ? (4 - phase) / 4.0 : 0.0;
        QColor c = kBlue;
        c.setAlphaF(0.25 + 0.75 * glowAmount);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(x, 60), 4 + 2 * glowAmount, 4 + 2 * glowAmount);
    }
    p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(322, 50);
    arrow.lineTo(332, 60);
    arrow.lineTo(322, 70);
    p.drawPath(arrow);

    // The repaired sheet fills line by line.
    const QRectF right(350, 14, 70, 92);
    // The repaired sheet: white paper with a blue edge and no printed lines, so that only the
    // lines drawn frame by frame show.
    Document(p, right, Qt::white, kBlue, QColor(0, 0, 0, 0), 2);
    p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap));
    // Integer division gives 1 line on frame 0 and 1 + 75 / 16 = 5 on frame 15 of 16. Because
    // frame < frames, the count never passes 5, the size of lineStarts.
    const int shown = 1 + frame * 5 / frames;
    for (int i = 0; i < shown; ++i) {
        const qreal y = lineStarts[i];
        // The fifth line is shorter, like a paragraph's last line.
        p.drawLine(QPointF(362, y), QPointF(i == 4 ? 392 : 408, y));
    }
    // The green tick shows on the last three frames only.
    if (frame >= frames - 3) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(414, 96), 12, 12);
        Check(p, QRectF(408, 91, 12, 9), Qt::white, 2.6);
    }
    return image;
}

void Animation()
{
    // 16 frames at 10 hundredths of a second each make a 1.6-second loop.
    const int frames = 16;
    std::vector<QImage> images;
    for (int i = 0; i < frames; ++i)
        images.push_back(AnimationFrame(i, frames));
    const QString path = g_outDir + QStringLiteral("/anim/327.gif");
    if (!WriteGif(path, images, 10))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv)
{
    // Created first because Qt needs an application object before fonts and text can be drawn.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        // Exit code 2 for wrong usage, before anything is written.
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    // The png and anim folders must exist before the writers run; ThemeIcons creates its own
    // folders.
    QDir().mkpath(g_outDir + QStringLiteral("/png"));
    QDir().mkpath(g_outDir + QStringLiteral("/anim"));
    HeaderIcons();
    StartButtons();
    MiddleFaces();
    LargeFaces();
    PopupAndAboutPictures();
    WindowIcon();
    ThemeIcons();
    MenuBitmaps();
    Animation();
    return 0;
}
