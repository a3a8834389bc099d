#include "core/reading/voice_names.h"

#include "core/reading/music_xml.h"
#include "core/base/logging.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

struct TableEntry {
    const char *text;
    Instrument instrument;
};

// The whole abbreviations and names read since the first version. They are
// asked first and keep their short labels, so every score that read before
// reads the same.
constexpr TableEntry abbreviationTable[] = {
    {"s", Instrument::soprano}, {"s.", Instrument::soprano}, {"s1", Instrument::soprano}, {"s2", Instrument::soprano},
    {"a", Instrument::alt},     {"a.", Instrument::alt},     {"a1", Instrument::alt},     {"a2", Instrument::alt},
    {"t", Instrument::tenor},   {"t.", Instrument::tenor},   {"t1", Instrument::tenor},   {"t2", Instrument::tenor},
    {"b", Instrument::basso},   {"b.", Instrument::basso},   {"b1", Instrument::basso},   {"b2", Instrument::basso},
    {"sa", Instrument::sa},     {"tb", Instrument::tb}};

constexpr TableEntry nameTable[] = {
    {"s", Instrument::soprano},      {"s1", Instrument::soprano},    {"s2", Instrument::soprano},
    {"sopran", Instrument::soprano}, {"soprano", Instrument::soprano}, {"a", Instrument::alt},
    {"a1", Instrument::alt},         {"a2", Instrument::alt},        {"alt", Instrument::alt},
    {"alto", Instrument::alt},       {"contralto", Instrument::alt}, {"t", Instrument::tenor},
    {"t1", Instrument::tenor},       {"t2", Instrument::tenor},      {"tenor", Instrument::tenor},
    {"tenore", Instrument::tenor},   {"ténor", Instrument::tenor},   {"b", Instrument::basso},
    {"b1", Instrument::basso},       {"b2", Instrument::basso},      {"bass", Instrument::basso},
    {"basso", Instrument::basso},    {"basse", Instrument::basso},   {"baß", Instrument::basso},
    {"solo", Instrument::solo},      {"voice", Instrument::solo},    {"sa", Instrument::sa},
    {"tb", Instrument::tb}};

template <size_t N>
std::optional<Instrument> inTable(const TableEntry (&table)[N], const QString &lowerText)
{
    for (const TableEntry &e : table) {
        if (lowerText == QString::fromUtf8(e.text)) {
            return e.instrument;
        }
    }
    return std::nullopt;
}

QString tableLabel(Instrument instrument)
{
    switch (instrument) {
    case Instrument::soprano: return QStringLiteral("Soprano");
    case Instrument::alt: return QStringLiteral("Alto");
    case Instrument::tenor: return QStringLiteral("Tenore");
    case Instrument::basso: return QStringLiteral("Basso");
    case Instrument::solo: return QStringLiteral("Solo");
    case Instrument::sa: return QStringLiteral("SA");
    case Instrument::tb: return QStringLiteral("TB");
    case Instrument::instrumental: break;
    }
    return {};
}

// A word (or words) that names a voice, written lower-case.
struct VoiceWord {
    const char *text;
    Instrument instrument;
    // Whether other words may follow it ("Bass (solo)", "Soprano Oboe 1"). Not
    // so for the letters, which begin too many instruments' names, nor for
    // "solo", which names the player of "Solo Cornet" as often as a singer:
    // those count only alone, numbered ("S. 1") or paired ("S/A").
    bool goesOn = true;
};

