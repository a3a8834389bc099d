#pragma once
// Shared helpers of the asset painter: fonts, glyph outlines, tiles, saving.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <stdexcept>

struct PainterFonts {
    QRawFont bravura;       // music glyphs (SMuFL code points)
    QRawFont material;      // Material Icons, the same font the program's buttons use
    QString sansFamily;     // plain letters and digits on pictures
};

// Loads the fonts from the assets folder; throws std::runtime_error when one is missing.
PainterFonts loadFonts(const QString &assetsDir);

// Outline of one glyph at the given em size, baseline at y 0.
QPainterPath glyphPath(const QRawFont &font, char32_t codePoint, qreal pixelSize);

// Returns the path scaled uniformly and centred into target.
QPainterPath fitPath(const QPainterPath &path, const QRectF &target);

// Cuts the image down to the bounding box of its non-transparent pixels.
QImage cropToContent(const QImage &image);

// A transparent ARGB image of the given size.
QImage transparentImage(int width, int height);

// Writes the image; throws std::runtime_error on failure.
void saveImage(const QImage &image, const QString &path, int quality = -1);

// A rounded square with a vertical gradient, a soft shadow and a thin light rim:
// the common frame of every tile picture.
void paintTile(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom);

// Fills the glyph of a font, fitted and centred into target.
void paintGlyph(QPainter &p, const QRawFont &font, char32_t codePoint, const QRectF &target,
                const QColor &color);

// Text in the sans family, bold, centred in target.
void paintLabel(QPainter &p, const PainterFonts &fonts, const QString &text, const QRectF &target,
                const QColor &color, qreal pixelSize);

void paintScoreImages(const PainterFonts &fonts, const QString &assetsDir);
void paintIcons(const PainterFonts &fonts, const QString &assetsDir);
void paintPictures(const PainterFonts &fonts, const QString &assetsDir);
// The program's icon in the hicolor sizes: outDir/hicolor/NxN/apps/iconName.png.
void paintAppIcon(const PainterFonts &fonts, const QString &outDir, const QString &iconName);

// A singer from the front, head and shoulders, holding a choir folder; long
// hair for the upper voices. Centred on cx, from top down over the height.
void paintSinger(QPainter &p, qreal cx, qreal top, qreal height, bool longHair, const QColor &fill,
                 const QColor &folder, const QColor &outline = Qt::transparent);

// Writes a contact sheet of the painted pictures to out (for review only).
void paintPreview(const QString &assetsDir, const QString &out);
