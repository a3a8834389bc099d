#include "core/files/failure_words.h"

#include "core/settings/dictionary.h"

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

} // namespace

QString scoreFailureSentence(const QString &detail)
{
    // The loader's texts name the step that failed; the first step named decides, in the
    // order a load runs backwards: what the text is, the container, the network, the file.
    // An address that gave no text at all did not answer (the loader logged why).
    if (mentions(detail, {QStringLiteral("fra http"), QStringLiteral("Failed to load XML")})) {
        return shownText(TextKey::scoreNotFetched);
    }
    // The system's own words for a file that is not there or not to be read, whatever step
    // met it first (a compressed score's loader names itself in front of them).
    if (mentions(detail, {QStringLiteral("No such file or directory")})) {
        return shownText(TextKey::scoreNotFound);
    }
    if (mentions(detail, {QStringLiteral("Permission denied")})) {
        return shownText(TextKey::scoreNotOpened);
    }
    if (mentions(detail, {QStringLiteral("MXL file"), QStringLiteral("archive"), QStringLiteral("zip")})) {
        return shownText(TextKey::scoreBadArchive);
    }
    if (mentions(detail, {QStringLiteral("not an XML document"), QStringLiteral("not a MusicXML"),
                          QStringLiteral("Cannot decode"), QStringLiteral("UTF-16"), QStringLiteral("Invalid UTF"),
                          QStringLiteral("byte 0x"), QStringLiteral("at offset"), QStringLiteral("kunne ikke lese MusicXML"),
                          QStringLiteral("ikke musicXML")})) {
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
