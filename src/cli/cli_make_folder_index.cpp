// --make-folder-index DIR: makes a folder of scores ready for any static web
// host, so a choir can publish its scores where the music store finds them.
//
// The store reads a web folder through its info.json ("folders" and
// "contentnames"), shows each sub-folder by its img.png, and lists scores
// from the links of a folder's page. Many simple hosts give no directory
// pages, so every folder gets an index.html of plain links. The keeper's own
// work is never overwritten: display names already in info.json stay, an
// img.png that is there stays, an index.html this command did not make stays,
// and a file is only written when its bytes would change, so a second run
// touches nothing.
#include "cli/command_line.h"

#include "core/files/folder_boundary.h"
#include "core/files/folder_info.h"
#include "core/render/material_icons.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

namespace {

const QString pictureFileName = QStringLiteral("img.png");
const QString pageFileName = QStringLiteral("index.html");
// Marks the pages this command made; a page without it is the keeper's own.
const QString generatorMark = QStringLiteral("choir-trainer --make-folder-index");
// The music store shows folder pictures 50 pixels wide and high.
constexpr int pictureSize = 50;

void say(FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

// One run's counts and problems; any problem makes the exit code 1.
struct Run {
    QDir base;
    int written = 0;
    int problems = 0;

    QString shown(const QString &path) const
    {
        const QString rel = base.relativeFilePath(path);
        return rel.isEmpty() ? QStringLiteral(".") : rel;
    }
    void problem(const QString &text)
    {
        ++problems;
        say(stderr, QStringLiteral("choir-trainer: ") + text);
    }
    void note(const QString &text) { say(stderr, QStringLiteral("choir-trainer: ") + text); }
};

// Folders whose names begin with a dot (.git, drafts kept private) are not published.
bool isHidden(const QString &name) { return name.startsWith(QLatin1Char('.')); }

// The order of every list this command writes: by name regardless of case,
// then exactly, so the output does not depend on the machine's locale.
bool nameLess(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// A folder the pages link to and the store may show: a real directory (a
// link to a folder elsewhere is not followed, so nothing is ever written
// outside the tree), not hidden.
bool isPublishedFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink() && !isHidden(info.fileName());
}

struct Entries {
    QStringList folders;
    QStringList files;
};

Entries listEntries(const QString &dir, Run &run)
{
    Entries out;
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        const QString name = info.fileName();
        if (isHidden(name)) {
            continue;
        }
        if (info.isDir()) {
            if (info.isSymLink()) {
                run.note(QStringLiteral("%1 is a link to a folder; it is left out").arg(run.shown(info.filePath())));
            } else {
                out.folders << name;
            }
        } else if (info.isFile() && name != pageFileName) {
            // A link to a file outside the published folder would publish that file.
            if (info.isSymLink() && !reallyInside(run.base.absolutePath(), info.filePath())) {
                run.note(QStringLiteral("%1 is a link to a file outside the folder; it is left out")
                             .arg(run.shown(info.filePath())));
                continue;
            }
            out.files << name;
        }
    }
    std::sort(out.folders.begin(), out.folders.end(), nameLess);
    std::sort(out.files.begin(), out.files.end(), nameLess);
    return out;
}

// Writes the bytes only when the file does not already hold exactly them;
// the write replaces the file in one step, so an interrupted run never
// leaves half a file. False (with the reason) when the write failed.
bool writeIfChanged(const QString &path, const QByteArray &bytes, Run &run)
{
    QFile existing(path);
    if (existing.exists() && existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
        return true;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        run.problem(QStringLiteral("cannot write %1: %2").arg(run.shown(path), out.errorString()));
        return false;
    }
    ++run.written;
    say(stdout, QStringLiteral("wrote %1").arg(run.shown(path)));
    return true;
}

// ---- info.json --------------------------------------------------------------

// Reads the keeper's info.json into info (left empty when there is none).
// False (with the reason) when it is there but unusable: then nothing is
// written, as rewriting it would lose their work.
bool readFolderInfo(const QString &path, std::optional<FolderInfo> &info, QString &error)
{
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    info = parseFolderInfo(file.readAll(), error);
    return info.has_value();
}

// The keeper's entries that still name a published sub-folder, in their
// order with their names, then every other sub-folder by name with a name
// made from it. A folder without a name in the list gets one made too.
void mergeFolders(const FolderInfo &info, const QStringList &onDisk, const QString &baseDir, Run &run,
                  QStringList &folders, QStringList &names)
{
    std::set<QString> taken;
    for (qsizetype i = 0; i < info.folders.size(); ++i) {
        const QString &folder = info.folders.at(i);
        const QString where = QStringLiteral("%1: folder \"%2\"").arg(folderInfoFileName, folder);
        if (folder.isEmpty() || folder.contains(QLatin1Char('/')) || folder.contains(QLatin1Char('\\'))
            || folder == QLatin1String(".") || folder == QLatin1String("..")) {
            run.note(where + QStringLiteral(" is not the name of a sub-folder; it is taken out"));
            continue;
        }
        if (taken.count(folder)) {
            run.note(where + QStringLiteral(" is listed twice; the second is taken out"));
            continue;
        }
        if (!isPublishedFolder(QFileInfo(baseDir + QLatin1Char('/') + folder))) {
            run.note(where + QStringLiteral(" is not a published sub-folder here; it is taken out"));
            continue;
        }
        taken.insert(folder);
        folders << folder;
        names << (i < info.names.size() ? info.names.at(i) : folderDisplayName(folder));
    }
    for (const QString &folder : onDisk) {
        if (!taken.count(folder)) {
            folders << folder;
            names << folderDisplayName(folder);
        }
    }
    for (const QString &folder : folders) {
        if (folderNameBreaksAddress(folder)) {
            run.note(QStringLiteral("the name of folder \"%1\" holds # ? or %, which web addresses read "
                                    "differently; the music store may not find it (rename it)")
                         .arg(folder));
        }
    }
}

// Writes info.json when its lists change, and gives the sub-folders with
// their display names as the store will show them.
void writeFolderInfo(const QString &baseDir, const std::optional<FolderInfo> &existing, const QStringList &onDisk,
                     Run &run, QStringList &folders, QStringList &names)
{
    const FolderInfo info = existing.value_or(FolderInfo{});
    mergeFolders(info, onDisk, baseDir, run, folders, names);
    if (existing && folders == info.folders && names == info.names) {
        return; // the keeper's file says it all already, in their own layout
    }
    const QByteArray text = folderInfoText(info, folders, names);
    if (text.isEmpty()) {
        run.problem(QStringLiteral("cannot write %1: it holds text that is not UTF-8").arg(folderInfoFileName));
        return;
    }
    writeIfChanged(baseDir + QLatin1Char('/') + folderInfoFileName, text, run);
}

// ---- pictures ---------------------------------------------------------------

// Colour pairs of the folder tiles; the folder's name picks one, so
// neighbouring folders are told apart at a glance and a name keeps its colour.
struct TileColors {
    const char *top;
    const char *bottom;
};
constexpr TileColors tileColors[] = {
    {"#64B5F6", "#1565C0"}, {"#4DB6AC", "#00695C"}, {"#81C784", "#2E7D32"}, {"#FFB74D", "#E65100"},
    {"#F06292", "#AD1457"}, {"#BA68C8", "#6A1B9A"}, {"#7986CB", "#283593"}, {"#A1887F", "#4E342E"},
};

// FNV-1a over the UTF-8 name: the same on every machine and every run (qHash is seeded per process).
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const char c : text.toUtf8()) {
        h = (h ^ quint8(c)) * 16777619u;
    }
    return h;
}

