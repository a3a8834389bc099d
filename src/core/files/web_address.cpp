/*
 * Gives a score location the form it is remembered in; only plain local paths and file URLs are
 * changed.
 */
#include "core/files/web_address.h"

#include <QFileInfo>
#include <QUrl>

QString normalisedScoreLocation(const QString &location)
{
    if (location.isEmpty() || isWebAddress(location) || location.startsWith(QLatin1Char(':'))) {
        return location;
    }
    // The scheme is matched in any case, so "FILE:" is taken as a file URL too.
    if (location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        return QUrl(location).toLocalFile();
    }
    // A relative path is resolved against the current working directory, so "a.xml" run from
    // /home/x becomes /home/x/a.xml.
    return QFileInfo(location).absoluteFilePath();
}
