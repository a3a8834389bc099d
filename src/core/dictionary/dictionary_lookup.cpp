#include "core/dictionary/dictionary.h"
#include "core/dictionary/dictionary_tables.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <optional>

namespace {

// Every key's row, found by its key; a key without a row gives "" (the dictionary's test
// makes sure there is none).
const std::array<const TextRow *, std::size_t(TextKey::count)> &rowsByKey()
{
    static const auto table = [] {
        std::array<const TextRow *, std::size_t(TextKey::count)> byKey{};
        for (const auto &rows : {kitAndFileTexts(), noteSheetTexts(), pageTexts(), firstHourTexts(), progressTexts(),
                                  storeFetchTexts()}) {
            for (const TextRow &row : rows) {
                if (row.key < TextKey::count) {
                    byKey[std::size_t(row.key)] = &row;
                }
            }
        }
        return byKey;
    }();
    return table;
}

int safeLanguage(int index) { return index >= 0 && index < 5 ? index : 0; }

// The texts a getter of its own gives (the description of the program aside: it is shown
// as it is, never pieced together).
QStringList getterTexts(const Dictionary &d)
{
    return {d.appTitle(),       d.settingsKor(),         d.forgetItem(),          d.deleteItem(),
            d.saveItem(),       d.showItem(),            d.source(),              d.local(),
            d.playlists(),      d.fileSaving(),          d.wishDelete(),          d.deleteFile(),
            d.save(),           d.someError(),           d.addUrlToList(),        d.viewUrlNotes(),
            d.addNotesToList(), d.viewLocalNotes(),      d.settingsPageHeading(), d.settingsGruppenavn(),
            d.settingsBrukernavn(), d.settingsMakerUrl(), d.settingsMakerUrlRefused(),
            d.settingsMakerUrlFromEnvironment(), d.preferencesKeptAside(), d.showMore(), d.showEarlier(),
            d.about(), d.fermatasHeld(), d.fermatasInTime(), d.fermataSwitchTip()};
}

// A text without a letter, or of one character: numbers, "%", "[", "♩", a key such as "M",
// and an English ordinal ("2nd").
bool wordless(const QString &text)
{
    static const QRegularExpression ordinal(QStringLiteral("^\\d+(st|nd|rd|th)$"));
    if (text.trimmed().size() <= 1 || ordinal.match(text.trimmed()).hasMatch()) {
        return true;
    }
    for (const QChar c : text) {
        if (c.isLetter()) {
            return false;
        }
    }
    return true;
}

// The texts of one language: those to compare whole, and the patterns of those with "%n".
struct LanguageTexts {
    QStringList plain;
    QList<QRegularExpression> patterns;
};

struct Matcher {
    const std::function<bool(const QString &)> &isName;
    const QStringList &plain;
    const QList<QRegularExpression> &patterns;

    bool piece(const QString &text, int depth) const
    {
        const QString trimmed = text.trimmed();
        if (wordless(trimmed) || (isName && (isName(text) || isName(trimmed)))) {
            return true;
        }
        if (plain.contains(text) || plain.contains(trimmed)) {
            return true;
        }
        if (depth > 4) {
            return false;
        }
        for (const QRegularExpression &pattern : patterns) {
            const QRegularExpressionMatch match = pattern.match(text);
            if (!match.hasMatch()) {
                continue;
            }
            bool all = true;
            for (int i = 1; i <= match.lastCapturedIndex() && all; ++i) {
                all = whole(match.captured(i), depth + 1);
            }
            if (all) {
                return true;
            }
        }
        return false;
    }

    // A text of several lines holds when each of its lines does.
    bool whole(const QString &text, int depth) const
    {
        if (piece(text, depth)) {
            return true;
        }
        if (!text.contains(QLatin1Char('\n'))) {
            return false;
        }
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!piece(line, depth)) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

Dictionary &shownDictionary()
{
    static Dictionary shown;
    return shown;
}

QString shownText(TextKey key) { return shownDictionary().text(key); }

QString shownVoiceName(int voice)
{
    static constexpr TextKey voices[] = {TextKey::voiceSoprano, TextKey::voiceAlto, TextKey::voiceTenor,
                                         TextKey::voiceBasso};
    return voice >= 0 && voice < 4 ? shownText(voices[voice]) : QString();
}

QString Dictionary::text(TextKey key) const
{
    if (key >= TextKey::count || key < TextKey{}) {
        return {};
    }
    const TextRow *row = rowsByKey()[std::size_t(key)];
    return row ? QString::fromUtf16(row->texts[safeLanguage(languageIndex)]) : QString();
}

namespace {

const LanguageTexts &textsOf(const Dictionary &dictionary)
{
    // Made once per language: the tests ask about every string of every page.
    static std::array<std::optional<LanguageTexts>, 5> made;
    std::optional<LanguageTexts> &slot = made[std::size_t(safeLanguage(dictionary.languageIndex))];
    if (slot) {
        return *slot;
    }
    LanguageTexts texts;
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    for (int k = 0; k < int(TextKey::count); ++k) {
        const QString text = dictionary.text(TextKey(k));
        if (!text.contains(placeholder)) {
            texts.plain << text;
            continue;
        }
        // Each "%n" stands for one piece (maybe empty); the rest is literal.
        QString pattern;
        qsizetype from = 0;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            pattern += QRegularExpression::escape(text.mid(from, m.capturedStart() - from)) + QStringLiteral("(.*)");
            from = m.capturedEnd();
        }
        pattern += QRegularExpression::escape(text.mid(from));
        texts.patterns << QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                             QRegularExpression::DotMatchesEverythingOption);
    }
    // A problem of a score read is told in a sentence of its own (without a place here).
    QStringList shown = getterTexts(dictionary);
    for (int p = 0; p <= int(ReadProblem::unreadable); ++p) {
        shown << dictionary.readProblem(ReadProblem(p));
    }
    // The fermata switch's tooltip: its state, then what it does.
    for (const QString &state : {dictionary.fermatasHeld(), dictionary.fermatasInTime()}) {
        shown << state + QStringLiteral(" \u2013 ") + dictionary.fermataSwitchTip();
    }
    for (const QString &text : std::as_const(shown)) {
        texts.plain << text;
        // Getters whose texts end in a blank are followed directly by a name or an address.
        if (text.endsWith(QLatin1Char(' '))) {
            texts.patterns << QRegularExpression(
                QRegularExpression::anchoredPattern(QRegularExpression::escape(text) + QStringLiteral("(.*)")),
                QRegularExpression::DotMatchesEverythingOption);
        }
    }
    slot = std::move(texts);
    return *slot;
}

} // namespace

bool Dictionary::holds(const QString &shown, const std::function<bool(const QString &)> &isName) const
{
    const LanguageTexts &texts = textsOf(*this);
    const Matcher matcher{isName, texts.plain, texts.patterns};
    return matcher.whole(shown, 0);
}
