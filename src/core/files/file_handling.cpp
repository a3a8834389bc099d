#include "core/files/file_handling.h"
#include "core/files/web_address.h"

#include "core/base/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtEndian>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace {

int webTimeoutMs = 30000;
int webDeadlineMs = 60000;
qint64 webAnswerLimitBytes = 64LL * 1024 * 1024;
// The mark WebRequestTag puts on the requests started meanwhile (0: none).
quint64 currentWebRequestTag = 0;
const char *const webRequestTagProperty = "choirWebRequestTag";

QFuture<QString> _failedTextFuture(std::exception_ptr error)
{
    QPromise<QString> promise;
    QFuture<QString> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

// ---------------------------------------------------------------------------
// Decoding

[[noreturn]] void _badByte(const char *what, qsizetype offset, unsigned char byte)
{
    throw std::runtime_error(QStringLiteral("Invalid %1 byte 0x%2 at offset %3")
                                 .arg(QLatin1String(what))
                                 .arg(static_cast<uint>(byte), 2, 16, QLatin1Char('0'))
                                 .arg(offset)
                                 .toStdString());
}

// Strict: overlong forms, surrogates and code points above U+10FFFF are errors,
// as is a sequence cut off at the end.
// Raises at the first byte that is not strict UTF-8 (overlong forms, surrogates
// and code points past U+10FFFF included).
void _checkStrictUtf8(const QByteArray &bytes, qsizetype start = 0)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = start;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            _badByte("UTF-8", i, p[i]);
        }
        if (i + len > n) {
            throw std::runtime_error(
                QStringLiteral("Truncated UTF-8 sequence at offset %1").arg(i).toStdString());
        }
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                _badByte("UTF-8", i + k, p[i + k]);
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            _badByte("UTF-8", i, p[i]);
        }
        i += len;
    }
}

QString _decodeStrictUtf8(const QByteArray &bytes, qsizetype start = 0)
{
    _checkStrictUtf8(bytes, start);
    return QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
}

QString _decodeStrictAscii(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            _badByte("ASCII", i, static_cast<unsigned char>(bytes[i]));
        }
    }
    return QString::fromLatin1(bytes);
}

QString _decodeStrictUtf16(const QByteArray &bytes, bool littleEndian)
{
    const qsizetype payload = bytes.size() - 2;
    if (payload % 2 != 0) {
        throw std::runtime_error("UTF-16 text with an odd number of bytes");
    }
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
    QString text(payload / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype k = 0; k < payload / 2; ++k) {
        out[k] = littleEndian ? qFromLittleEndian<quint16>(p + 2 * k) : qFromBigEndian<quint16>(p + 2 * k);
    }
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate()) {
            ++k;
        } else if (c.isSurrogate()) {
            throw std::runtime_error(QStringLiteral("Unpaired UTF-16 surrogate at offset %1")
                                         .arg(2 + 2 * k)
                                         .toStdString());
        }
    }
    return text;
}

// ---------------------------------------------------------------------------
// Unpacking

// A refusal is final: the bytes did open as an archive, so reading them as
// plain text cannot be what the user meant.
struct ArchiveRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ZipArchive {
    zip_t *archive = nullptr;
    ~ZipArchive()
    {
        if (archive) {
            zip_discard(archive);
        }
    }
};

struct ZipEntry {
    zip_file_t *file = nullptr;
    ~ZipEntry()
    {
        if (file) {
            zip_fclose(file);
        }
    }
};

ZipArchive _openArchive(const QByteArray &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer is only borrowed: bytes outlive the archive in every caller.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    if (!source) {
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw std::runtime_error(text.toStdString());
    }
    ZipArchive za;
    za.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!za.archive) {
        zip_source_free(source);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw std::runtime_error(text.toStdString());
    }
    zip_error_fini(&error);
    return za;
}

