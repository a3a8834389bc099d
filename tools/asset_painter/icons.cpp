// Small pictures: the sound toggles of the score, the language flags, the
// preset pictures of the settings page and the source pictures of the music
// store. All tiles share one frame (paintTile) and white Material glyphs, so
// they sit together with the program's Material buttons.
#include "painting.h"

#include <QDebug>
#include <QtMath>

namespace {

// Material Icons code points used on the pictures.
constexpr char32_t kVolumeUp = 0xe050, kVolumeOff = 0xe04f, kFolder = 0xe2c7,
                   kComputer = 0xe30a, kLanguage = 0xe894, kSearch = 0xe8b6,
                   kMusicNote = 0xe405;
// Bravura's own musical symbols: two beamed eighth notes, and an eighth note.
constexpr char32_t kBeamedEighths = 0x266B, kEighthUp = 0x266A;

struct Colors {
    QColor top, bottom;
};

void save(const QImage &img, const QString &path)
{
    saveImage(img, path);
    qInfo().noquote() << "wrote" << path << img.width() << "x" << img.height();
}

// A white disc in the lower right corner with a coloured glyph or digit: the
// common way these pictures add a second meaning to their main glyph.
QRectF badgeRect(const QRectF &tile, qreal share = 0.42)
{
    const qreal d = tile.width() * share;
    return QRectF(tile.right() - d * 0.92, tile.bottom() - d * 0.92, d, d);
}

void paintBadgeDisc(QPainter &p, const QRectF &r, const QColor &rim)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rim, r.width() * 0.07));
    p.setBrush(Qt::white);
    p.drawEllipse(r);
    p.restore();
}

// ---- sound toggles -------------------------------------------------------

void soundIcon(const PainterFonts &f, const QString &path, int subVoice, bool on)
{
    const int S = 128;
    QImage img = transparentImage(S, S);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(6, 5, S - 12, S - 12);
    const Colors c = on ? Colors{QColor("#43A047"), QColor("#1B5E20")}
                        : Colors{QColor("#ECEFF1"), QColor("#B0BEC5")};
    paintTile(p, tile, c.top, c.bottom);
    const QColor glyph = on ? Qt::white : QColor("#607D8B");
    paintGlyph(p, f.material, on ? kVolumeUp : kVolumeOff,
               QRectF(tile.left() + 8, tile.top() + 8, tile.width() * 0.66, tile.height() * 0.66), glyph);
    const QRectF badge = badgeRect(tile, 0.50);
    paintBadgeDisc(p, badge, on ? QColor("#1B5E20") : QColor("#90A4AE"));
    paintLabel(p, f, QString::number(subVoice), badge.adjusted(0, -1, 0, -1),
               on ? QColor("#1B5E20") : QColor("#546E7A"), badge.height() * 0.72);
    p.end();
    save(img, path);
}

void soundAllIcon(const PainterFonts &f, const QString &path)
{
    const int S = 128;
    QImage img = transparentImage(S, S);
    QPainter p(&img);
    const QRectF tile(6, 5, S - 12, S - 12);
    paintTile(p, tile, QColor("#42A5F5"), QColor("#0D47A1"));
    paintGlyph(p, f.material, kVolumeUp,
               QRectF(tile.left() + 16, tile.top() + 6, tile.width() - 32, tile.height() * 0.58), Qt::white);
    paintLabel(p, f, "123", QRectF(tile.left(), tile.top() + tile.height() * 0.58, tile.width(),
                                   tile.height() * 0.38), Qt::white, tile.height() * 0.33);
    p.end();
    save(img, path);
}

// ---- flags ---------------------------------------------------------------

using FlagPainter = void (*)(QPainter &, qreal w, qreal h);

void unionJack(QPainter &p, qreal w, qreal h)
{
    const QColor blue("#012169"), red("#C8102E");
    p.fillRect(QRectF(0, 0, w, h), blue);
    const qreal u = h / 30.0;                  // the flag's own unit: height is 30
    const QPointF centre(w / 2, h / 2);
    const QPointF corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // Each arm of the saltire runs from the centre into its corner, clipped to
    // its own quarter so the counterchanged red does not leak into the next.
    for (const QPointF &k : corners) {
        QLineF line(centre, k);
        const QPointF d = (k - centre) / line.length();
        const QPointF n(d.y(), -d.x());       // the side the red stripe keeps to
        const QPointF far = k + d * (10 * u);
        auto band = [&](qreal from, qreal to) {
            QPolygonF poly;
            poly << centre + n * from << far + n * from << far + n * to << centre + n * to;
            return poly;
        };
        p.save();
        p.setClipRect(QRectF(std::min(centre.x(), k.x()), std::min(centre.y(), k.y()),
                             std::abs(k.x() - centre.x()), std::abs(k.y() - centre.y())));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(band(-3 * u, 3 * u));
        p.setBrush(red);
        p.drawPolygon(band(0, 2 * u));
        p.restore();
    }
    p.fillRect(QRectF(0, h / 2 - 5 * u, w, 10 * u), Qt::white);
    p.fillRect(QRectF(w / 2 - 5 * u, 0, 10 * u, h), Qt::white);
    p.fillRect(QRectF(0, h / 2 - 3 * u, w, 6 * u), red);
    p.fillRect(QRectF(w / 2 - 3 * u, 0, 6 * u, h), red);
}