// Words that name a range are given it. Words that name a voice but no range
// ("Quinto", "Sextus", "Vagans", "Choir") are not here: a part so named is
// kept when its notes carry words, and its notes give the range. "Quinto" is
// besides the name of a conga drum, and a drum part must not come in unsung.
const VoiceWord voiceWords[] = {
    {"s", Instrument::soprano, false},
    {"a", Instrument::alt, false},
    {"t", Instrument::tenor, false},
    {"b", Instrument::basso, false},
    {"soprano", Instrument::soprano},
    {"sopran", Instrument::soprano},
    {"sopranos", Instrument::soprano},
    {"soprani", Instrument::soprano},
    {"sopranstimme", Instrument::soprano},
    {"cantus", Instrument::soprano},
    {"canto", Instrument::soprano},
    {"superius", Instrument::soprano},
    {"discantus", Instrument::soprano},
    {"alto", Instrument::alt},
    {"alt", Instrument::alt},
    {"altos", Instrument::alt},
    {"contralto", Instrument::alt},
    {"altstimme", Instrument::alt},
    {"altus", Instrument::alt},
    // The contratenor of the fifteenth century often lies as low as the
    // tenor; it is read as the alto it became (and as "contratenor altus"),
    // and "contratenor bassus" as the bass.
    {"contratenor", Instrument::alt},
    {"contratenor altus", Instrument::alt},
    {"contratenor bassus", Instrument::basso},
    {"countertenor", Instrument::alt},
    {"counter-tenor", Instrument::alt},
    {"counter tenor", Instrument::alt},
    {"mezzo-soprano", Instrument::alt},
    {"mezzosoprano", Instrument::alt},
    {"mezzo soprano", Instrument::alt},
    {"mezzo", Instrument::alt},
    {"tenor", Instrument::tenor},
    {"tenore", Instrument::tenor},
    {"ténor", Instrument::tenor},
    {"tenors", Instrument::tenor},
    {"tenori", Instrument::tenor},
    {"tenorstimme", Instrument::tenor},
    // "Basses" and "Bassi" are left out: in an orchestral score they are the double basses.
    {"bass", Instrument::basso},
    {"basso", Instrument::basso},
    {"basse", Instrument::basso},
    {"baß", Instrument::basso},
    {"bassstimme", Instrument::basso},
    {"bassus", Instrument::basso},
    {"bajo", Instrument::basso},
    {"baritone", Instrument::basso},
    {"bariton", Instrument::basso},
    {"baryton", Instrument::basso},
    {"baritono", Instrument::basso},
    {"barítono", Instrument::basso},
    {"solo", Instrument::solo, false},
    {"solo voice", Instrument::solo},
    {"voice", Instrument::solo},
    {"voce", Instrument::solo},
    {"voix", Instrument::solo},
    {"gesang", Instrument::solo},
    {"singstimme", Instrument::solo},
    {"vocals", Instrument::solo},
    {"vocal", Instrument::solo},
};

// Words that, right after a voice word, make it the size of an instrument
// ("Alto Saxophone", "Bass Clarinet", "Tenor Horn", "Basso continuo",
// "Baritone T.C."), written without dots.
const char *const instrumentWords[] = {
    "sax",       "saxophone", "saxophon",  "saxofon",   "saxophones", "clarinet",  "clarinets",  "clarinette",
    "klarinette", "clarinetto", "clarinete", "flute",    "flutes",     "flöte",     "flauto",     "flûte",
    "flauta",    "recorder",  "recorders", "blockflöte", "trombone",  "trombones", "posaune",    "trumpet",
    "trumpets",  "trompete",  "tromba",    "horn",      "horns",      "corno",     "tuba",       "tubas",
    "guitar",    "guitars",   "gitarre",   "chitarra",  "guitare",    "guitarra",  "drum",       "drums",
    "trommel",   "tamburo",   "tambour",   "viol",      "viols",      "viola",     "violin",     "violine",
    "violino",   "violon",    "gamba",     "violone",   "cello",      "violoncello", "cornet",   "kornett",
    "cornetto",  "bugle",     "crumhorn",  "krummhorn", "shawm",      "schalmei",  "sackbut",    "dulcian",
    "ukulele",   "banjo",     "harmonica", "mandolin",  "synth",      "synthesizer", "keyboard", "organ",
    "orgel",     "piano",     "pedal",     "continuo",  "continue",   "generalis", "seguente",   "firmus",
    "clef",      "tc",        "bc",        "electric",  "electrico",  "eléctrico", "sexto",
};

// The voice words, longest first, so "mezzo-soprano" is found before "mezzo".
const std::vector<std::pair<QString, const VoiceWord *>> &wordsLongestFirst()
{
    static const std::vector<std::pair<QString, const VoiceWord *>> words = [] {
        std::vector<std::pair<QString, const VoiceWord *>> v;
        for (const VoiceWord &w : voiceWords) {
            v.emplace_back(QString::fromUtf8(w.text), &w);
        }
        std::stable_sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        return v;
    }();
    return words;
}