// Reads one entry, counting what really comes out: the size in the header
// may lie, so it only serves for an early refusal.
QByteArray _readEntry(zip_t *archive, zip_uint64_t index, const QString &name)
{
    const auto tooLarge = [&name] {
        return ArchiveRefused(QStringLiteral("The entry \"%1\" unpacks to more than %2 MiB")
                                  .arg(name)
                                  .arg(maxMxlEntrySize / (1024 * 1024))
                                  .toStdString());
    };
    zip_stat_t st;
    zip_stat_init(&st);
    qint64 expected = 0;
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (st.size > static_cast<zip_uint64_t>(maxMxlEntrySize)) {
            throw tooLarge();
        }
        expected = static_cast<qint64>(st.size);
    }
    ZipEntry entry;
    entry.file = zip_fopen_index(archive, index, 0);
    if (!entry.file) {
        throw std::runtime_error(QString::fromUtf8(zip_strerror(archive)).toStdString());
    }
    // Read straight into the result, sized by the header for a start: growing
    // and copying a large buffer chunk by chunk costs more than the inflating.
    // One byte beyond the expected size lets an honest entry end on a read of 0.
    QByteArray data;
    data.resize(std::min(std::max<qint64>(expected + 1, 64 * 1024), maxMxlEntrySize + 1));
    qint64 used = 0;
    for (;;) {
        if (used == data.size()) {
            data.resize(std::min<qint64>(data.size() * 2, maxMxlEntrySize + 1));
        }
        const zip_int64_t got = zip_fread(entry.file, data.data() + used, static_cast<zip_uint64_t>(data.size() - used));
        if (got < 0) {
            throw std::runtime_error(QString::fromUtf8(zip_file_strerror(entry.file)).toStdString());
        }
        if (got == 0) {
            break;
        }
        used += got;
        if (used > maxMxlEntrySize) {
            throw tooLarge();
        }
    }
    data.truncate(used);
    return data;
}

// The entry that META-INF/container.xml names as the score (its first
// MusicXML root file); -1 when there is no such description or it names no
// entry of the archive. A description too large or unreadable counts as none.
zip_int64_t _containerRootFile(zip_t *archive)
{
    const zip_int64_t description = zip_name_locate(archive, "META-INF/container.xml", 0);
    if (description < 0) {
        return -1;
    }
    QByteArray text;
    try {
        text = _readEntry(archive, static_cast<zip_uint64_t>(description), QStringLiteral("META-INF/container.xml"));
    } catch (const std::exception &e) {
        logLine("unpackMxlContent: META-INF/container.xml - error " + QString::fromUtf8(e.what()));
        return -1;
    }
    pugi::xml_document document;
    if (!document.load_buffer(text.constData(), static_cast<size_t>(text.size()))) {
        logLine(QStringLiteral("unpackMxlContent: META-INF/container.xml cannot be parsed"));
        return -1;
    }
    for (const pugi::xpath_node &node : document.select_nodes("/container/rootfiles/rootfile[@full-path]")) {
        const pugi::xml_node rootFile = node.node();
        const QString mediaType = QString::fromUtf8(rootFile.attribute("media-type").value());
        // Other root files (a PDF of the score, say) may be listed; the first MusicXML one is the score.
        if (!mediaType.isEmpty() && !mediaType.contains(QLatin1String("musicxml"))) {
            continue;
        }
        const zip_int64_t index = zip_name_locate(archive, rootFile.attribute("full-path").value(), 0);
        if (index < 0) {
            logLine(QStringLiteral("unpackMxlContent: the root file %1 is not in the archive")
                        .arg(QString::fromUtf8(rootFile.attribute("full-path").value())));
        }
        return index;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Web

QNetworkAccessManager *_manager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return manager;
}

bool _isSocketError(QNetworkReply::NetworkError error)
{
    // Connection-level and proxy errors; everything from 200 on is about content
    // or protocol and comes with an HTTP status or is no socket matter.
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied
           && error != QNetworkReply::TimeoutError && error != QNetworkReply::OperationCanceledError;
}

// Errors that come with a whole HTTP answer (a status such as 404 or 500 and
// its body); every other error means the answer, if any began, did not end.
bool _isHttpAnswer(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError // 400
           || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Why a body of received bytes is less than the reply announced; "" when it is
// whole or no length was announced. A compressed body is announced by its packed
// size, which the unpacked bytes cannot be held against.
QString _cutShort(const QNetworkReply &reply, qint64 received)
{
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!known || !(encoding.isEmpty() || encoding == "identity") || received >= announced) {
        return {};
    }
    return QStringLiteral("%1 of the %2 bytes announced arrived").arg(received).arg(announced);
}

} // namespace

