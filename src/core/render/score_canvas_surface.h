#pragma once
// The surface the score is painted on. The part painters talk only to
// ScoreCanvas, so the same drawing goes to a QPainter (screen, PNG) or to a
// RecordingCanvas that keeps every operation for inspection.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <vector>

class QPainter;

// Colour, fill or stroke, and stroke width of one drawing operation.
struct CanvasPaint {
    QColor color;
    bool fill = false;
    double strokeWidth = 1.0;
};

// A one-line text style; the family is always the score font.
struct CanvasTextStyle {
    double size = 14;
    bool bold = false;
    bool italic = false;
    double lineHeight = 0; // 0: the font's own line height
    QRgb color = 0xff000000; // opaque black unless a painter says otherwise
    bool operator==(const CanvasTextStyle &) const = default;
};

// The family all score texts use.
extern const QString scoreFontFamily;
// Registers the bundled score font once; false when it could not be registered.
bool ensureScoreFont();
// How wide the text is drawn in the style (logical pixels); 0 for no text. Needs a GUI application.
double scoreTextWidth(const QString &text, const CanvasTextStyle &style);

class ScoreCanvas {
public:
    virtual ~ScoreCanvas() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void rotate(double radians) = 0;
    virtual void drawLine(QPointF from, QPointF to, const CanvasPaint &paint) = 0;
    // An ellipse filling the rectangle.
    virtual void drawOval(const QRectF &rect, const CanvasPaint &paint) = 0;
    virtual void drawPath(const QPainterPath &path, const CanvasPaint &paint) = 0;
    // The image stretched into the rectangle, aspect ratio not kept.
    virtual void drawImage(const QImage &image, const QRectF &target) = 0;
    // One line of text with its top-left corner at (x, y), at most maxWidth wide.
    virtual void drawText(const QString &text, const CanvasTextStyle &style, double x, double y,
                          double maxWidth) = 0;
};

// Draws on a QPainter, antialiased, in logical pixels. Texts are laid out once
// and kept; images are scaled once per device size from their large originals.
class QPainterCanvas : public ScoreCanvas {
public:
    explicit QPainterCanvas(QPainter &painter);
    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void rotate(double radians) override;
    void drawLine(QPointF from, QPointF to, const CanvasPaint &paint) override;
    void drawOval(const QRectF &rect, const CanvasPaint &paint) override;
    void drawPath(const QPainterPath &path, const CanvasPaint &paint) override;
    void drawImage(const QImage &image, const QRectF &target) override;
    void drawText(const QString &text, const CanvasTextStyle &style, double x, double y,
                  double maxWidth) override;

private:
    void _apply(const CanvasPaint &paint);
    QPainter &painter;
};

// Keeps every operation with the transform in force, for tests and tools.
class RecordingCanvas : public ScoreCanvas {
public:
    enum class Kind { line, oval, path, image, text };
    struct Op {
        Kind kind;
        QTransform transform;   // in force when the operation was drawn
        QPointF from, to;       // line
        QRectF rect;            // oval, image target
        QPainterPath path;      // path
        CanvasPaint paint;      // line, oval, path
        qint64 imageKey = 0;    // image: QImage::cacheKey of the source
        QString text;           // text
        CanvasTextStyle style;  // text
        QPointF at;             // text: top-left corner
    };

    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void rotate(double radians) override;
    void drawLine(QPointF from, QPointF to, const CanvasPaint &paint) override;
    void drawOval(const QRectF &rect, const CanvasPaint &paint) override;
    void drawPath(const QPainterPath &path, const CanvasPaint &paint) override;
    void drawImage(const QImage &image, const QRectF &target) override;
    void drawText(const QString &text, const CanvasTextStyle &style, double x, double y,
                  double maxWidth) override;

    std::vector<Op> ops;
    // The operations of one kind, in drawing order.
    std::vector<Op> ofKind(Kind kind) const;
    void clear() { ops.clear(); }

private:
    QTransform current;
    std::vector<QTransform> stack;
};
