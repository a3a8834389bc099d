#include "core/files/file_saving.h"

#include "core/dictionary/dictionary.h"

#include "core/files/file_handling.h"
#include "core/base/logging.h"
#include "core/files/folder_boundary.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStandardPaths>

#include <pugixml.hpp>
#include <zip.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

const QString programFolderName = QStringLiteral("tarvel");

enum class ScoreForm { none, xml, mxl };

// The form a target name asks for: "mxl" at the end (any case) compresses,
// ".xml" writes plain text, anything else is no score name.
ScoreForm _targetForm(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String("mxl"))) {
        return ScoreForm::mxl;
    }
    if (lower.endsWith(QLatin1String(".xml"))) {
        return ScoreForm::xml;
    }
    return ScoreForm::none;
}

// The form of a file as the loader reads it (in any case of its ending).
ScoreForm _sourceForm(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String("mxl"))) {
        return ScoreForm::mxl;
    }
    if (lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".musicxml"))) {
        return ScoreForm::xml;
    }
    return ScoreForm::none;
}

QString _programFolder() { return QDir(getdefaultDirectory()).filePath(programFolderName); }

// How a folder is named to the user: "tarvel/<path inside>" for a folder of
// the program's folder, else the path itself.
QString _shownFolder(const QString &dir)
{
    const QString relative = QDir(_programFolder()).relativeFilePath(dir);
    if (relative == QLatin1String(".")) {
        return folderLabel;
    }
    if (!relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative)) {
        return folderLabel + "/" + relative;
    }
    return QDir::cleanPath(dir);
}

// Writes bytes to target through a temporary file in the same folder that is
// renamed into place only when everything was written: a failure at any point
// leaves the old file as it was. "" when written, else the error's text.
QString _writeWhole(const QString &target, const QByteArray &bytes, ExistingFile existing)
{
    if (existing == ExistingFile::keep && QFileInfo::exists(target)) {
        return shownText(TextKey::fileAlreadyExists).arg(target);
    }
    QSaveFile file(target);
    // No silent fallback to writing the target itself when no temporary file can be made.
    file.setDirectWriteFallback(false);
    const QString folder = QFileInfo(target).absolutePath();
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 (%2)").arg(writeProblemInWords(folder, bytes.size(), file.errorString()), target);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("%1 (%2)").arg(writeProblemInWords(folder, bytes.size(), error), target);
    }
    if (!file.commit()) {
        return QStringLiteral("%1 (%2)").arg(writeProblemInWords(folder, bytes.size(), file.errorString()), target);
    }
    return {};
}

struct StoreOutcome {
    bool written = false;
    QString message;
};

