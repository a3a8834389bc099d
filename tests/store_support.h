#pragma once
// What the tests of the program folder, the music sources and the music store
// share: files made and read in one call, a snapshot of a whole folder tree
// (to show that nothing else was written), and a user who answers the
// create-folder questions from a script (the seam the pages fill with dialogs).
#include "core/files/file_saving.h"
#include "core/files/future_wait.h"
#include "core/settings/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

namespace storesupport {

// The result of a future, waited for on the event loop (a failed expectation when it takes over 20 s).
template <typename T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitOnEventLoop(future, 20000)) << "future did not finish";
    return future.result();
}

// The labels and the paths of a list of scores, in order.
inline QStringList labels(const QList<ListItem> &items)
{
    QStringList out;
    for (const ListItem &item : items) {
        out << item.label;
    }
    return out;
}

inline QStringList paths(const QList<ListItem> &items)
{
    QStringList out;
    for (const ListItem &item : items) {
        out << item.filePath;
    }
    return out;
}

// All bytes of a file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file, making its folders; false when it cannot be written.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A hash of a file's content ("none" when it cannot be read).
inline QByteArray hashOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                       : QByteArray("none");
}

// Every file and folder under root (hidden ones too) with a hash of its
// content: two equal snapshots mean nothing was written, renamed or removed.
inline QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree[QDir(root).relativeFilePath(path)] = QFileInfo(path).isDir() ? QByteArray("dir") : hashOf(path);
    }
    return tree;
}

// Answers questions from a list (no once it runs out) and keeps what it was
// asked and told, as "title | text".
struct ScriptedUser {
    QList<bool> answers;
    QStringList asked;
    QStringList told;

    PageContext context()
    {
        PageContext c;
        c.confirm = [this](const QString &title, const QString &question) {
            asked << title + " | " + question;
            return QtFuture::makeReadyFuture(answers.isEmpty() ? false : answers.takeFirst());
        };
        c.alert = [this](const QString &title, const QString &message) { told << title + " | " + message; };
        return c;
    }
};

} // namespace storesupport