const QStringList &instrumentWordList()
{
    static const QStringList list = [] {
        QStringList l;
        for (const char *w : instrumentWords) {
            l << QString::fromUtf8(w);
        }
        return l;
    }();
    return list;
}

const QString numberPattern = QStringLiteral(
    R"((?:\d{1,2}(?:st|nd|rd|th|er|e|ème|eme|º|°|ª|o|a)?|[ivx]{1,4}|primo|prima|primus|secondo|seconda|secundus|terzo|terza|tertius))");

// What may follow a voice word to number it: "1", " II", ". 1", " 2.", "(1)",
// "1st", " 1/2", " I & II".
const QRegularExpression &numbering()
{
    static const QRegularExpression re(QStringLiteral(R"(^[\s.:_#-]*\(?\s*)") + numberPattern
                                       + QStringLiteral(R"(\.?(?:\s*(?:[/&+,-]|and|und|og|och|et|e|y)\s*)")
                                       + numberPattern + QStringLiteral(R"(\.?)*\s*\)?\.?$)"));
    return re;
}

// An ordinal before the voice word: "1. Tenor", "2nd Bass", "II. Bass", "Primo Tenore".
const QRegularExpression &leadingOrdinal()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:\d{1,2}(?:st|nd|rd|th|er|e|ème|eme|º|°|ª|o|a)?\.?|[ivx]{1,4}\.|first|second|third|fourth|)"
        R"(erste[rn]?|zweite[rn]?|dritte[rn]?|vierte[rn]?|premier|première|seconde|primo|prima|secondo|seconda)\s+)"));
    return re;
}

// What joins two voice words on one staff: "Soprano/Alto", "T & B", "Tenor und Bass".
const QRegularExpression &pairJoin()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:\s*[/&+,-]\s*|\s+(?:and|und|og|och|et|e|y)\s+))"));
    return re;
}

struct WordAt {
    const VoiceWord *word;
    qsizetype end;
};

// The longest voice word at pos that ends where a word ends.
std::optional<WordAt> voiceWordAt(const QString &line, qsizetype pos)
{
    const QStringView from = QStringView(line).mid(pos);
    for (const auto &[text, word] : wordsLongestFirst()) {
        if (from.startsWith(text)) {
            const qsizetype end = pos + text.size();
            if (end == line.size() || !line[end].isLetter()) {
                return WordAt{word, end};
            }
        }
    }
    return std::nullopt;
}

// Whether rest begins (after blanks and signs) with an instrument's name.
bool beginsWithInstrument(const QString &rest)
{
    qsizetype i = 0;
    while (i < rest.size() && !rest[i].isLetter()) {
        ++i;
    }
    QString word;
    for (; i < rest.size() && (rest[i].isLetter() || rest[i] == QLatin1Char('.')); ++i) {
        if (rest[i] != QLatin1Char('.')) {
            word += rest[i];
        }
    }
    return !word.isEmpty() && instrumentWordList().contains(word);
}

bool isNumbering(const QString &rest) { return numbering().match(rest).hasMatch(); }

// The combined voice of two voices on one staff, where the program has one.
std::optional<Instrument> pairOf(Instrument a, Instrument b)
{
    const auto is = [&](Instrument x, Instrument y) { return (a == x && b == y) || (a == y && b == x); };
    if (is(Instrument::soprano, Instrument::alt)) {
        return Instrument::sa;
    }
    if (is(Instrument::tenor, Instrument::basso)) {
        return Instrument::tb;
    }
    return std::nullopt;
}