StoreOutcome _store(const QString &target, const QString &text, ExistingFile existing)
{
    try {
        QByteArray bytes;
        switch (_targetForm(target)) {
        case ScoreForm::mxl:
            bytes = mxlBytes(text);
            break;
        case ScoreForm::xml:
            bytes = scoreUtf8Bytes(text);
            break;
        case ScoreForm::none: {
            const QString message = shownText(TextKey::notMusicXmlName).arg(target);
            logLine(message);
            return {false, message};
        }
        }
        const QString error = _writeWhole(target, bytes, existing);
        if (!error.isEmpty()) {
            return {false, error};
        }
        return {true, shownText(TextKey::storedAs).arg(target)};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

QString _savingFailed(const QString &error)
{
    logLine("Error: " + error);
    return shownText(TextKey::savingFailed).arg(error);
}

QString _saved(const QString &target) { return shownText(TextKey::fileSaved).arg(target); }

// The target inside the program's folder, or the reason the names are refused.
struct Target {
    QString path;
    QString refusal;
};

Target _checkedTarget(const QString &subFolder, const QString &fileName)
{
    const QString folderReason = unsafeNameReason(subFolder);
    if (!folderReason.isEmpty()) {
        return {{}, shownText(TextKey::folderNameUnusable).arg(subFolder, folderReason)};
    }
    const QString fileReason = unsafeNameReason(fileName);
    if (!fileReason.isEmpty()) {
        return {{}, shownText(TextKey::fileNameUnusable).arg(fileName, fileReason)};
    }
    return {concatFilePath(subFolder, scoreFileName(fileName)), {}};
}

// Stores text at an already checked target: whether it was written, with the texts saveFile gives.
StoreOutcome _storeOutcomeForCaller(const QString &target, const QString &text, ExistingFile existing)
{
    if (_targetForm(target) == ScoreForm::none) {
        const QString message = shownText(TextKey::notMusicXmlName).arg(target);
        logLine(message);
        return {false, message};
    }
    // Written where the target really is, and only inside the program's folder.
    const BoundedTarget real = boundedTarget(_programFolder(), target);
    if (!real.refusal.isEmpty()) {
        return {false, _savingFailed(real.refusal)};
    }
    const StoreOutcome outcome = _store(real.path, text, existing);
    return {outcome.written, outcome.written ? _saved(target) : _savingFailed(outcome.message)};
}

QString _storeForCaller(const QString &target, const QString &text, ExistingFile existing)
{
    return _storeOutcomeForCaller(target, text, existing).message;
}

QFuture<QString> _ready(const QString &text) { return QtFuture::makeReadyFuture(text); }

// Why text cannot be read as a score (the reader's own words); "" when it reads.
QString _unreadableScore(const QString &text)
{
    try {
        (void)scoreFromText(text);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// One question for all the default folders of dir (a first visit should not ask
// four times over); makes them when the user agrees. Finishes when answered.
QFuture<void> _askForDefaultFolders(const PageContext &context, const QString &dir, const QStringList &paths)
{
    if (paths.isEmpty() || !context.confirm) {
        return QtFuture::makeReadyFuture();
    }
    QStringList names;
    for (const QString &path : paths) {
        names << QFileInfo(path).fileName();
    }
    QString listed = names.value(0);
    for (int i = 1; i < names.size(); ++i) {
        listed = shownText(TextKey::listOfTwo).arg(listed, names.at(i));
    }
    const QString question = shownText(TextKey::makeDefaultFoldersQuestion).arg(_shownFolder(dir), listed);
    return context.confirm(shownText(TextKey::makeFolderTitle), question)
        .then([paths](bool yes) {
            if (!yes) {
                return;
            }
            for (const QString &path : paths) {
                if (!QDir().mkpath(path)) {
                    logLine("createIfMissingDirectory: could not create " + path);
                }
            }
        })
        .onCanceled([] {})
        .onFailed([dir] { logLine("createIfMissingDirectory: no answer for " + dir); });
}

QStringList _subFolders(const QString &dir)
{
    QStringList names;
    for (const QFileInfo &entry :
         QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        // A linked folder that leads out of the folder is no place to save into.
        if (reallyInside(dir, entry.absoluteFilePath())) {
            names << entry.fileName();
        }
    }
    return names;
}

struct ZipSource {
    zip_source_t *source = nullptr;
    ~ZipSource()
    {
        if (source) {
            zip_source_free(source);
        }
    }
};

[[noreturn]] void _zipFailed(const char *what, zip_error_t *error)
{
    const std::string text = std::string(what) + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error(text);
}

} // namespace

// ---------------------------------------------------------------------------

SystemInfo systemInfo()
{
    SystemInfo info;
    info.documentsPath = getdefaultDirectory();
    info.tarvelfolderPath = info.documentsPath + "/" + programFolderName + "/";
    return info;
}

QStringList defaultSubFolders()
{
    // Named in the language shown when they are made; once made, a folder keeps its name.
    return {shownText(TextKey::defaultFolderFavourites), shownText(TextKey::defaultFolderConcert),
            shownText(TextKey::defaultFolderWarmUp), shownText(TextKey::defaultFolderRepertoire)};
}

QString getdefaultDirectory()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty()) {
        path = QDir::homePath() + QStringLiteral("/Documents");
    }
    return QDir::cleanPath(path);
}

QString concatDirectory(const QString &subFolder)
{
    if (QDir::isAbsolutePath(subFolder)) {
        return QDir::cleanPath(subFolder);
    }
    return QDir::cleanPath(_programFolder() + "/" + subFolder);
}

QString concatFilePath(const QString &subFolder, const QString &fileName)
{
    return concatDirectory(subFolder) + "/" + fileName;
}

QString unsafeNameReason(const QString &name)
{
    if (name.trimmed().isEmpty()) {
        return shownText(TextKey::nameEmpty);
    }
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return shownText(TextKey::nameWithSeparator);
    }
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        return shownText(TextKey::nameDots);
    }
    if (name.startsWith(QLatin1Char('.'))) {
        return shownText(TextKey::nameLeadingDot);
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return shownText(TextKey::nameControlCharacter);
        }
    }
    return {};
}

