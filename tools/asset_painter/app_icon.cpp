// The program's own icon for the desktop's menus and file managers, in every
// hicolor size from 16 to 512. It shows what the program is: a score on the
// choir's colour with the red play line running through it. Each size is
// painted at its own resolution (not scaled down from the largest), and the
// small ones drop the staff so they stay legible.
#include "painting.h"

#include <QDebug>

namespace {

// Bravura's plain musical symbols: a quarter note and two beamed eighths.
constexpr char32_t kQuarter = 0x2669, kBeamedEighths = 0x266B;

const QColor tileTop("#7E57C2"), tileBottom("#311B92");
const QColor playLine("#E53935");
const QColor ink("#263238");

// The sizes the hicolor theme looks in; 16 to 32 are menus and lists, 48 and
// up launchers and file managers.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The detailed icon, drawn on a 100-unit square scaled to the size.
void paintDetailed(QPainter &p, const PainterFonts &f, int size)
{
    p.scale(size / 100.0, size / 100.0);
    paintTile(p, QRectF(5, 4, 90, 90), tileTop, tileBottom);

    // The sheet, a little lighter at the top, with a soft shadow below.
    const QRectF sheet(15, 25, 70, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 55));
    p.drawRoundedRect(sheet.translated(0, 1.6), 5, 5);
    QLinearGradient paper(sheet.topLeft(), sheet.bottomLeft());
    paper.setColorAt(0, QColor("#FFFFFF"));
    paper.setColorAt(1, QColor("#ECEFF1"));
    p.setBrush(paper);
    p.drawRoundedRect(sheet, 5, 5);

    // Five staff lines; on the 32-pixel icon each falls on whole pixels.
    const qreal gap = 6.25, top = 33.75;
    p.setPen(QPen(QColor("#90A4AE"), size >= 64 ? 1.0 : 100.0 / size));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(21, top + i * gap), QPointF(79, top + i * gap));

    // A quarter note and two beamed eighths, climbing.
    paintGlyph(p, f.bravura, kQuarter, QRectF(24, 35, 11, 28), ink);
    paintGlyph(p, f.bravura, kBeamedEighths, QRectF(52, 29.5, 22, 29), ink);

    // The play line through the music, with a faint glow like the program's.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(229, 57, 53, 60));
    p.drawRoundedRect(QRectF(42.2, 20.5, 6.6, 57), 3.3, 3.3);
    p.setBrush(playLine);
    p.drawRoundedRect(QRectF(43.7, 21.5, 3.6, 55), 1.8, 1.8);
}

// The small icon: the tile, two beamed notes and the play line, nothing thinner than a pixel.
void paintSmall(QPainter &p, const PainterFonts &f, int size)
{
    const qreal s = size;
    const QRectF tile(0.5, 0.5, s - 1, s - 1);
    QLinearGradient grad(tile.topLeft(), tile.bottomLeft());
    grad.setColorAt(0, tileTop);
    grad.setColorAt(1, tileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);
    paintGlyph(p, f.bravura, kBeamedEighths, QRectF(s * 0.36, s * 0.18, s * 0.52, s * 0.64), Qt::white);
    const qreal w = size >= 22 ? 2 : 1.5;
    p.setBrush(playLine);
    p.drawRect(QRectF(std::round(s * 0.24), std::round(s * 0.14), w, s - 2 * std::round(s * 0.14)));
}

} // namespace

void paintAppIcon(const PainterFonts &fonts, const QString &outDir, const QString &iconName)
{
    for (const int size : kSizes) {
        QImage img = transparentImage(size, size);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (size >= 32)
            paintDetailed(p, fonts, size);
        else
            paintSmall(p, fonts, size);
        p.end();
        const QString path = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(outDir).arg(size).arg(iconName);
        saveImage(img, path);
        qInfo().noquote() << "wrote" << path;
    }
}