// One GET without extra headers. Fails after webTimeoutMs without any answer
// (no headers and no bytes), instead of waiting for ever on a silent server.
QFuture<WebAnswer> httpGet(const QString &address)
{
    auto promise = std::make_shared<QPromise<WebAnswer>>();
    QFuture<WebAnswer> future = promise->future();
    promise->start();

    QNetworkReply *reply = _manager()->get(QNetworkRequest(QUrl(address)));
    if (currentWebRequestTag != 0) {
        reply->setProperty(webRequestTagProperty, currentWebRequestTag);
    }
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    const int timeoutMs = webTimeoutMs;
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    const auto restart = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    timer->start(timeoutMs);
    // A server that sends a byte now and then keeps the timer above going for
    // ever; the whole answer must be there by the deadline.
    auto pastDeadline = std::make_shared<bool>(false);
    const int deadlineMs = webDeadlineMs;
    QTimer::singleShot(deadlineMs, reply, [reply, pastDeadline] {
        *pastDeadline = true;
        reply->abort();
    });
    // An answer larger than the limit (announced or received) is given up at once.
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = webAnswerLimitBytes;
    const auto giveUpAbove = [reply, tooLarge, limit](qint64 size) {
        if (!*tooLarge && size > limit) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, giveUpAbove] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known) {
            giveUpAbove(announced);
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [giveUpAbove](qint64 received, qint64 total) {
        giveUpAbove(std::max(received, total));
    });

    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, promise, timedOut, tooLarge, pastDeadline, limit, timeoutMs, deadlineMs, address] {
        WebAnswer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*pastDeadline) {
            answer.failure = WebAnswer::Failure::timeout;
            answer.errorText = QStringLiteral("The answer from %1 did not arrive whole within %2 s")
                                   .arg(address)
                                   .arg(deadlineMs / 1000.0);
        } else if (*tooLarge) {
            answer.failure = WebAnswer::Failure::other;
            answer.errorText = QStringLiteral("The answer from %1 is larger than %2 bytes").arg(address).arg(limit);
        } else if (*timedOut) {
            answer.failure = WebAnswer::Failure::timeout;
            answer.errorText = QStringLiteral("No answer from %1 within %2 ms").arg(address).arg(timeoutMs);
        } else if (reply->error() == QNetworkReply::TimeoutError) {
            answer.failure = WebAnswer::Failure::timeout;
            answer.errorText = reply->errorString();
        } else if (status.isValid() && _isHttpAnswer(reply->error())) {
            answer.status = status.toInt();
            answer.contentType = reply->rawHeader("Content-Type");
            answer.body = reply->readAll();
            // A body cut short is no answer: stored, it would replace a good file with half of one.
            const QString shortBy = _cutShort(*reply, answer.body.size());
            if (!shortBy.isEmpty()) {
                answer = WebAnswer();
                answer.failure = WebAnswer::Failure::socket;
                answer.errorText = QStringLiteral("The answer from %1 was cut short: %2").arg(address, shortBy);
            }
        } else if (status.isValid() && _isSocketError(reply->error())) {
            answer.failure = WebAnswer::Failure::socket;
            answer.errorText = QStringLiteral("The answer from %1 was cut short: %2").arg(address, reply->errorString());
        } else if (_isSocketError(reply->error())) {
            answer.failure = WebAnswer::Failure::socket;
            answer.errorText = reply->errorString();
            answer.networkError = int(reply->error());
        } else {
            answer.failure = WebAnswer::Failure::other;
            answer.errorText = reply->error() == QNetworkReply::NoError
                                   ? QStringLiteral("No HTTP answer from %1").arg(address)
                                   : reply->errorString();
        }
        reply->deleteLater();
        promise->addResult(std::move(answer));
        promise->finish();
    });
    return future;
}

namespace {

// Logs a request that got no HTTP answer (a failure of any other kind under
// otherPrefix); whether there was such a failure.
bool _loggedWebFailure(const WebAnswer &answer, const QString &otherPrefix)
{
    switch (answer.failure) {
    case WebAnswer::Failure::socket:
        logLine("SocketException: " + answer.errorText);
        return true;
    case WebAnswer::Failure::timeout:
        logLine("TimeoutException: " + answer.errorText);
        return true;
    case WebAnswer::Failure::other:
        logLine(otherPrefix + answer.errorText);
        return true;
    case WebAnswer::Failure::none:
        break;
    }
    return false;
}

QString _charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &raw : contentType.split(';')) {
        const QByteArray param = raw.trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray value = param.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return QString::fromLatin1(value).toLower();
        }
    }
    return {};
}