QString writeProblemInWords(const QString &folder, qint64 bytesNeeded, const QString &systemText)
{
    // The system's own text for a full disk is often only "Unknown error" by the time it reaches us.
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < bytesNeeded + 4096) {
        return shownText(TextKey::diskFull).arg(storage.bytesAvailable()).arg(bytesNeeded);
    }
    const QFileInfo dir(folder);
    if (dir.isDir() && !dir.isWritable()) {
        return shownText(TextKey::folderNotWritable).arg(folder);
    }
    if (storage.isValid() && storage.isReadOnly()) {
        return shownText(TextKey::diskReadOnly).arg(folder);
    }
    return systemText;
}

QString scoreFileName(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String("mxl"))) {
        return name.chopped(3) + QStringLiteral("mxl");
    }
    if (lower.endsWith(QLatin1String(".xml"))) {
        return name.chopped(4) + QStringLiteral(".xml");
    }
    return name;
}

QByteArray scoreUtf8Bytes(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // The declaration, when there is one, opens the text (after a byte-order mark).
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.mid(start, 5) != "<?xml") {
        return bytes;
    }
    const qsizetype end = bytes.indexOf("?>", start);
    if (end < 0) {
        return bytes;
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    qsizetype at = QByteArrayView(bytes).first(end).indexOf("encoding", start);
    if (at < 0 || !isBlank(bytes.at(at - 1))) {
        return bytes;
    }
    at += 8;
    while (at < end && isBlank(bytes.at(at))) {
        ++at;
    }
    if (at >= end || bytes.at(at) != '=') {
        return bytes;
    }
    ++at;
    while (at < end && isBlank(bytes.at(at))) {
        ++at;
    }
    if (at >= end || (bytes.at(at) != '"' && bytes.at(at) != '\'')) {
        return bytes;
    }
    const qsizetype valueStart = at + 1;
    const qsizetype valueEnd = bytes.indexOf(bytes.at(at), valueStart);
    if (valueEnd < 0 || valueEnd > end) {
        return bytes;
    }
    const QByteArray named = bytes.mid(valueStart, valueEnd - valueStart).toLower();
    if (named != "utf-8" && named != "utf8") {
        // The bytes are UTF-8 whatever the text was read from: a file that says otherwise
        // is refused, or misread, by every other program.
        bytes.replace(valueStart, valueEnd - valueStart, "UTF-8");
    }
    return bytes;
}

QByteArray mxlBytes(const QString &text)
{
    const QByteArray utf8 = scoreUtf8Bytes(text);
    zip_error_t error;
    zip_error_init(&error);
    ZipSource buffer;
    buffer.source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer.source) {
        _zipFailed("zip_source_buffer_create", &error);
    }
    // The archive is written into the buffer source, which must outlive zip_close.
    zip_source_keep(buffer.source);
    zip_t *archive = zip_open_from_source(buffer.source, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer.source); // the reference taken by zip_source_keep
        _zipFailed("zip_open_from_source", &error);
    }
    const auto fail = [archive](const char *what) {
        const std::string text = std::string(what) + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(text);
    };
    zip_source_t *content = zip_source_buffer(archive, utf8.constData(), static_cast<zip_uint64_t>(utf8.size()), 0);
    if (!content) {
        fail("zip_source_buffer");
    }
    const zip_int64_t index = zip_file_add(archive, "score.xml", content, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(content);
        fail("zip_file_add");
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) != 0) {
        fail("zip_set_file_compression");
    }
    // A regular file readable by everybody and writable by its owner.
    const zip_uint32_t mode = S_IFREG | 0644;
    if (zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
        fail("zip_file_set_external_attributes");
    }
    if (zip_close(archive) != 0) {
        fail("zip_close");
    }
    // zip_close has written the whole archive into the buffer source: read it back.
    if (zip_source_open(buffer.source) != 0) {
        throw std::runtime_error(std::string("zip_source_open: ") + zip_error_strerror(zip_source_error(buffer.source)));
    }
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_source_read(buffer.source, chunk, sizeof chunk);
        if (got < 0) {
            const std::string text = std::string("zip_source_read: ") + zip_error_strerror(zip_source_error(buffer.source));
            zip_source_close(buffer.source);
            throw std::runtime_error(text);
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<qsizetype>(got));
    }
    zip_source_close(buffer.source);
    zip_error_fini(&error);
    return bytes;
}

