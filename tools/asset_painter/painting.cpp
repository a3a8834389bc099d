/*
 * Implements the shared drawing helpers. loadFonts has to run first: its PainterFonts feeds
 * glyphPath and paintLabel. glyphPath turns one code point into an outline, fitPath scales that
 * outline into a box, and paintGlyph chains the two. transparentImage, cropToContent and saveImage
 * create, trim and write canvases, while paintTile and paintSinger draw composed shapes onto a
 * painter the caller owns. Errors are thrown as std::runtime_error, and every painting helper
 * wraps its changes in save/restore so the caller's pen, brush and hints come back unchanged.
 */
#include "painting.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageWriter>

// Both raw fonts are read at pixel size 100; glyphPath resizes a copy, so that size never reaches
// the output.
PainterFonts loadFonts(const QString &assetsDir)
{
    PainterFonts f;
    const QString bravura = assetsDir + "/fonts/Bravura.otf";
    const QString material = assetsDir + "/fonts/MaterialIcons-Regular.ttf";
    f.bravura.loadFromFile(bravura, 100, QFont::PreferNoHinting);
    f.material.loadFromFile(material, 100, QFont::PreferNoHinting);
    if (!f.bravura.isValid())
        throw std::runtime_error("cannot load " + bravura.toStdString() + " (run tools/bundle_fonts.sh)");
    if (!f.material.isValid())
        throw std::runtime_error("cannot load " + material.toStdString() + " (run tools/bundle_fonts.sh)");
    // Letters come from DejaVu Sans (Debian's fonts-dejavu-core) so the output
    // does not depend on whatever the desktop picks as its default.
    f.sansFamily = "DejaVu Sans";
    // Unlike the two raw fonts read from the assets folder, the sans family comes from the system
    // font database, so this passes only when the family is installed on the machine.
    if (!QFontDatabase::families().contains(f.sansFamily))
        throw std::runtime_error("font family DejaVu Sans is missing (apt-get install fonts-dejavu-core)");
    return f;
}

QPainterPath glyphPath(const QRawFont &font, char32_t codePoint, qreal pixelSize)
{
    // Copying lets the size change while the caller's const font stays as it was.
    QRawFont sized = font;
    sized.setPixelSize(pixelSize);
    const auto indexes = sized.glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
    // An empty list or index 0, the font's fallback glyph, means the code point is not in the
    // font; painting on would give a box or nothing.
    if (indexes.isEmpty() || indexes.front() == 0)
        throw std::runtime_error("glyph missing: U+" + QString::number(codePoint, 16).toStdString());
    QPainterPath path = sized.pathForGlyph(indexes.front());
    // A glyph can have an index but no outline, as whitespace does; an empty path would later make
    // fitPath divide by a zero-sized box.
    if (path.isEmpty())
        throw std::runtime_error("glyph has no outline: U+" + QString::number(codePoint, 16).toStdString());
    return path;
}

QPainterPath fitPath(const QPainterPath &path, const QRectF &target)
{
    const QRectF b = path.boundingRect();
    // One factor for both axes keeps the proportions; the tighter axis decides. Example: a 50×100
    // outline into a 200×100 target gives s = min(4, 1) = 1, so the height fills and the width is
    // centred with slack.
    const qreal s = std::min(target.width() / b.width(), target.height() / b.height());
    // Read the steps bottom up: move the outline's centre to the origin, scale it, then move it to
    // the target's centre.
    QTransform t;
    t.translate(target.center().x(), target.center().y());
    t.scale(s, s);
    t.translate(-b.center().x(), -b.center().y());
    return t.map(path);
}

QImage cropToContent(const QImage &image)
{
    // Converting first lets the scan read every pixel as a plain QRgb whatever the input format
    // was.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start at opposite extremes, so the first visible pixel sets all four. Example: a
    // single visible pixel at (3, 5) yields a 1×1 crop at (3, 5).
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Any alpha above zero counts as content, however faint.
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // right stays −1 only when every pixel is fully transparent.
    if (right < 0)
        throw std::runtime_error("nothing was painted");
    // The copy is taken from the input image, so the result keeps the caller's format.
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

QImage transparentImage(int width, int height)
{
    // QImage memory is not initialised, so the fill is what makes the canvas transparent.
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void saveImage(const QImage &image, const QString &path, int quality)
{
    // Missing parent folders are created, so callers can write into new subfolders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The writer picks the file format from the path's suffix.
    QImageWriter writer(path);
    // For PNG the quality is the inverse of the zlib level: 0 packs hardest.
    writer.setQuality(quality >= 0 ? quality : 0);
    // Only PNG keeps the alpha channel; any other format is written without it.
    const QImage out = path.endsWith(".png") ? image.convertToFormat(QImage::Format_ARGB32)
                                             : image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(out))
        throw std::runtime_error("cannot write " + path.toStdString() + ": "
                                 + writer.errorString().toStdString());
}

void paintTile(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    // The corner radius is 18% of the width, for example 18 px on a 100 px tile.
    const qreal radius = r.width() * 0.18;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Soft shadow: a few widening, fading copies below the tile.
    for (int i = 4; i >= 1; --i) {
        QColor c(0, 0, 0, 14);
        const qreal g = r.width() * 0.008 * i;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r.adjusted(-g, -g + r.height() * 0.02, g, g + r.height() * 0.025),
                          radius + g, radius + g);
    }
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.setBrush(grad);
    p.drawRoundedRect(r, radius, radius);
    // A light sheen over the upper half.
    QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.center().y()));
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 70), r.width() * 0.012));
    // The inset is half the 1.2% rim pen width, so the stroke lies just inside the tile's edge.
    const qreal in = r.width() * 0.006;
    p.drawRoundedRect(r.adjusted(in, in, -in, -in), radius - in, radius - in);
    p.restore();
}

