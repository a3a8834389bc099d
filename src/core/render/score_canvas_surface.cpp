#include "core/render/score_canvas_surface.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <cmath>

const QString scoreFontFamily = QStringLiteral("Bravura");

namespace {

// Laid-out texts are kept between paints: a score repeats the same few
// measure numbers, dynamics and syllables over and over, and laying a line out
// again costs far more than drawing it.
struct LaidOutTextKey {
    QString text;
    CanvasTextStyle style;
    bool operator==(const LaidOutTextKey &o) const { return text == o.text && style == o.style; }
};

size_t qHash(const LaidOutTextKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.style.size, k.style.bold, k.style.italic, k.style.lineHeight);
}

struct LaidOutText {
    QStaticText text;
    QFont font;
    double baselineShift = 0; // from the top of the line box to the top of QStaticText
};

QFont scoreFont(const CanvasTextStyle &style)
{
    QFont font(scoreFontFamily);
    // Bravura carries the musical symbols; letters and digits come from the
    // ordinary sans font that stands behind it.
    font.setFamilies({scoreFontFamily, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(std::max(1, int(std::lround(style.size))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

const LaidOutText &laidOut(const QString &text, const CanvasTextStyle &style, double maxWidth)
{
    static QHash<LaidOutTextKey, LaidOutText> cache;
    if (cache.size() > 4000) {
        cache.clear();
    }
    const LaidOutTextKey key{text, style};
    auto it = cache.find(key);
    if (it != cache.end()) {
        return *it;
    }
    LaidOutText entry;
    entry.font = scoreFont(style);
    entry.text = QStaticText(text);
    entry.text.setTextFormat(Qt::PlainText);
    entry.text.setTextWidth(-1);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    entry.text.setTextOption(option);
    entry.text.prepare(QTransform(), entry.font);
    Q_UNUSED(maxWidth);
    // The music font has no letters or digits, so every text is set in the
    // font behind it. QStaticText places its top at the first family's ascent
    // (the music font's, which is very tall); move it so the line box's top is
    // where the caller asked, measured with the font the glyphs come from.
    QFont textFont(QStringLiteral("DejaVu Sans"));
    textFont.setPixelSize(entry.font.pixelSize());
    textFont.setBold(style.bold);
    textFont.setItalic(style.italic);
    const QFontMetricsF used(entry.font);
    const QFontMetricsF fm(textFont);
    double ascent = fm.ascent();
    if (style.lineHeight > 0) {
        // A fixed line height: the box is size × lineHeight high and the glyphs
        // keep the font's ascent-to-descent proportion inside it.
        const double box = style.size * style.lineHeight;
        ascent = box * fm.ascent() / std::max(1.0, fm.ascent() + fm.descent());
    }
    entry.baselineShift = ascent - used.ascent();
    return *cache.insert(key, entry);
}

} // namespace

double scoreTextWidth(const QString &text, const CanvasTextStyle &style)
{
    if (text.isEmpty()) {
        return 0;
    }
    ensureScoreFont();
    return laidOut(text, style, 0).text.size().width();
}

bool ensureScoreFont()
{
    static const bool registered = [] {
        if (QFontDatabase::hasFamily(scoreFontFamily)) {
            return true;
        }
        return QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Bravura.otf")) >= 0;
    }();
    return registered;
}

QPainterCanvas::QPainterCanvas(QPainter &p) : painter(p)
{
    ensureScoreFont();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

void QPainterCanvas::save() { painter.save(); }
void QPainterCanvas::restore() { painter.restore(); }
void QPainterCanvas::translate(double dx, double dy) { painter.translate(dx, dy); }
void QPainterCanvas::rotate(double radians) { painter.rotate(radians * 180.0 / M_PI); }

void QPainterCanvas::_apply(const CanvasPaint &paint)
{
    if (paint.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(paint.color);
    } else {
        QPen pen(paint.color, paint.strokeWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
}

namespace {

// Moves a coordinate so that a line of this width covers whole device pixels:
// a thin staff or bar line between two pixel rows would show as a grey smear.
double snap(double v, double width, double scale, double offset)
{
    const double device = v * scale + offset;
    const int pixels = std::max(1, int(std::lround(width * scale)));
    const double snapped = (pixels % 2) ? std::floor(device) + 0.5 : std::round(device);
    return (snapped - offset) / scale;
}

} // namespace

void QPainterCanvas::drawLine(QPointF from, QPointF to, const CanvasPaint &paint)
{
    QPen pen(paint.color, paint.strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const QTransform t = painter.deviceTransform();
    if (t.type() <= QTransform::TxScale && (from.y() == to.y() || from.x() == to.x())) {
        const bool horizontal = from.y() == to.y();
        const double scale = horizontal ? t.m22() : t.m11();
        if (horizontal) {
            const double y = snap(from.y(), paint.strokeWidth, t.m22(), t.dy());
            from.setY(y);
            to.setY(y);
        } else {
            const double x = snap(from.x(), paint.strokeWidth, t.m11(), t.dx());
            from.setX(x);
            to.setX(x);
        }
        // A line of whole device pixels on the pixel grid needs no smoothing,
        // and the plain path is much quicker for the many staff and bar lines.
        const double device = paint.strokeWidth * scale;
        if (std::abs(device - std::round(device)) < 1e-9) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawLine(from, to);
            painter.setRenderHint(QPainter::Antialiasing, true);
            return;
        }
    }
    painter.drawLine(from, to);
}

void QPainterCanvas::drawOval(const QRectF &rect, const CanvasPaint &paint)
{
    _apply(paint);
    painter.drawEllipse(rect);
}

void QPainterCanvas::drawPath(const QPainterPath &path, const CanvasPaint &paint)
{
    _apply(paint);
    painter.drawPath(path);
}

void QPainterCanvas::drawImage(const QImage &image, const QRectF &target)
{
    if (image.isNull() || target.width() <= 0 || target.height() <= 0) {
        return;
    }
    // Scale once to the device size with a proper filter; drawing a huge
    // original through the painter's bilinear path would blur and be slow.
    const QTransform t = painter.deviceTransform();
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    const int w = std::max(1, int(std::lround(target.width() * sx)));
    const int h = std::max(1, int(std::lround(target.height() * sy)));
    static QHash<quint64, QImage> cache;
    const quint64 key = quint64(qHashMulti(0, image.cacheKey(), w, h));
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 512) {
            cache.clear();
        }
        it = cache.insert(key, image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    painter.drawImage(target, *it);
}

void QPainterCanvas::drawText(const QString &text, const CanvasTextStyle &style, double x, double y,
                              double maxWidth)
{
    if (text.isEmpty()) {
        return;
    }
    const LaidOutText &t = laidOut(text, style, maxWidth);
    painter.setFont(t.font);
    painter.setPen(QColor::fromRgba(style.color));
    painter.drawStaticText(QPointF(x, y + t.baselineShift), t.text);
}

void RecordingCanvas::save() { stack.push_back(current); }

void RecordingCanvas::restore()
{
    if (!stack.empty()) {
        current = stack.back();
        stack.pop_back();
    }
}

void RecordingCanvas::translate(double dx, double dy) { current.translate(dx, dy); }
void RecordingCanvas::rotate(double radians) { current.rotateRadians(radians); }

void RecordingCanvas::drawLine(QPointF from, QPointF to, const CanvasPaint &paint)
{
    Op op{Kind::line, current};
    op.from = from;
    op.to = to;
    op.paint = paint;
    ops.push_back(op);
}

void RecordingCanvas::drawOval(const QRectF &rect, const CanvasPaint &paint)
{
    Op op{Kind::oval, current};
    op.rect = rect;
    op.paint = paint;
    ops.push_back(op);
}

void RecordingCanvas::drawPath(const QPainterPath &path, const CanvasPaint &paint)
{
    Op op{Kind::path, current};
    op.path = path;
    op.paint = paint;
    ops.push_back(op);
}

void RecordingCanvas::drawImage(const QImage &image, const QRectF &target)
{
    Op op{Kind::image, current};
    op.imageKey = image.cacheKey();
    op.rect = target;
    ops.push_back(op);
}

void RecordingCanvas::drawText(const QString &text, const CanvasTextStyle &style, double x, double y,
                               double)
{
    Op op{Kind::text, current};
    op.text = text;
    op.style = style;
    op.at = QPointF(x, y);
    ops.push_back(op);
}

std::vector<RecordingCanvas::Op> RecordingCanvas::ofKind(Kind kind) const
{
    std::vector<Op> out;
    for (const Op &op : ops) {
        if (op.kind == kind) {
            out.push_back(op);
        }
    }
    return out;
}
