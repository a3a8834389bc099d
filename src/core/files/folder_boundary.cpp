/*
 * Resolves where a write inside a folder really lands. It canonicalises the folder, then the
 * target: a link is followed to its end, an existing path is taken as it is, and for a path not
 * there yet the parent is canonicalised and the file name appended. The real path is then tested
 * against the folder's real path. Each refusal carries a text for the user, and callers write only
 * to the returned path.
 */
#include "core/files/folder_boundary.h"

#include "core/dictionary/dictionary.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool _within(const QString &realFolder, const QString &realPath)
{
    // The added slash keeps a sibling such as /docs/tarvel2 from passing as inside /docs/tarvel,
    // and the folder itself never counts as inside its own boundary.
    return !realFolder.isEmpty() && realPath.startsWith(realFolder + QLatin1Char('/'));
}

} // namespace

BoundedTarget boundedTarget(const QString &folder, const QString &path)
{
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty()) {
        return {{}, shownText(TextKey::folderDoesNotExist).arg(folder)};
    }
    const QFileInfo info(path);
    QString real;
    if (info.isSymLink()) {
        real = info.canonicalFilePath();
        if (real.isEmpty()) {
            // Following it would create a file wherever it points, unasked.
            return {{}, shownText(TextKey::linkToMissing).arg(path, info.symLinkTarget())};
        }
    } else if (info.exists()) {
        real = info.canonicalFilePath();
    } else {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (parent.isEmpty()) {
            return {{}, shownText(TextKey::folderDoesNotExist).arg(info.absolutePath())};
        }
        real = parent + QLatin1Char('/') + info.fileName();
    }
    if (!_within(realFolder, real)) {
        return {{}, shownText(TextKey::pathOutsideFolder).arg(path, folder, real)};
    }
    if (QFileInfo(real).isDir()) {
        return {{}, shownText(TextKey::pathIsFolder).arg(path)};
    }
    return {real, {}};
}

bool reallyInside(const QString &folder, const QString &path)
{
    return _within(QFileInfo(folder).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
}
