// The nineteen bitmap images of the score: clefs, accidentals, rests, dots,
// repeat dots and the two system brackets, drawn from Bravura's SMuFL glyphs,
// black on transparent and cropped tight. The program stretches each into a
// fixed rectangle, so each is painted at OVERSAMPLE times that rectangle (in
// both directions) to stay sharp on high-density screens and when zoomed.
#include "painting.h"

#include <QDebug>
#include <functional>

namespace {

constexpr qreal OVERSAMPLE = 8.0;
constexpr qreal EM = 1000.0;          // glyph outlines are built at this em size
constexpr qreal SPACE = EM / 4.0;     // one staff space in the same units

struct ScoreImage {
    const char *name;
    qreal rectWidth, rectHeight;      // largest rectangle the program draws it into
    std::function<QPainterPath(const PainterFonts &)> outline;
};

QPainterPath single(const PainterFonts &f, char32_t cp)
{
    return glyphPath(f.bravura, cp, EM);
}

// A square bracket for a system of three or more staves: the SMuFL top and
// bottom hooks joined by a bar of the hooks' own thickness. Built for a tall
// system (about nine staff heights) so that the hooks keep a natural size
// when the program stretches the image over the system.
QPainterPath systemBracket(const PainterFonts &f)
{
    const qreal height = 36 * SPACE;
    QPainterPath top = glyphPath(f.bravura, 0xE003, EM);      // bracketTop, above the baseline
    QPainterPath bottom = glyphPath(f.bravura, 0xE004, EM);   // bracketBottom, below it
    const qreal topH = -top.boundingRect().top();
    const qreal bottomH = bottom.boundingRect().bottom();
    // The bar is as thick as the hook glyph where it meets the baseline.
    QPainterPath slice;
    slice.addRect(QRectF(-EM, -0.02 * SPACE, 3 * EM, 0.02 * SPACE));
    const QRectF barAtBase = top.intersected(slice).boundingRect();
    QPainterPath out;
    out.addPath(top.translated(0, topH));
    out.addPath(bottom.translated(0, height - bottomH));
    QPainterPath bar;
    bar.addRect(QRectF(barAtBase.left(), topH - 1, barAtBase.width(), height - topH - bottomH + 2));
    out.addPath(bar);
    return out.simplified();
}

// Used for accidentals and rests the program does not know: an empty pair of
// accidental parentheses, so the place is marked without pretending a sign.
QPainterPath unknownSign(const PainterFonts &f)
{
    QPainterPath left = glyphPath(f.bravura, 0xE26A, EM);
    QPainterPath right = glyphPath(f.bravura, 0xE26B, EM);
    const QRectF l = left.boundingRect();
    const QRectF r = right.boundingRect();
    QPainterPath out = left;
    out.addPath(right.translated(l.right() - r.left() + 0.15 * SPACE, 0));
    return out;
}

QImage render(const QPainterPath &outline, qreal rectWidth, qreal rectHeight)
{
    const QRectF b = outline.boundingRect();
    const qreal scale = OVERSAMPLE * std::max(rectWidth / b.width(), rectHeight / b.height());
    const int margin = 4;
    QImage img = transparentImage(int(std::ceil(b.width() * scale)) + 2 * margin,
                                  int(std::ceil(b.height() * scale)) + 2 * margin);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QTransform t;
    t.translate(margin, margin);
    t.scale(scale, scale);
    t.translate(-b.left(), -b.top());
    p.drawPath(t.map(outline));
    p.end();
    return cropToContent(img);
}

} // namespace

void paintScoreImages(const PainterFonts &fonts, const QString &assetsDir)
{
    using F = const PainterFonts &;
    const std::vector<ScoreImage> images = {
        // Two staves with a wide gap for lyrics: 2 x 44 + 150 + 30 px.
        {"grandstaff", 10, 200, [](F f) { return single(f, 0xE000); }},      // brace
        {"combinedstaff", 10, 375, systemBracket},
        {"trebleclef", 30, 87, [](F f) { return single(f, 0xE050); }},      // gClef
        {"baseclef", 30, 37, [](F f) { return single(f, 0xE062); }},        // fClef
        {"flat", 9, 28, [](F f) { return single(f, 0xE260); }},
        {"sharp", 11, 27, [](F f) { return single(f, 0xE262); }},
        {"flat2", 9, 28, [](F f) { return single(f, 0xE264); }},            // double flat
        {"sharp2", 11, 27, [](F f) { return single(f, 0xE263); }},          // double sharp
        {"natural", 7, 25, [](F f) { return single(f, 0xE261); }},
        {"rest1", 15, 5, [](F f) { return single(f, 0xE4E3); }},
        {"rest2", 15, 6, [](F f) { return single(f, 0xE4E4); }},
        {"rest4", 10, 28, [](F f) { return single(f, 0xE4E5); }},
        {"rest8", 12, 20, [](F f) { return single(f, 0xE4E6); }},
        {"rest16", 9, 28, [](F f) { return single(f, 0xE4E7); }},
        {"rest32", 9, 28, [](F f) { return single(f, 0xE4E8); }},
        {"rest64", 9, 28, [](F f) { return single(f, 0xE4E9); }},
        {"dot", 4.5, 4.5, [](F f) { return single(f, 0xE1E7); }},          // augmentationDot
        {"repeat", 4.5, 18, [](F f) { return single(f, 0xE043); }},        // repeatDots
        {"unknown", 9, 28, unknownSign},
    };
    for (const auto &img : images) {
        const QImage out = render(img.outline(fonts), img.rectWidth, img.rectHeight);
        const QString path = assetsDir + "/images/score/" + img.name + ".png";
        saveImage(out, path);
        qInfo().noquote() << "wrote" << path << out.width() << "x" << out.height();
    }
}