bool _hasByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

} // namespace

// ---------------------------------------------------------------------------

QString decodeScoreText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        return _decodeStrictUtf16(bytes, true);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return _decodeStrictUtf16(bytes, false);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return _decodeStrictUtf8(bytes, 3);
    }
    return _decodeStrictUtf8(bytes);
}

QByteArray scoreTextAsUtf8(QByteArray bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        return decodeScoreText(bytes).toUtf8();
    }
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    _checkStrictUtf8(bytes, start);
    if (start > 0) {
        bytes.remove(0, start);
    }
    return bytes;
}

QString decodeWebText(const QByteArray &body, const QByteArray &contentType)
{
    const QString charset = _charsetOf(contentType);
    if (charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1")
        || charset == QLatin1String("latin-1") || charset == QLatin1String("us-ascii")
        || charset == QLatin1String("ascii")) {
        return QString::fromLatin1(body);
    }
    if (body.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(body.mid(3));
    }
    // JSON is UTF-8 by definition and servers seldom name a charset for it, so
    // without one the bytes are UTF-8 when they can be, Latin-1 otherwise; a
    // named UTF-8 (or a charset we do not know) is read leniently as UTF-8.
    if (charset.isEmpty()) {
        try {
            return _decodeStrictUtf8(body);
        } catch (const std::exception &) {
            return QString::fromLatin1(body);
        }
    }
    return QString::fromUtf8(body);
}

void setWebRequestTimeout(int milliseconds) { webTimeoutMs = milliseconds; }

void setWebRequestDeadline(int milliseconds) { webDeadlineMs = milliseconds; }

int webRequestDeadline() { return webDeadlineMs; }

void setWebAnswerLimit(qint64 bytes) { webAnswerLimitBytes = bytes; }

qint64 webAnswerLimit() { return webAnswerLimitBytes; }

int webRequestTimeout() { return webTimeoutMs; }

WebRequestTag::WebRequestTag(quint64 tag) : _previous(currentWebRequestTag) { currentWebRequestTag = tag; }

WebRequestTag::~WebRequestTag() { currentWebRequestTag = _previous; }

int abortWebRequests(quint64 tag)
{
    if (tag == 0) {
        return 0;
    }
    int stopped = 0;
    // Replies live as children of the one manager until they have finished.
    for (QNetworkReply *reply : _manager()->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
        if (reply->isRunning() && reply->property(webRequestTagProperty).toULongLong() == tag) {
            reply->abort();
            ++stopped;
        }
    }
    return stopped;
}