QString storeXmlContent(const QString &target, const QString &text, ExistingFile existing)
{
    return _store(target, text, existing).message;
}

QFuture<QString> saveFile(const QString &text, const QString &subFolder, const QString &fileName,
                          ExistingFile existing)
{
    const Target target = _checkedTarget(subFolder, fileName);
    if (!target.refusal.isEmpty()) {
        return _ready(_savingFailed(target.refusal));
    }
    return _ready(_storeForCaller(target.path, text, existing));
}

QFuture<SaveOutcome> saveFileOutcome(const QString &text, const QString &subFolder, const QString &fileName,
                                     ExistingFile existing)
{
    const Target target = _checkedTarget(subFolder, fileName);
    if (!target.refusal.isEmpty()) {
        return QtFuture::makeReadyFuture(SaveOutcome{false, _savingFailed(target.refusal)});
    }
    const StoreOutcome outcome = _storeOutcomeForCaller(target.path, text, existing);
    return QtFuture::makeReadyFuture(SaveOutcome{outcome.written, outcome.message});
}

QString savedMessage(const QString &subFolder, const QString &fileName)
{
    return _saved(concatFilePath(subFolder, scoreFileName(fileName)));
}

QFuture<QString> copyWebFile(const QString &location, const QString &subFolder, const QString &fileName,
                             ExistingFile existing)
{
    const Target target = _checkedTarget(subFolder, fileName);
    if (!target.refusal.isEmpty()) {
        return _ready(_savingFailed(target.refusal));
    }
    if (_targetForm(target.path) == ScoreForm::none) {
        // Refused before anything is fetched.
        return _ready(_storeForCaller(target.path, QString(), existing));
    }
    const QString path = target.path;
    return fetchXmlContent(location)
        .then([path, location, existing](const QString &text) {
            if (text.isEmpty()) {
                return _savingFailed(shownText(TextKey::couldNotReadFrom).arg(location));
            }
            // Only a text that reads as a score may replace anything: a download that
            // is cut short or some other page would otherwise be stored as the score.
            const QString unreadable = _unreadableScore(text);
            if (!unreadable.isEmpty()) {
                return _savingFailed(shownText(TextKey::notAReadableScore).arg(location, unreadable));
            }
            return _storeForCaller(path, text, existing);
        })
        .onCanceled([] { return _savingFailed(shownText(TextKey::readingCancelled)); })
        .onFailed([](const std::exception &e) { return _savingFailed(QString::fromUtf8(e.what())); });
}

QFuture<QString> copyFile(const QString &source, const QString &subFolder, const QString &fileName,
                          ExistingFile existing)
{
    const Target target = _checkedTarget(subFolder, fileName);
    if (!target.refusal.isEmpty()) {
        return _ready(_savingFailed(target.refusal));
    }
    const ScoreForm wanted = _targetForm(target.path);
    if (wanted == ScoreForm::none) {
        return _ready(_storeForCaller(target.path, QString(), existing));
    }
    if (_sourceForm(source) != wanted) {
        // Bytes of one form under the other's name could not be read again:
        // the score is read and stored in the form its new name asks for.
        return copyWebFile(source, subFolder, fileName, existing);
    }
    const BoundedTarget real = boundedTarget(_programFolder(), target.path);
    if (!real.refusal.isEmpty()) {
        return _ready(_savingFailed(real.refusal));
    }
    const QString sameFile = QFileInfo(source).canonicalFilePath();
    if (!sameFile.isEmpty() && sameFile == QFileInfo(target.path).canonicalFilePath()) {
        return _ready(_saved(target.path)); // the file is already there, as it is
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return _ready(_savingFailed(QStringLiteral("%1 (%2)").arg(in.errorString(), source)));
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        return _ready(_savingFailed(QStringLiteral("%1 (%2)").arg(in.errorString(), source)));
    }
    const QString error = _writeWhole(real.path, bytes, existing);
    return _ready(error.isEmpty() ? _saved(target.path) : _savingFailed(error));
}