void paintGlyph(QPainter &p, const QRawFont &font, char32_t codePoint, const QRectF &target,
                const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The outline is taken at 200 px and then fitted, so only the target decides the size on
    // screen.
    p.drawPath(fitPath(glyphPath(font, codePoint, 200), target));
    p.restore();
}

void paintLabel(QPainter &p, const PainterFonts &fonts, const QString &text, const QRectF &target,
                const QColor &color, qreal pixelSize)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(fonts.sansFamily);
    f.setBold(true);
    // The pixel size is cut to a whole number.
    f.setPixelSize(int(pixelSize));
    p.setFont(f);
    p.setPen(color);
    p.drawText(target, Qt::AlignCenter, text);
    p.restore();
}

// A singer from the front, head and shoulders, holding a choir folder.
// Measured in hundredths of the figure's height, centred on cx.
void paintSinger(QPainter &p, qreal cx, qreal top, qreal height, bool longHair, const QColor &fill,
                 const QColor &folder, const QColor &outline)
{
    // s is pixels per figure unit; a height of 235 gives s = 2.35.
    const qreal s = height / 100.0;
    auto at = [&](qreal x, qreal y) { return QPointF(cx + x * s, top + y * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The default transparent outline has alpha 0 and draws no stroke; a visible one is 2.2 units
    // wide.
    p.setPen(outline.alpha() ? QPen(outline, 2.2 * s) : QPen(Qt::NoPen));
    if (longHair) {
        // Hair falling to the shoulders, a shade behind the face.
        QPainterPath hair;
        hair.moveTo(at(-19, 52));
        hair.cubicTo(at(-23, 40), at(-24, 8), at(0, 6));
        hair.cubicTo(at(24, 8), at(23, 40), at(19, 52));
        hair.closeSubpath();
        // A shade between the figure and its folder, so the face stays clear.
        const QColor h = QColor::fromRgbF(fill.redF() * 0.78 + folder.redF() * 0.22,
                                          fill.greenF() * 0.78 + folder.greenF() * 0.22,
                                          fill.blueF() * 0.78 + folder.blueF() * 0.22);
        p.setBrush(h);
        p.drawPath(hair);
    }
    QPainterPath body;
    // The body reaches 101, one unit past the height, so its lower edge goes under whatever is
    // drawn below.
    body.moveTo(at(-42, 101));
    body.lineTo(at(-42, 80));
    body.cubicTo(at(-42, 64), at(-30, 55), at(-13, 54));
    body.lineTo(at(13, 54));
    body.cubicTo(at(30, 55), at(42, 64), at(42, 80));
    body.lineTo(at(42, 101));
    body.closeSubpath();
    QPainterPath neck;
    neck.addRect(QRectF(at(-6.5, 38), at(6.5, 56)));
    QPainterPath head;
    // The head spans y 10.5 to 45.5 and overlaps the neck, which starts at 38.
    head.addEllipse(at(0, 28), 15 * s, 17.5 * s);
    p.setBrush(fill);
    // Uniting body and neck leaves no outline stroke across their join; the head is drawn over
    // them afterwards.
    p.drawPath(body.united(neck));
    p.drawPath(head);
    // The open folder held at the chest, tilted a little towards the singer.
    QPainterPath f;
    f.moveTo(at(-27, 70));
    f.lineTo(at(0, 74));
    f.lineTo(at(27, 70));
    f.lineTo(at(27, 92));
    f.lineTo(at(0, 96));
    f.lineTo(at(-27, 92));
    f.closeSubpath();
    // The folder has no outline even when the figure does.
    p.setPen(Qt::NoPen);
    p.setBrush(folder);
    p.drawPath(f);
    p.restore();
}
