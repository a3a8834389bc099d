// A contact sheet of the painted pictures, for looking them over after a run:
// each picture at its own size on a checkerboard (so transparency shows), and
// the score images at the size and place the program stretches them to, on a
// staff drawn at the program's scale.
#include "painting.h"

#include <QDebug>
#include <QDirIterator>

namespace {

// Fills r with 8-pixel squares that alternate light grey and white, starting from r's top-left
// corner rounded down. For example, at x=10, y=10 the index (20/8)%2 is 0, giving white; at x=18
// it is (28/8)%2 = 1, giving grey.
void checker(QPainter &p, const QRectF &r)
{
    // The clip keeps the squares on r's edges from spilling past it; save and restore drop the
    // clip again, so later drawing is not cut off.
    p.save();
    p.setClipRect(r);
    for (int y = int(r.top()); y < r.bottom(); y += 8)
        for (int x = int(r.left()); x < r.right(); x += 8)
            p.fillRect(QRect(x, y, 8, 8), ((x + y) / 8) % 2 ? QColor(235, 235, 235) : Qt::white);
    p.restore();
}

// Draws two staves in a 420 by 260 unit box at zoom times that size, and stretches each score
// image into a rectangle there. Each image is read from disk on every call to put, so score must
// end with a slash.
void staffSample(QPainter &p, const QString &score, QPointF origin, qreal zoom)
{
    p.save();
    p.translate(origin);
    p.scale(zoom, zoom);
    p.fillRect(QRectF(0, 0, 420, 260), Qt::white);
    auto img = [&](const char *name) { return QImage(score + name + QString(".png")); };
    auto put = [&](const char *name, qreal l, qreal t, qreal w, qreal h) {
        p.drawImage(QRectF(l, t, w, h), img(name));
    };
    p.setPen(QPen(Qt::black, 1));
    for (int part = 0; part < 2; ++part) {
        // Each staff is 4 × 11 = 44 units tall with a 60-unit gap between staves, so the top line
        // is at 40 for part 0 and 144 for part 1.
        const qreal top = 40 + part * (44 + 60);
        for (int k = 0; k < 5; ++k)
            p.drawLine(QPointF(10, top + 11 * k), QPointF(410, top + 11 * k));
        if (part == 0)
            put("trebleclef", 10, top - 20, 30, 87);
        else
            put("baseclef", 10, top - 2, 30, 37);
        // Accidentals and rests at the places the program uses, on the middle line.
        const qreal y = top + (9 - 4) * 5.5;
        put("sharp", 60 - 9, y - 20, 11, 27);
        put("flat", 90 - 6, y - 27, 9, 28);
        put("natural", 120 - 6, y - 19, 7, 25);
        put("unknown", 150 - 9, y - 27, 9, 28);
        const qreal left = 170;
        put("rest1", left, y - 7, 15, 5);
        put("rest2", left + 25, y - 9, 15, 6);
        put("rest4", left + 50, y - 15, 10, 28);
        put("rest8", left + 70, y - 9, 12, 20);
        put("rest16", left + 90, y - 15, 9, 28);
        put("rest32", left + 110, y - 15, 9, 28);
        put("rest64", left + 130, y - 15, 9, 28);
        put("dot", left + 150 + 19, y - 8.5, 4.5, 4.5);
        put("repeat", 380 + 4, top + 13, 4.5, 18);
        p.drawLine(QPointF(378, top), QPointF(378, top + 44));
    }
    // The image spans 25 to 203, and the line spans 40 to 188, joining both staves at x = 10.
    put("grandstaff", 0, 25, 10, 2 * 44 + 60 + 30);
    p.drawLine(QPointF(10, 40), QPointF(10, 40 + 2 * 44 + 60));
    p.restore();
}

} // namespace

// Images from three folders are placed in a fixed folder order, sorted by name within each folder,
// and wrapped into rows. The staff sample goes below the rows, and the sheet is saved last.
// Anything drawn past the fixed 2200 × 1700 sheet does not appear.
void paintPreview(const QString &assetsDir, const QString &out)
{
    QImage sheet(2200, 1700, QImage::Format_RGB32);
    sheet.fill(QColor(250, 250, 250));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    qreal x = 10, y = 10, rowH = 0;
    QStringList files;
    for (const char *sub : {"/icons", "/images/pict", "/images/score"}) {
        QDirIterator it(assetsDir + sub, {"*.png"}, QDir::Files);
        QStringList names;
        while (it.hasNext())
            names << it.next();
        names.sort();
        files << names;
    }
    for (const QString &f : files) {
        QImage img(f);
        QSizeF s = img.size();
        // A 400 × 520 image becomes 200 × 260.
        if (s.height() > 260)
            s = s * (260.0 / s.height());
        if (x + s.width() > sheet.width() - 10) {
            x = 10;
            // The 26-pixel step leaves room for the label drawn 14 pixels under each image.
            y += rowH + 26;
            rowH = 0;
        }
        checker(p, QRectF(x, y, s.width(), s.height()));
        p.drawImage(QRectF(QPointF(x, y), s), img);
        p.setPen(Qt::black);
        p.drawText(QPointF(x, y + s.height() + 14), QFileInfo(f).baseName());
        // The 80-pixel minimum keeps labels under narrow images from running into each other.
        x += std::max<qreal>(s.width(), 80) + 14;
        rowH = std::max(rowH, s.height());
    }
    // At zoom 2.5 the sample covers 1050 × 650 pixels.
    staffSample(p, assetsDir + "/images/score/", QPointF(10, y + rowH + 40), 2.5);
    // JPEG pictures are shown in full beside the sheet, as PNG copies.
    QDirIterator jpegs(assetsDir + "/images/pict", {"*.jpeg", "*.jpg"}, QDir::Files);
    while (jpegs.hasNext()) {
        const QString f = jpegs.next();
        // For example, out "sheet.png" and picture "a.jpg" give "sheet-a.png".
        const QString copy = QString(out).replace(".png", "-" + QFileInfo(f).baseName() + ".png");
        saveImage(QImage(f), copy);
        qInfo().noquote() << "wrote" << copy;
    }
    // Ending the painter before saving makes sure all drawing has reached the image.
    p.end();
    saveImage(sheet, out);
    qInfo().noquote() << "wrote" << out;
}
