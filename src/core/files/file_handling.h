#pragma once
// Loading score files: a local path or a web address becomes the text of a
// MusicXML score, whatever the container (.xml, .musicxml, compressed .mxl).
// Everything runs on the UI thread's event loop; local files complete at once.
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>

namespace pugi {
class xml_document;
}

// The whole document text; "" when nothing could be read (logged). A local file
// that cannot be read, decoded or unpacked gives a failed future carrying
// std::runtime_error.
QFuture<QString> fetchXmlContent(const QString &location);

// The whole document text, as fetchXmlContent reads it, but every failure is a
// failed future whose std::runtime_error says why (the address or path, the
// server's status or the network's reason, a name that is no score's).
QFuture<QString> fetchScoreText(const QString &location);

// Whether location is a local file of plain MusicXML text (.xml or .musicxml in any case).
bool isPlainLocalScore(const QString &location);

// The text of such a file as UTF-8: its very bytes when they are UTF-8 (no copy of
// a large score in another encoding). Throws std::runtime_error as fetchXmlContent fails.
QByteArray readLocalScoreUtf8(const QString &path);

// The bytes of a score file as UTF-8 (a byte-order mark dropped, UTF-16
// converted); throws std::runtime_error as decodeScoreText does.
QByteArray scoreTextAsUtf8(QByteArray bytes);

// The parsed document (comments, declaration and doctype kept); nullptr when
// nothing could be read or parsed (logged). Never fails.
QFuture<std::shared_ptr<pugi::xml_document>> fetchXml(const QString &location);

// All bytes of a local file; throws std::runtime_error when it cannot be read.
QByteArray fetchMxlContent(const QString &path);

// The text behind a web address; "" on any network, status or decoding error (logged).
QFuture<QString> fetchWebXmlContent(const QString &address);

// The body bytes behind a web address; empty on any network or status error (logged).
QFuture<QByteArray> fetchWebMxlContent(const QString &address);

// The text of the score entry of an .mxl archive, or of the bytes themselves when
// they are no archive; throws std::runtime_error when neither can be decoded or
// when the archive is refused (too many entries, entry too large).
QString unpackMxlContent(const QByteArray &bytes, const QString &location);

// Whether an archive entry is the score entry of the archive named baseName.
bool mxlContentXmlFileMatch(const QString &entryName, const QString &baseName);

// The last "/" component of path cut before its first "." (never fails).
QString getFileNameWithoutExtension(const QString &path);

// The last path component with every "%20" turned into a blank (never fails).
QString stripFileName(const QString &path);

// Decodes score bytes: UTF-16 LE/BE or UTF-8 by their byte-order mark, anything
// else as strict UTF-8; throws std::runtime_error naming the offending byte.
QString decodeScoreText(const QByteArray &bytes);

// What one GET gave: an HTTP answer (any status) or why there was none.
struct WebAnswer {
    enum class Failure { none, socket, timeout, other };
    Failure failure = Failure::none;
    QString errorText; // set when failure is not none
    // The network's error code (QNetworkReply::NetworkError) when failure is not none; 0 otherwise.
    int networkError = 0;
    // Whether the server refused the connection, or no server has the address's name.
    bool refused() const { return networkError == 1; }
    bool unknownHost() const { return networkError == 3; }
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool answered() const { return failure == Failure::none; }
};

// One GET of address under the time-out, deadline and size limit below. An
// answer cut short (fewer bytes than announced, or a connection lost) is a
// socket failure, never an answer. Never fails: a
// request without an HTTP answer gives an answer whose failure says why.
QFuture<WebAnswer> httpGet(const QString &address);

// The text of a web body by the charset its content type names (Latin-1,
// ASCII, UTF-8); without a charset UTF-8 when the bytes are valid UTF-8, else
// Latin-1. Never fails.
QString decodeWebText(const QByteArray &body, const QByteArray &contentType);

// How long a web request may go without any answer before it fails (default 30 s).
void setWebRequestTimeout(int milliseconds);
int webRequestTimeout();

// How long a whole web answer may take, however steadily it trickles in (default 60 s).
void setWebRequestDeadline(int milliseconds);
int webRequestDeadline();

// The most a web answer may hold before the request is given up (default
// 64 MiB: far beyond any score, yet a server that never stops sending cannot
// exhaust memory).
void setWebAnswerLimit(qint64 bytes);
qint64 webAnswerLimit();

// Marks the web requests started on this thread while it lives with tag, so that
// abortWebRequests(tag) can stop them (a fetch the singer no longer wants); 0 marks none.
class WebRequestTag {
public:
    explicit WebRequestTag(quint64 tag);
    ~WebRequestTag();
    WebRequestTag(const WebRequestTag &) = delete;
    WebRequestTag &operator=(const WebRequestTag &) = delete;

private:
    quint64 _previous;
};

// Stops the running web requests marked with tag: each ends as a request
// without an answer (cancelled). Gives how many were stopped.
int abortWebRequests(quint64 tag);

// Refusal limits for .mxl archives (a ZIP bomb must not exhaust memory).
inline constexpr qint64 maxMxlEntrySize = 64LL * 1024 * 1024;
inline constexpr qint64 maxMxlEntries = 1000;
