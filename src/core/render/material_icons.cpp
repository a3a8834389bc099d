#include "core/render/material_icons.h"

#include "core/base/logging.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>

namespace {

// Font database ids of fonts already added, so a second call does not add
// the same family twice (the database would keep both copies).
int _bravuraId = -1;
int _materialId = -1;

bool _addFont(const QString &path, const QString &family, int &id)
{
    if (id >= 0)
        return true;
    const int added = QFontDatabase::addApplicationFont(path);
    if (added < 0) {
        logLine(QStringLiteral("registerBundledFonts : cannot add font %1").arg(path));
        return false;
    }
    if (!QFontDatabase::applicationFontFamilies(added).contains(family)) {
        logLine(QStringLiteral("registerBundledFonts : %1 does not hold the family %2").arg(path, family));
        QFontDatabase::removeApplicationFont(added);
        return false;
    }
    id = added;
    return true;
}

QPixmap _paintGlyph(char16_t codePoint, const QColor &color, int size, qreal ratio)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (!_addFont(materialIconsFontPath, materialIconsFamily, _materialId))
        return pixmap;

    QFont font(materialIconsFamily);
    // The icons fill their em square, so one em is the wanted size.
    font.setPixelSize(size);
    font.setStyleStrategy(QFont::PreferAntialias);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString(QChar(codePoint)));
    return pixmap;
}

} // namespace

bool registerBundledFonts()
{
    const bool bravura = _addFont(bravuraFontPath, bravuraFamily, _bravuraId);
    const bool material = _addFont(materialIconsFontPath, materialIconsFamily, _materialId);
    return bravura && material;
}

QPixmap materialPixmap(char16_t codePoint, const QColor &color, int size)
{
    if (size <= 0)
        return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("material:%1:%2:%3:%4")
                            .arg(int(codePoint), 0, 16)
                            .arg(color.rgba(), 0, 16)
                            .arg(size)
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = _paintGlyph(codePoint, color, size, ratio);
    // A blank pixmap from a failed font load is not cached, so a later call
    // can still succeed.
    if (_materialId >= 0)
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon materialIcon(char16_t codePoint, const QColor &color, int size)
{
    QIcon icon;
    icon.addPixmap(materialPixmap(codePoint, color, size), QIcon::Normal);
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * 0.38);
    icon.addPixmap(materialPixmap(codePoint, disabled, size), QIcon::Disabled);
    return icon;
}