// The voice a lower-case label names by the rules after the table.
std::optional<Instrument> voiceOfLabel(QString line)
{
    // "[Superius]", "(Bass)": editors' brackets round the whole name.
    if (line.size() > 2 && (line.front() == QLatin1Char('[') || line.front() == QLatin1Char('('))
        && (line.back() == QLatin1Char(']') || line.back() == QLatin1Char(')'))) {
        line = line.mid(1, line.size() - 2).trimmed();
    }
    qsizetype pos = 0;
    if (const QRegularExpressionMatch m = leadingOrdinal().match(line); m.hasMatch()) {
        pos = m.capturedLength();
    }
    const std::optional<WordAt> first = voiceWordAt(line, pos);
    if (!first) {
        return std::nullopt;
    }
    const bool letter = std::strlen(first->word->text) == 1;
    if (letter && pos > 0) {
        return std::nullopt;
    }
    const QString rest = line.mid(first->end);
    if (rest.isEmpty()) {
        // A letter alone is the table's to know ("S", "S."); it knows no other.
        return letter ? std::nullopt : std::optional(first->word->instrument);
    }
    if (isNumbering(rest)) {
        return first->word->instrument;
    }
    if (const QRegularExpressionMatch join = pairJoin().match(rest); join.hasMatch()) {
        if (const std::optional<WordAt> second = voiceWordAt(rest, join.capturedLength())) {
            const QString after = rest.mid(second->end);
            if (after.isEmpty() || isNumbering(after)) {
                if (const auto both = pairOf(first->word->instrument, second->word->instrument)) {
                    return both;
                }
            }
        }
    }
    if (!first->word->goesOn || beginsWithInstrument(rest)) {
        return std::nullopt;
    }
    return first->word->instrument;
}

// The part's own label: the first line of text that is not blank, its blanks
// made single. A name in several lines ("Soprano" over "Oboe 1,2" over
// "Violin 1") names the voice first and its doubling instruments below.
QString ownLabel(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    for (const QString &line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString label = line.simplified();
        if (!label.isEmpty()) {
            return label;
        }
    }
    return {};
}

// Whether a lyric is words: sung text, or one letter written as a syllable
// ("O", the "a" of "Glo-ri-a") that is no figure's flat, sharp or natural.
bool isSungLyric(const QString &text, bool hasSyllabic)
{
    if (isSungText(text)) {
        return true;
    }
    if (!hasSyllabic) {
        return false;
    }
    const QString t = text.trimmed();
    return t.size() == 1 && t[0].isLetter() && !QStringLiteral("bBnNxX").contains(t[0]);
}