QString getFileNameWithoutExtension(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString stripFileName(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    QString name = trimmed == QLatin1String("/") ? trimmed : trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return name.replace(QLatin1String("%20"), QLatin1String(" "));
}

bool mxlContentXmlFileMatch(const QString &entryName, const QString &baseName)
{
    const QString n = entryName.toLower();
    if (n == QLatin1String("score.xml")) {
        return true;
    }
    if (n.startsWith(QLatin1String("meta"))) {
        return false;
    }
    if (n.endsWith(QLatin1String(".xml"))) {
        return true;
    }
    if (!n.startsWith(QLatin1Char('p')) && n.endsWith(QLatin1String(".musicxml"))) {
        return true;
    }
    return getFileNameWithoutExtension(n) == baseName;
}

QString unpackMxlContent(const QByteArray &bytes, const QString &location)
{
    QString name = location;
    QString firstError;
    try {
        ZipArchive za = _openArchive(bytes);
        const QString baseName = getFileNameWithoutExtension(location);
        name = baseName;
        const zip_int64_t count = zip_get_num_entries(za.archive, 0);
        if (count > maxMxlEntries) {
            throw ArchiveRefused(QStringLiteral("The archive holds %1 entries, more than the %2 allowed")
                                     .arg(count)
                                     .arg(maxMxlEntries)
                                     .toStdString());
        }
        // The archive's own description names its score; the rules by entry name are for archives without one.
        const zip_int64_t root = _containerRootFile(za.archive);
        if (root >= 0) {
            const char *raw = zip_get_name(za.archive, static_cast<zip_uint64_t>(root), 0);
            return decodeScoreText(_readEntry(za.archive, static_cast<zip_uint64_t>(root), QString::fromUtf8(raw)));
        }
        for (zip_int64_t i = 0; i < count; ++i) {
            const char *raw = zip_get_name(za.archive, static_cast<zip_uint64_t>(i), 0);
            if (!raw) {
                continue;
            }
            const QString entryName = QString::fromUtf8(raw);
            if (mxlContentXmlFileMatch(entryName, baseName)) {
                return decodeScoreText(_readEntry(za.archive, static_cast<zip_uint64_t>(i), entryName));
            }
        }
        throw std::runtime_error("No score entry in the archive");
    } catch (const ArchiveRefused &e) {
        logLine(QStringLiteral("unpackMxlContent: %1 - error %2").arg(name, QString::fromUtf8(e.what())));
        throw std::runtime_error(
            ("Error extracting XML content from MXL file: " + QString::fromUtf8(e.what())).toStdString());
    } catch (const std::exception &e) {
        firstError = QString::fromUtf8(e.what());
        logLine(QStringLiteral("unpackMxlContent: %1 - error %2").arg(name, firstError));
    }
    try {
        return decodeScoreText(bytes);
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("Error extracting XML content from MXL file: %1 - %2")
                                     .arg(firstError, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

QByteArray fetchMxlContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            ("Error extracting XML content from MXL file: " + file.errorString() + " (" + path + ")").toStdString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            ("Error extracting XML content from MXL file: " + file.errorString() + " (" + path + ")").toStdString());
    }
    return bytes;
}

namespace {

// The score text of a web answer with status 200; throws std::runtime_error when
// its bytes are not text in the encoding it names.
QString _decodedWebScore(const WebAnswer &answer)
{
    // A byte-order mark names the encoding more surely than any header.
    if (_hasByteOrderMark(answer.body)) {
        return decodeScoreText(answer.body);
    }
    const QString charset = _charsetOf(answer.contentType);
    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
        return _decodeStrictUtf8(answer.body);
    }
    if (charset == QLatin1String("us-ascii") || charset == QLatin1String("ascii")) {
        return _decodeStrictAscii(answer.body);
    }
    // Latin-1 read and written back gives the very bytes, so this reads a
    // UTF-8 file served without a charset and refuses true Latin-1.
    return _decodeStrictUtf8(QString::fromLatin1(answer.body).toLatin1());
}

// A local file's ending is read in any case: "SONG.XML" is a score like "song.xml".
bool _namesMxl(const QString &location) { return location.toLower().endsWith(QLatin1String("mxl")); }

bool _namesXml(const QString &location)
{
    const QString lower = location.toLower();
    return lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".musicxml"));
}

} // namespace

QFuture<QString> fetchWebXmlContent(const QString &address)
{
    return httpGet(address).then([address](const WebAnswer &answer) -> QString {
        try {
            if (_loggedWebFailure(answer, QStringLiteral("Exception: "))) {
                return {};
            }
            if (answer.status != 200) {
                logLine(QStringLiteral("fetchWebXmlContent %1 /n response: %2 /n %3")
                            .arg(address)
                            .arg(answer.status)
                            .arg(QString::fromUtf8(answer.body)));
                throw std::runtime_error(QStringLiteral("Failed to load XML: %1").arg(answer.status).toStdString());
            }
            return _decodedWebScore(answer);
        } catch (const std::exception &e) {
            logLine("Exception: " + QString::fromUtf8(e.what()));
            return {};
        }
    });
}

bool isPlainLocalScore(const QString &location)
{
    return !isWebAddress(location) && _namesXml(location) && !_namesMxl(location);
}