void tricolour(QPainter &p, qreal w, qreal h)
{
    p.fillRect(QRectF(0, 0, w / 3, h), QColor("#0055A4"));
    p.fillRect(QRectF(w / 3, 0, w / 3, h), Qt::white);
    p.fillRect(QRectF(2 * w / 3, 0, w - 2 * w / 3, h), QColor("#EF4135"));
}

void germany(QPainter &p, qreal w, qreal h)
{
    p.fillRect(QRectF(0, 0, w, h / 3), QColor("#000000"));
    p.fillRect(QRectF(0, h / 3, w, h / 3), QColor("#DD0000"));
    p.fillRect(QRectF(0, 2 * h / 3, w, h - 2 * h / 3), QColor("#FFCE00"));
}

// Nordic crosses are measured in units of the flag's height; the cross keeps
// its square proportions and the fly takes what is left of the width.
void nordicCross(QPainter &p, qreal w, qreal h, qreal units, qreal hoist,
                 const std::vector<std::pair<qreal, QColor>> &bands, const QColor &field)
{
    const qreal u = h / units;
    p.fillRect(QRectF(0, 0, w, h), field);
    qreal total = 0;
    for (const auto &b : bands)
        total += b.first;
    qreal offset = 0;
    for (const auto &b : bands) {
        const qreal inset = offset * u;
        const qreal width = (total - 2 * offset) * u;
        p.fillRect(QRectF(hoist * u + inset, 0, width, h), b.second);
        p.fillRect(QRectF(0, (units - total) / 2 * u + inset, w, width), b.second);
        offset += b.first;
    }
}

void norway(QPainter &p, qreal w, qreal h)
{
    // 6 red, 1 white, 2 blue, 1 white, 6 red across the height.
    nordicCross(p, w, h, 16, 6, {{1, Qt::white}, {2, QColor("#00205B")}}, QColor("#BA0C2F"));
}

void sweden(QPainter &p, qreal w, qreal h)
{
    // 4 blue, 2 yellow, 4 blue across the height; the hoist is 5.
    nordicCross(p, w, h, 10, 5, {{2, QColor("#FECC02")}}, QColor("#006AA7"));
}

void flag(const QString &path, FlagPainter paint)
{
    const int W = 240, H = 160;
    QImage img = transparentImage(W, H);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r(1, 1, W - 2, H - 2);
    shape.addRoundedRect(r, 10, 10);
    p.setClipPath(shape);
    p.translate(r.topLeft());
    paint(p, r.width(), r.height());
    p.translate(-r.topLeft());
    // The same light sheen as the tiles, and a thin edge so white parts
    // stay visible on a white page.
    QLinearGradient sheen(r.topLeft(), r.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 55));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(0, 0, 0, 25));
    p.fillRect(r, sheen);
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 60), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 10, 10);
    p.end();
    save(img, path);
}

// ---- preset pictures -----------------------------------------------------

void voicePicture(const PainterFonts &f, const QString &path, const Colors &c, const QString &letter,
                  bool longHair, qreal notesHigh)
{
    const int S = 256;
    QImage img = transparentImage(S, S);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(10, 8, S - 20, S - 20);
    paintTile(p, tile, c.top, c.bottom);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(tile, tile.width() * 0.18, tile.width() * 0.18);
    p.setClipPath(clip);
    const qreal h = tile.height() * 0.74;
    const qreal cx = tile.left() + tile.width() * 0.40;
    const qreal top = tile.bottom() - h;
    paintSinger(p, cx, top, h, longHair, QColor(255, 255, 255), c.bottom.darker(160));
    p.restore();
    // Notes rising from the singer: higher for the higher voices.
    const qreal noteSize = tile.width() * 0.30;
    paintGlyph(p, f.bravura, kBeamedEighths,
               QRectF(tile.right() - noteSize * 1.25, tile.top() + tile.height() * (0.42 - 0.30 * notesHigh),
                      noteSize, noteSize), QColor(255, 255, 255, 235));
    const QRectF badge = badgeRect(tile, 0.36);
    paintBadgeDisc(p, badge, c.bottom);
    paintLabel(p, f, letter, badge, c.bottom, badge.height() * 0.62);
    p.end();
    save(img, path);
}

