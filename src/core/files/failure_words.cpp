#include "core/files/failure_words.h"

#include "core/dictionary/dictionary.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

bool mentions(const QString &text, const QStringList &words)
{
    for (const QString &word : words) {
        if (text.contains(word, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The system's words as Qt gives them: in English, and in the language of Qt's own texts
// when the program has them follow the singer's language.
QStringList systemWords(const char *english)
{
    QStringList words{QString::fromLatin1(english)};
    const QString shown = QCoreApplication::translate("QIODevice", english);
    if (shown != words.front()) {
        words.append(shown);
    }
    return words;
}

} // namespace

QString scoreFailureSentence(const QString &detail)
{
    // Most texts carry the address or path they are about, whose words ("zip", "archive",
    // "host") must not decide. So the texts that say in their opening words what became of
    // the request come first: no answer or an error status, and an answer that came whole
    // but held no text, or none in its encoding (a file that is there but no score).
    if (mentions(detail, {QStringLiteral("Could not read http"), QStringLiteral("Failed to load XML")})) {
        return shownText(TextKey::scoreNotFetched);
    }
    if (mentions(detail, {QStringLiteral("Cannot decode "), QStringLiteral("kunne ikke lese MusicXML fra "),
                          QStringLiteral("nothing could be read from ")})) {
        return shownText(TextKey::scoreNotMusicXml);
    }
    // Then the first step named decides, in the order a load runs backwards: what the text
    // is, the container, the network, the file. Before them the system's own words for a
    // file that is not there or not to be read, whatever step met it first (a compressed
    // score's loader names itself in front of them).
    if (mentions(detail, systemWords("No such file or directory"))) {
        return shownText(TextKey::scoreNotFound);
    }
    if (mentions(detail, systemWords("Permission denied"))) {
        return shownText(TextKey::scoreNotOpened);
    }
    if (mentions(detail, {QStringLiteral("MXL file"), QStringLiteral("archive"), QStringLiteral("zip")})) {
        return shownText(TextKey::scoreBadArchive);
    }
    if (mentions(detail, {QStringLiteral("not an XML document"), QStringLiteral("not a MusicXML"),
                          QStringLiteral("UTF-16"), QStringLiteral("Invalid UTF"), QStringLiteral("byte 0x"),
                          QStringLiteral("at offset"), QStringLiteral("ikke musicXML")})) {
        return shownText(TextKey::scoreNotMusicXml);
    }
    if (mentions(detail, {QStringLiteral("http://"), QStringLiteral("https://"),
                          QStringLiteral("network"), QStringLiteral("timed out"), QStringLiteral("host")})) {
        return shownText(TextKey::scoreNotFetched);
    }
    if (mentions(detail, {QStringLiteral("No such file"), QStringLiteral("does not exist"),
                          QStringLiteral("finnes ikke")})) {
        return shownText(TextKey::scoreNotFound);
    }
    if (mentions(detail, {QStringLiteral("Cannot open file"), QStringLiteral("Cannot read file"),
                          QStringLiteral("Permission denied")})) {
        return shownText(TextKey::scoreNotOpened);
    }
    return shownText(TextKey::scoreUnreadable);
}