QByteArray readLocalScoreUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()).toStdString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()).toStdString());
    }
    file.close();
    try {
        return scoreTextAsUtf8(std::move(bytes));
    } catch (const std::exception &e) {
        throw std::runtime_error(
            QStringLiteral("Cannot decode file \"%1\": %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
}

QFuture<QString> fetchScoreText(const QString &location)
{
    if (!isWebAddress(location)) {
        if (!_namesMxl(location) && !_namesXml(location)) {
            return _failedTextFuture(std::make_exception_ptr(std::runtime_error(
                QStringLiteral("\"%1\" is not a MusicXML file name (.xml, .musicxml or .mxl)").arg(location).toStdString())));
        }
        return fetchXmlContent(location);
    }
    // On the web the endings count as written, as the folder pages list them.
    const bool webMxl = location.endsWith(QLatin1String("mxl"));
    if (!webMxl && !location.endsWith(QLatin1String(".xml")) && !location.endsWith(QLatin1String(".musicxml"))) {
        return _failedTextFuture(std::make_exception_ptr(std::runtime_error(
            QStringLiteral("%1 does not name a MusicXML file (.xml or .mxl)").arg(location).toStdString())));
    }
    return httpGet(location).then([location, webMxl](const WebAnswer &answer) -> QString {
        // The address itself is in each text, so the singer sees which server failed.
        if (!answer.answered()) {
            logLine(QStringLiteral("fetchScoreText: %1 : %2").arg(location, answer.errorText));
            throw std::runtime_error(
                QStringLiteral("Could not read %1: %2").arg(location, answer.errorText).toStdString());
        }
        if (answer.status != 200) {
            logLine(QStringLiteral("fetchScoreText: %1 : status %2").arg(location).arg(answer.status));
            throw std::runtime_error(QStringLiteral("Could not read %1: the server answered with status %2")
                                         .arg(location)
                                         .arg(answer.status)
                                         .toStdString());
        }
        if (webMxl) {
            return unpackMxlContent(answer.body, location);
        }
        try {
            return _decodedWebScore(answer);
        } catch (const std::exception &e) {
            throw std::runtime_error(
                QStringLiteral("Cannot decode %1: %2").arg(location, QString::fromUtf8(e.what())).toStdString());
        }
    });
}

QFuture<QByteArray> fetchWebMxlContent(const QString &address)
{
    return httpGet(address).then([](const WebAnswer &answer) -> QByteArray {
        if (_loggedWebFailure(answer, QStringLiteral("fetchWebMxlContent: "))) {
            return {};
        }
        if (answer.status != 200) {
            logLine(QStringLiteral("fetchWebMxlContent: Failed to load XML: %1").arg(answer.status));
            return {};
        }
        return answer.body;
    });
}

QFuture<QString> fetchXmlContent(const QString &location)
{
    const QString notMusicXml = "Filen som er valgt er ikke musicXML- " + location;
    if (isWebAddress(location)) {
        if (location.endsWith(QLatin1String("mxl"))) {
            return fetchWebMxlContent(location).then([location](const QByteArray &bytes) -> QString {
                try {
                    return unpackMxlContent(bytes, location);
                } catch (const std::exception &) {
                    logLine("Filen ble lest inn, men lot seg ikke pakke opp- " + location);
                    return {};
                }
            });
        }
        if (location.endsWith(QLatin1String(".xml"))) {
            return fetchWebXmlContent(location);
        }
        logLine(notMusicXml);
        return QtFuture::makeReadyFuture(QString());
    }
    try {
        if (_namesMxl(location)) {
            return QtFuture::makeReadyFuture(unpackMxlContent(fetchMxlContent(location), location));
        }
        if (_namesXml(location)) {
            return QtFuture::makeReadyFuture(QString::fromUtf8(readLocalScoreUtf8(location)));
        }
    } catch (...) {
        return _failedTextFuture(std::current_exception());
    }
    logLine(notMusicXml);
    return QtFuture::makeReadyFuture(QString());
}

QFuture<std::shared_ptr<pugi::xml_document>> fetchXml(const QString &location)
{
    using Document = std::shared_ptr<pugi::xml_document>;
    const auto parse = [](const QString &text) -> Document {
        auto document = std::make_shared<pugi::xml_document>();
        const QByteArray utf8 = text.toUtf8();
        // Always UTF-8 here: the text is already decoded, whatever its declaration says.
        if (!document->load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_full,
                                   pugi::encoding_utf8)) {
            logLine("fetchXml: Error: XML document could not be parsed");
            return nullptr;
        }
        return document;
    };
    // A cancelled request (the program closing) carries no text; onFailed alone would read one.
    return fetchXmlContent(location).then(parse).onCanceled([]() -> Document { return nullptr; }).onFailed([]() -> Document {
        logLine("fetchXml: Error: XML document could not be parsed");
        return nullptr;
    });
}
