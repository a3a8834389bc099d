#pragma once
// A folder as a boundary: what is written, copied or deleted "inside" it must
// really lie inside it once symbolic links are followed. A link from the
// program's folder to a file elsewhere would otherwise let a save overwrite
// that file, and a dangling link would create one wherever it points.
#include <QString>

// Where a write to path really lands: path with every link resolved.
struct BoundedTarget {
    QString path;    // the real path to write; "" when refused
    QString refusal; // why the target is refused (Norwegian, for the user); "" when it is not
};

// The real path of path for a write inside folder. Refused: a link that points
// to nothing, a target (or a folder on the way) whose real path lies outside
// folder, a folder that does not exist, a target that is a folder. Never fails.
BoundedTarget boundedTarget(const QString &folder, const QString &path);

// Whether path (a file or folder that exists) really lies inside folder once
// links are followed; false for anything missing. Never fails.
bool reallyInside(const QString &folder, const QString &path);