bool notesCarryLyrics(const Part &part)
{
    for (const auto &m : part.measures) {
        for (const auto &n : m->notes) {
            for (const Lyric &l : n->lyrics) {
                if (isSungLyric(l.text, l.syllabic != LyricSyllabic::nul)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

NamedVoice voiceFromName(const QString &partName, const QString &partAbbreviation)
{
    if (const auto i = inTable(abbreviationTable, partAbbreviation.toLower())) {
        return {*i, tableLabel(*i)};
    }
    if (const auto i = inTable(nameTable, partName.toLower())) {
        return {*i, tableLabel(*i)};
    }
    // The name decides; the abbreviation only for a part without a name, as a
    // short one ("T 1", "B 2") is shared by too many instruments.
    const QString name = ownLabel(partName);
    const QString label = name.isEmpty() ? ownLabel(partAbbreviation) : name;
    const QString lower = label.toLower();
    // A table text with blanks round it ("S ") or above other lines ("Bass" over "Continuo").
    if (const auto i = name.isEmpty() ? inTable(abbreviationTable, lower) : inTable(nameTable, lower)) {
        return {*i, label};
    }
    if (const auto i = voiceOfLabel(lower)) {
        return {*i, label};
    }
    return {Instrument::instrumental, partName};
}

bool isSungText(const QString &lyricText)
{
    // Words have two letters or more, or are one letter of a script beyond
    // ASCII (a Chinese or Japanese syllable, "à"); a figure with a flat ("b7")
    // has one ASCII letter at most.
    int letters = 0;
    for (const char32_t c : QStringView(lyricText).toUcs4()) {
        if (QChar::isLetter(c) && (c >= 128 || ++letters == 2)) {
            return true;
        }
    }
    return false;
}

bool partElementCarriesLyrics(pugi::xml_node partElement)
{
    bool found = false;
    const auto children = [&](pugi::xml_node element, const char *name, auto &&f) {
        forEachChildElement(element, [&](pugi::xml_node c) {
            if (!found && xmlIsNamed(c, name)) {
                f(c);
            }
        });
    };
    children(partElement, "measure", [&](pugi::xml_node measure) {
        children(measure, "note", [&](pugi::xml_node note) {
            children(note, "lyric", [&](pugi::xml_node lyric) {
                const bool hasSyllabic = xmlFirstChild(lyric, "syllabic");
                children(lyric, "text", [&](pugi::xml_node text) { found = isSungLyric(xmlText(text), hasSyllabic); });
            });
        });
    });
    return found;
}

bool partMayBeSung(pugi::xml_node partElement, const QString &partName, const QString &partAbbreviation)
{
    if (voiceFromName(partName, partAbbreviation).instrument != Instrument::instrumental
        || partElementCarriesLyrics(partElement)) {
        return true;
    }
    logLine(QStringLiteral("identifyInstrument : ") + partName + QStringLiteral(" = instrumental"));
    return false;
}

std::optional<double> medianMidiPitch(const Part &part)
{
    std::vector<int> pitches;
    for (const auto &m : part.measures) {
        for (const auto &n : m->notes) {
            if (n->isRest || n->isUnpitched || n->isGrace || !n->pitch) {
                continue;
            }
            try {
                pitches.push_back(n->soundMidiIdentity());
            } catch (const std::exception &) {
                // A pitch that names no note (read and logged as such) has no height to count.
            }
        }
    }
    if (pitches.empty()) {
        return std::nullopt;
    }
    const auto middle = pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2);
    std::nth_element(pitches.begin(), middle, pitches.end());
    if (pitches.size() % 2 == 1) {
        return *middle;
    }
    return (*std::max_element(pitches.begin(), middle) + *middle) / 2.0;
}

Instrument voiceGroupOfMedian(double medianMidi)
{
    // Between the middles of the four voices' usual ranges (about A4, E4, A3
    // and D3): G4 and above soprano, D4 to F sharp 4 alto, G3 to C sharp 4
    // tenor, below that bass. The voices of the chorales and madrigals beside
    // the project fall on their own side of these but for a very high alto
    // and a very high bass.
    if (medianMidi >= 67) {
        return Instrument::soprano;
    }
    if (medianMidi >= 62) {
        return Instrument::alt;
    }
    if (medianMidi >= 55) {
        return Instrument::tenor;
    }
    return Instrument::basso;
}

bool settleVoiceFromNotes(Part &part)
{
    if (part.instrument != Instrument::instrumental) {
        part.recognisedBy = RecognisedBy::name;
        return true;
    }
    if (!notesCarryLyrics(part)) {
        return false;
    }
    const std::optional<double> median = medianMidiPitch(part);
    // Words under nothing but rests and grace notes give no range; such a part is a solo.
    part.instrument = median ? voiceGroupOfMedian(*median) : Instrument::solo;
    const QString own = ownLabel(part.partName);
    part.voiceName = own.isEmpty() ? QStringLiteral("Voice") : own;
    part.recognisedBy = RecognisedBy::range;
    // A tenor reads the treble clef an octave lower, as a part named tenor does.
    if (part.instrument == Instrument::tenor && part.partParameters
        && part.partParameters->clef == Clef::treble) {
        part.partParameters->clef = Clef::trebleTenor;
    }
    logLine(QStringLiteral("identifyInstrument : ") + part.partName + QStringLiteral(" = ") + enumText(part.instrument)
            + QStringLiteral(" by the median pitch of its notes")
            + (median ? QStringLiteral(" (MIDI ") + QString::number(*median) + QStringLiteral(")") : QString()));
    return true;
}

const char *recognisedByText(RecognisedBy by) { return by == RecognisedBy::range ? "range" : "name"; }

Instrument identifyInstrumentEnum(const QString &partName, const QString &partAbbreviation)
{
    const Instrument instrument = voiceFromName(partName, partAbbreviation).instrument;
    if (instrument == Instrument::instrumental) {
        logLine(QStringLiteral("identifyInstrument : ") + partName + QStringLiteral(" = instrumental"));
    }
    return instrument;
}

void identifyInstrument(Part &part, const QString &name, const QString &abbreviation)
{
    const NamedVoice voice = voiceFromName(name, abbreviation);
    part.instrument = voice.instrument;
    part.voiceName = voice.voiceName;
    part.recognisedBy = RecognisedBy::name;
}