void choirPicture(const PainterFonts &f, const QString &path)
{
    const int S = 256;
    QImage img = transparentImage(S, S);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(10, 8, S - 20, S - 20);
    const Colors c{QColor("#AB47BC"), QColor("#4A148C")};
    paintTile(p, tile, c.top, c.bottom);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(tile, tile.width() * 0.18, tile.width() * 0.18);
    p.setClipPath(clip);
    // Back row of three, front row of four, each singer in its voice's colour
    // edge on white, so the tile reads as soprano, alto, tenor and bass together.
    const QColor voices[4] = {QColor("#F8BBD0"), QColor("#FFE0B2"), QColor("#C8E6C9"), QColor("#C5CAE9")};
    const qreal backH = tile.height() * 0.46, frontH = tile.height() * 0.50;
    for (int i = 0; i < 3; ++i) {
        const qreal cx = tile.left() + tile.width() * (0.27 + 0.23 * i);
        const qreal top = tile.bottom() - frontH * 0.55 - backH;
        paintSinger(p, cx, top, backH, i != 1, voices[(i + 1) % 4], QColor("#311B92"), c.bottom);
    }
    for (int i = 0; i < 4; ++i) {
        const qreal cx = tile.left() + tile.width() * (0.16 + 0.227 * i);
        const qreal top = tile.bottom() - frontH * 0.92;
        paintSinger(p, cx, top, frontH, i < 2, i % 2 == 0 ? QColor(255, 255, 255) : voices[i],
                    QColor("#311B92"), c.bottom);
    }
    p.restore();
    const qreal noteSize = tile.width() * 0.22;
    paintGlyph(p, f.bravura, kEighthUp,
               QRectF(tile.left() + tile.width() * 0.08, tile.top() + tile.height() * 0.06, noteSize * 0.6, noteSize),
               QColor(255, 255, 255, 235));
    paintGlyph(p, f.bravura, kBeamedEighths,
               QRectF(tile.right() - noteSize * 1.3, tile.top() + tile.height() * 0.05, noteSize, noteSize),
               QColor(255, 255, 255, 235));
    p.end();
    save(img, path);
}

// ---- source pictures -----------------------------------------------------

enum class Overlay { none, noteOnGlyph, badgeNote, badgeSearch };

void sourcePicture(const PainterFonts &f, const QString &path, const Colors &c, char32_t glyph,
                   Overlay overlay, const QRectF &noteSpot = {})
{
    const int S = 256;
    QImage img = transparentImage(S, S);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(10, 8, S - 20, S - 20);
    paintTile(p, tile, c.top, c.bottom);
    const QRectF main = tile.adjusted(tile.width() * 0.14, tile.height() * 0.12, -tile.width() * 0.14,
                                      -tile.height() * 0.16);
    paintGlyph(p, f.material, glyph, main, Qt::white);
    if (overlay == Overlay::noteOnGlyph) {
        // noteSpot is given in shares of the main glyph's square.
        const QRectF spot(main.left() + noteSpot.left() * main.width(), main.top() + noteSpot.top() * main.height(),
                          noteSpot.width() * main.width(), noteSpot.height() * main.height());
        paintGlyph(p, f.material, kMusicNote, spot, c.bottom);
    } else if (overlay != Overlay::none) {
        const QRectF badge = badgeRect(tile, 0.40);
        paintBadgeDisc(p, badge, c.bottom);
        paintGlyph(p, f.material, overlay == Overlay::badgeSearch ? kSearch : kMusicNote,
                   badge.adjusted(badge.width() * 0.2, badge.height() * 0.2, -badge.width() * 0.2,
                                  -badge.height() * 0.2), c.bottom);
    }
    p.end();
    save(img, path);
}

} // namespace

void paintIcons(const PainterFonts &fonts, const QString &assetsDir)
{
    const QString icons = assetsDir + "/icons/";
    for (int k = 1; k <= 3; ++k) {
        soundIcon(fonts, icons + QString("sound%1.png").arg(k), k, true);
        soundIcon(fonts, icons + QString("nosound%1.png").arg(k), k, false);
    }
    soundAllIcon(fonts, icons + "sound123.png");

    flag(icons + "gb.png", unionJack);
    flag(icons + "fr.png", tricolour);
    flag(icons + "de.png", germany);
    flag(icons + "no.png", norway);
    flag(icons + "se.png", sweden);

    const QString pict = assetsDir + "/images/pict/";
    voicePicture(fonts, pict + "soprano.png", {QColor("#F06292"), QColor("#AD1457")}, "S", true, 1.0);
    voicePicture(fonts, pict + "alto.png", {QColor("#FFB74D"), QColor("#E65100")}, "A", true, 0.6);
    voicePicture(fonts, pict + "tenor.png", {QColor("#81C784"), QColor("#2E7D32")}, "T", false, 0.35);
    voicePicture(fonts, pict + "basso.png", {QColor("#7986CB"), QColor("#283593")}, "B", false, 0.0);
    choirPicture(fonts, pict + "choir.png");

    sourcePicture(fonts, pict + "localStorage.png", {QColor("#4DB6AC"), QColor("#00695C")}, kComputer,
                  Overlay::noteOnGlyph, QRectF(0.36, 0.22, 0.28, 0.34));
    sourcePicture(fonts, pict + "url.png", {QColor("#64B5F6"), QColor("#1565C0")}, kLanguage, Overlay::badgeNote);
    sourcePicture(fonts, pict + "foldersearch.png", {QColor("#FFB74D"), QColor("#EF6C00")}, kFolder,
                  Overlay::badgeSearch);
    sourcePicture(fonts, pict + "folder.png", {QColor("#B0BEC5"), QColor("#546E7A")}, kFolder,
                  Overlay::noteOnGlyph, QRectF(0.36, 0.38, 0.28, 0.38));
}