// Largest font (8 px or more whole words, else 6 px or more broken anywhere)
// that fits the text into the box.
QFont fittingFont(const QString &text, const QRectF &box, int &flags)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    const auto fits = [&](int px, int wrap) {
        font.setPixelSize(px);
        const QRectF need =
            QFontMetricsF(font).boundingRect(box, Qt::AlignCenter | wrap, text);
        return need.width() <= box.width() + 0.01 && need.height() <= box.height() + 0.01;
    };
    for (int px = 13; px >= 8; --px) {
        if (fits(px, Qt::TextWordWrap)) {
            flags = Qt::AlignCenter | Qt::TextWordWrap;
            return font;
        }
    }
    flags = Qt::AlignCenter | Qt::TextWrapAnywhere;
    for (int px = 10; px > 6; --px) {
        if (fits(px, Qt::TextWrapAnywhere)) {
            return font;
        }
    }
    font.setPixelSize(6);
    return font;
}

// A rounded tile in the folder's colour with a faint folder and its name.
QImage folderPicture(const QString &name)
{
    QImage image(pictureSize, pictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const TileColors &colors = tileColors[stableHash(name) % std::size(tileColors)];
    const QRectF tile(1, 1, pictureSize - 2, pictureSize - 2);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, QColor(colors.top));
    gradient.setColorAt(1, QColor(colors.bottom));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, 9, 9);

    if (registerBundledFonts()) {
        QFont glyphFont(materialIconsFamily);
        glyphFont.setPixelSize(40);
        p.setFont(glyphFont);
        p.setPen(QColor(255, 255, 255, 60));
        p.drawText(tile, Qt::AlignCenter, QString(QChar(MaterialIcons::folder)));
    }

    const QRectF box = tile.adjusted(3, 3, -3, -3);
    int flags = 0;
    p.setFont(fittingFont(name, box, flags));
    p.setPen(Qt::white);
    p.setClipRect(box);
    p.drawText(box, flags, name);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void writePictureIfMissing(const QString &dir, const QString &label, Run &run)
{
    const QString path = dir + QLatin1Char('/') + pictureFileName;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile()) {
            run.note(QStringLiteral("%1 is not a picture file; left as it is").arg(run.shown(path)));
        }
        return;
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!folderPicture(label).save(&buffer, "PNG")) {
            run.problem(QStringLiteral("cannot draw %1").arg(run.shown(path)));
            return;
        }
    }
    writeIfChanged(path, bytes, run);
}