QFuture<QString> deleteFile(const QString &path)
{
    const auto failed = [](const QString &error) {
        logLine("Error: " + error);
        return _ready(shownText(TextKey::removingFailed).arg(error));
    };
    const QFileInfo info(path);
    const QString folder = QFileInfo(_programFolder()).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    // Only files the program keeps are deleted; a path from elsewhere is refused.
    if (canonical.isEmpty() || !info.isFile()) {
        return failed(shownText(TextKey::fileMissing).arg(path));
    }
    if (folder.isEmpty() || !canonical.startsWith(folder + "/")) {
        return failed(shownText(TextKey::fileOutsideProgramFolder).arg(path, _programFolder()));
    }
    QFile file(path);
    if (!file.remove()) {
        return failed(QStringLiteral("%1 (%2)").arg(file.errorString(), path));
    }
    return _ready(shownText(TextKey::fileRemoved).arg(path));
}

QFuture<bool> createIfMissingDirectory(const PageContext &context, const QString &subFolder)
{
    const QString dir = concatDirectory(subFolder);
    if (QFileInfo(dir).isDir()) {
        return QtFuture::makeReadyFuture(true);
    }
    if (!context.confirm) {
        return QtFuture::makeReadyFuture(false);
    }
    const QString question =
        shownText(TextKey::makeFolderQuestion).arg(_shownFolder(dir));
    return context.confirm(shownText(TextKey::makeFolderTitle), question)
        .then([dir](bool yes) {
            if (yes && !QDir().mkpath(dir)) {
                logLine("createIfMissingDirectory: could not create " + dir);
            }
            return QFileInfo(dir).isDir();
        })
        // A question that went away with its page (cancelled) or failed counts as no.
        .onCanceled([dir] { return QFileInfo(dir).isDir(); })
        .onFailed([dir] {
            logLine("createIfMissingDirectory: no answer for " + dir);
            return QFileInfo(dir).isDir();
        });
}

namespace {

// The paths of the default sub-folders in dir.
QStringList _defaultSubFoldersOf(const QString &dir)
{
    QStringList paths;
    for (const QString &name : defaultSubFolders()) {
        paths << QDir(dir).filePath(name);
    }
    return paths;
}

} // namespace

QFuture<QStringList> fetchProgramFolders(const PageContext &context)
{
    const QString dir = _programFolder();
    const QStringList found = _subFolders(dir);
    if (!found.isEmpty()) {
        return QtFuture::makeReadyFuture(QStringList(found));
    }
    // Each default folder is made with its parents, so agreeing to one makes
    // the program's folder too; no separate question for it.
    return _askForDefaultFolders(context, dir, _defaultSubFoldersOf(dir)).then([dir] { return _subFolders(dir); }).onCanceled([dir] {
        return _subFolders(dir);
    });
}

QFuture<QStringList> fetchLocalFolders(const PageContext &context, const QString &folder)
{
    const QString dir = concatDirectory(folder);
    if (dir == QDir::cleanPath(_programFolder())) {
        return fetchProgramFolders(context);
    }
    return createIfMissingDirectory(context, folder)
        .then([context, dir](bool exists) -> QFuture<QStringList> {
            if (!exists) {
                logLine("Error: Directory does not exist");
                return QtFuture::makeReadyFuture(QStringList());
            }
            const QStringList found = _subFolders(dir);
            if (!found.isEmpty()) {
                return QtFuture::makeReadyFuture(QStringList(found));
            }
            return _askForDefaultFolders(context, dir, _defaultSubFoldersOf(dir)).then([dir] { return _subFolders(dir); });
        })
        .unwrap()
        .onCanceled([] { return QStringList(); })
        .onFailed([](const std::exception &e) {
            logLine("Error: " + QString::fromUtf8(e.what()));
            return QStringList();
        });
}

QString prettyPrintedXml(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                                                               pugi::parse_full, pugi::encoding_utf8);
    if (!parsed) {
        throw std::runtime_error(QStringLiteral("%1 at offset %2")
                                     .arg(QString::fromUtf8(parsed.description()))
                                     .arg(parsed.offset)
                                     .toStdString());
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}
