#pragma once
// Small square pictures of an asset, a web address or a local file.
#include <QString>

#include <QFuture>

class QLabel;
class QWidget;

// The fallback picture of fetchImage.
inline const QString fallbackPicture = QStringLiteral("assets/images/pict/folder.png");

// A 50x50 picture of an asset ("assets/..."), a web address ("http...") or a
// local file, scaled to cover the square; the fallback picture when it cannot
// be had. Web pictures fill in when they arrive.
QLabel *fetchImage(const QString &path, QWidget *parent = nullptr);

// Puts the picture of path into label as fetchImage does; finishes when it is
// shown (at once for assets and files, when the answer came for the web). Never fails.
QFuture<void> loadImageInto(QLabel *label, const QString &path);