// ---- index pages ------------------------------------------------------------

QString link(const QString &name, bool folder)
{
    const QString href = QString::fromLatin1(QUrl::toPercentEncoding(name)) + (folder ? QStringLiteral("/") : QString());
    const QString text = name.toHtmlEscaped() + (folder ? QStringLiteral("/") : QString());
    return QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(href, text);
}

QByteArray indexPage(const QString &title, const Entries &entries)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<meta name=\"generator\" content=\"%1\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                  "<title>%2</title>\n</head>\n<body>\n<h1>%2</h1>\n<ul>\n")
                       .arg(generatorMark, title.toHtmlEscaped());
    for (const QString &folder : entries.folders) {
        html += link(folder, true);
    }
    for (const QString &file : entries.files) {
        html += link(file, false);
    }
    html += QStringLiteral("</ul>\n</body>\n</html>\n");
    return html.toUtf8();
}

// Writes index.html in dir and every published folder below it.
void writePages(const QString &dir, const QString &title, Run &run)
{
    const Entries entries = listEntries(dir, run);
    const QString path = dir + QLatin1Char('/') + pageFileName;
    const QFileInfo info(path);
    bool ours = !info.exists() && !info.isSymLink();
    if (!ours) {
        QFile existing(path);
        ours = info.isFile() && !info.isSymLink() && existing.open(QIODevice::ReadOnly)
               && QString::fromUtf8(existing.read(4096)).contains(generatorMark);
    }
    if (ours) {
        writeIfChanged(path, indexPage(title, entries), run);
    } else {
        run.note(QStringLiteral("%1 was not made by this command; left as it is").arg(run.shown(path)));
    }
    for (const QString &folder : entries.folders) {
        writePages(dir + QLatin1Char('/') + folder, title + folder + QLatin1Char('/'), run);
    }
}

} // namespace

int runMakeFolderIndex(const QStringList &args)
{
    if (args.size() != 1 || args.first().isEmpty()) {
        say(stderr, QStringLiteral("choir-trainer: usage: --make-folder-index ")
                        + QLatin1String(findCommand("--make-folder-index")->usage));
        return 2;
    }
    const QFileInfo dirInfo(args.first());
    if (!dirInfo.isDir()) {
        say(stderr, QStringLiteral("choir-trainer: %1 is not a folder").arg(args.first()));
        return 1;
    }
    const QString baseDir = dirInfo.canonicalFilePath();
    Run run{QDir(baseDir)};

    std::optional<FolderInfo> info;
    QString error;
    if (!readFolderInfo(baseDir + QLatin1Char('/') + folderInfoFileName, info, error)) {
        say(stderr, QStringLiteral("choir-trainer: %1 cannot be used (%2); mend or remove it, nothing was written")
                        .arg(QDir(baseDir).filePath(folderInfoFileName), error));
        return 1;
    }

    const Entries top = listEntries(baseDir, run);
    QStringList folders, names;
    writeFolderInfo(baseDir, info, top.folders, run, folders, names);

    // The store shows the base folder's picture for the source itself, and
    // each sub-folder's picture with its display name; the pages come last
    // so they link to the pictures made here.
    writePictureIfMissing(baseDir, folderDisplayName(QDir(baseDir).dirName()), run);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        writePictureIfMissing(baseDir + QLatin1Char('/') + folders.at(i), names.at(i), run);
    }
    writePages(baseDir, QDir(baseDir).dirName() + QLatin1Char('/'), run);

    say(stdout, run.written ? QStringLiteral("%1 file(s) written in %2").arg(run.written).arg(baseDir)
                            : QStringLiteral("nothing to change in %1").arg(baseDir));
    return run.problems ? 1 : 0;
}
