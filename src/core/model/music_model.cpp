/*
 * Implements the score model's queries: text forms of enumerations, conversions from MusicXML
 * texts and fifths values, the pitch identities of notes, the x positions of measures, and the
 * reset and take-over of a whole score. Measure positions come from a part's measure durations
 * times its partParameters spacing. Once the score is marked as widened for lyrics, they come from
 * the score's measureEndPositions instead. Score::init and Score::adopt both clear the parts
 * before the rest of the state, and adopt swaps the tempo object instead of copying it. The
 * accompaniment helpers look only at the score's accompaniment list.
 */
#include "core/model/music_model.h"

#include "core/base/logging.h"
#include "core/base/pitch.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace {

// Every failing model query ends here. Being noreturn, callers such as Beam::getSlope need no
// value after the call.
[[noreturn]] void raiseModelError(const QString &text) { throw std::runtime_error(text.toStdString()); }

QString numText(int v) { return QString::number(v); }

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

template <size_t N>
QString enumName(const char *prefix, const std::array<const char *, N> &names, int v)
{
    // A value outside the table (an int cast into the enumeration) gives "Prefix.?" instead of
    // reading past the array, so enumText never fails; e.g. NoteType value 9 gives "NoteType.?".
    if (v < 0 || v >= static_cast<int>(N)) {
        return QString::fromUtf8(prefix) + QStringLiteral(".?");
    }
    return QString::fromUtf8(prefix) + QLatin1Char('.') + QString::fromUtf8(names[static_cast<size_t>(v)]);
}

// Each table is indexed by its enumeration's value cast to int, so its entries must stay in the
// order of the enumerators and match their count (8, 42, 12, 9, 6, 4, 8, 4, 5, 6, 3, 4).
constexpr std::array<const char *, 8> instrumentNames = {"soprano", "alt", "tenor", "basso", "solo", "sa", "tb",
                                                         "instrumental"};
constexpr std::array<const char *, 42> baseToneNames = {
    "c1", "d1", "e1", "f1", "g1", "a1", "b1", "c2", "d2", "e2", "f2", "g2", "a2", "b2",
    "c3", "d3", "e3", "f3", "g3", "a3", "b3", "c4", "d4", "e4", "f4", "g4", "a4", "b4",
    "c5", "d5", "e5", "f5", "g5", "a5", "b5", "c6", "d6", "e6", "f6", "g6", "a6", "b6"};
constexpr std::array<const char *, 12> scaleNames = {"cMajor",      "cSharpMajor", "dMajor", "dSharpMajor",
                                                     "eMajor",      "fMajor",      "fSharpMajor", "gMajor",
                                                     "gSharpMajor", "aMajor",      "aSharpMajor", "bMajor"};
constexpr std::array<const char *, 9> noteTypeNames = {"whole", "half", "quarter", "eighth", "a16th",
                                                       "a32th", "a64th", "nul",     "unknown"};
constexpr std::array<const char *, 6> beamTypeNames = {"begin", "end", "contnue", "forwardhook", "backwardhook",
                                                       "unknown"};
constexpr std::array<const char *, 4> locationNames = {"left", "right", "nul", "unknown"};
constexpr std::array<const char *, 8> styleNames = {"lightlight", "light", "regular", "lightheavy",
                                                    "heavylight", "heavy", "nul",     "unknown"};
constexpr std::array<const char *, 4> repeatNames = {"forward", "backward", "nul", "unknown"};
constexpr std::array<const char *, 5> endingNames = {"start", "stop", "discontinue", "nul", "unknown"};
constexpr std::array<const char *, 6> syllabicNames = {"single", "begin", "middle", "end", "nul", "unknown"};
constexpr std::array<const char *, 3> clefNames = {"treble", "trebleTenor", "bass"};
constexpr std::array<const char *, 4> accidentalNames = {"sharp", "flat", "natural", "nul"};

// The first part's last measure index stands for the whole score. Without a score or parts, the
// part's own count is used, and an empty part gives -1.
int lastMeasureIndexOfFirstPart(const Part &part)
{
    const Score *s = part.score();
    if (!s || s->parts.empty()) {
        return static_cast<int>(part.measures.size()) - 1;
    }
    return static_cast<int>(s->parts.front()->measures.size()) - 1;
}

// Start of measure i in divisions; the part's whole length past its last measure.
double measureStart(const Part &part, int i)
{
    // A negative index counts as the start (0). An index past the last measure gives the part's
    // whole duration, so asking for the measure after the last one yields where the part ends.
    if (i < 0) {
        return 0;
    }
    if (i < static_cast<int>(part.measures.size())) {
        return part.measures[static_cast<size_t>(i)]->startDuration;
    }
    return part.duration;
}

} // namespace

// ---------------------------------------------------------------- enumerations

QString enumText(Instrument v) { return enumName("Instrument", instrumentNames, static_cast<int>(v)); }
QString enumText(BaseTone v) { return enumName("BaseTone", baseToneNames, static_cast<int>(v)); }
QString enumText(Scale v) { return enumName("Scale", scaleNames, static_cast<int>(v)); }
QString enumText(NoteType v) { return enumName("NoteType", noteTypeNames, static_cast<int>(v)); }
QString enumText(BeamType v) { return enumName("BeamType", beamTypeNames, static_cast<int>(v)); }
QString enumText(BarLineLocation v) { return enumName("BarLineLocation", locationNames, static_cast<int>(v)); }
QString enumText(BarLineStyle v) { return enumName("BarLineStyle", styleNames, static_cast<int>(v)); }
QString enumText(BarLineRepeat v) { return enumName("BarLineRepeat", repeatNames, static_cast<int>(v)); }
QString enumText(BarLineEndingType v) { return enumName("BarLineEndingType", endingNames, static_cast<int>(v)); }
QString enumText(LyricSyllabic v) { return enumName("LyricSyllabic", syllabicNames, static_cast<int>(v)); }
QString enumText(Clef v) { return enumName("Clef", clefNames, static_cast<int>(v)); }
QString enumText(Accidental v) { return enumName("Accidental", accidentalNames, static_cast<int>(v)); }

// ---------------------------------------------------------------- module functions

Scale scaleFromFifths(int fifths)
{
    // Negative fifths map to sharp-named scales, e.g. -2 gives aSharpMajor. Values 6, 7 and
    // anything else fall through to cMajor, as does 0.
    switch (fifths) {
    case 1: return Scale::gMajor;
    case 2: return Scale::dMajor;
    case 3: return Scale::aMajor;
    case 4: return Scale::eMajor;
    case 5: return Scale::bMajor;
    case -1: return Scale::fMajor;
    case -2: return Scale::aSharpMajor;
    case -3: return Scale::dSharpMajor;
    case -4: return Scale::gSharpMajor;
    case -5: return Scale::cSharpMajor;
    case -6: return Scale::fSharpMajor;
    default: return Scale::cMajor;
    }
}

int beatUnitValueFromText(const QString &text)
{
    // The comparison is exact and case-sensitive, so "Quarter", "32nd" and "64th" all give 0.
    if (text == QLatin1String("whole")) return 1;
    if (text == QLatin1String("half")) return 2;
    if (text == QLatin1String("quarter")) return 4;
    if (text == QLatin1String("eighth")) return 8;
    if (text == QLatin1String("16th")) return 16;
    return 0;
}

int dynamicsVolume(const QString &text)
{
    // "mf" lies between "mp" and "f".
    static const std::pair<const char *, int> table[] = {{"fff", 100}, {"ff", 95}, {"mf", 65}, {"f", 75},
                                                         {"dim.", 65}, {"mp", 55}, {"p", 45},  {"pp", 35},
                                                         {"ppp", 30}};
    // The table is scanned in order and each text is compared whole, so "f" never matches "ff".
    // The first equal entry wins, and "dim." gives the same 65 as "mf".
    for (const auto &[t, v] : table) {
        if (text == QLatin1String(t)) {
            return v;
        }
    }
    return -1;
}

double noteLength(NoteType type)
{
    const int i = static_cast<int>(type);
    // noteLengthList has seven entries, so nul (7) and unknown (8) fall outside it and give 0;
    // e.g. eighth (3) gives 1.
    return i >= 0 && i < static_cast<int>(noteLengthList.size()) ? noteLengthList[static_cast<size_t>(i)] : 0.0;
}

int clefOffset(Clef clef)
{
    switch (clef) {
    case Clef::treble: return 23;
    case Clef::trebleTenor: return 16;
    case Clef::bass: return 11;
    }
    // Reached only for a value outside the three enumerators, which is then treated as treble.
    return 23;
}

// ---------------------------------------------------------------- small records

QString BarLine::toString() const
{
    return QStringLiteral("BarLine - style: ") + enumText(style) + QStringLiteral(", ending: ") + enumText(ending)
           + QStringLiteral(", location: ") + enumText(location) + QStringLiteral(", repeat: ") + enumText(repeat);
}

QString Lyric::toString() const
{
    return QStringLiteral("Lyric - syllabic: ") + enumText(syllabic) + QStringLiteral(", text: ") + text;
}

// ---------------------------------------------------------------- beams

double Beam::startNoteHorPos() const { return parts.front()->note->horPos; }
double Beam::endNoteHorPos() const { return parts.back()->note->horPos; }
double Beam::startNoteVertPos() const { return parts.front()->note->vertPos; }
double Beam::endNoteVertPos() const { return parts.back()->note->vertPos; }
double Beam::startVertPos() const { return parts.front()->vertPos; }
double Beam::endVertPos() const { return parts.back()->vertPos; }

// The slope is looked up in the part's beams map by the main beam part's beamId. It raises both
// when the note has no main beam and when that id has no entry in the map.
double Beam::getSlope(const Part &part, const Note &note)
{
    if (!note.beamPart1) {
        raiseModelError(QStringLiteral("Beam.getSlope: the note has no main beam"));
    }
    auto it = part.beams.find(note.beamPart1->beamId);
    if (it == part.beams.end()) {
        raiseModelError(QStringLiteral("Beam.getSlope: the note's main beam is missing"));
    }
    return it->second->slope;
}

// ---------------------------------------------------------------- parameters

void PartCurrentParameters::setTimeSignature(int b, int bt)
{
    beats = b;
    beatType = bt;
}

void PartCurrentParameters::setInitialClef(const QString &clefSign, Instrument instrument)
{
    // Sign "F" gives bass and "C" gives trebleTenor. Any other sign, including an empty one, gives
    // treble, except for a tenor part, which gets trebleTenor.
    if (clefSign == QLatin1String("F")) {
        clef = Clef::bass;
    } else if (clefSign == QLatin1String("C")) {
        clef = Clef::trebleTenor;
    } else {
        clef = instrument == Instrument::tenor ? Clef::trebleTenor : Clef::treble;
    }
}

// ---------------------------------------------------------------- Note

Measure *Note::measure() const { return static_cast<Measure *>(parent); }

// A note's parent is its Measure, whose parent is the Part. A note without a parent gives null
// here, and measure() gives null too.
Part *Note::part() const { return parent ? static_cast<Part *>(parent->parent) : nullptr; }

QString Note::soundFileIdentity() const
{
    if (!pitch) {
        raiseModelError(QStringLiteral("soundFileIdentity: the note has no pitch"));
    }
    // The natural name is step then octave, e.g. "C" + "4" gives "C4". An unaltered pitch returns
    // this name without any range check.
    const QString natural = pitch->step + pitch->octave;
    if (pitch->alter == 0) {
        return natural;
    }
    const int at = sampleIdentityKey(natural);
    if (at < lowestScoreKey || at > highestScoreKey) {
        raiseModelError(QStringLiteral("soundFileIdentity: ") + natural + QStringLiteral(" is outside C1 to B6"));
    }
    // The alter is added in long long, so a huge alter cannot overflow int before the second range
    // check. E.g. C4 with alter 1 looks up the key one above C4's key.
    const long long target = static_cast<long long>(at) + pitch->alter;
    if (target < lowestScoreKey || target > highestScoreKey) {
        raiseModelError(QStringLiteral("soundFileIdentity: ") + natural + QStringLiteral(" altered by ")
                        + numText(pitch->alter) + QStringLiteral(" is outside C1 to B6"));
    }
    return sampleIdentityOfKey(static_cast<int>(target));
}

int Note::soundMidiIdentity() const
{
    if (!pitch) {
        raiseModelError(QStringLiteral("soundMidiIdentity: the note has no pitch"));
    }
    // Octave, step and key are checked in turn, each raising with its own message. midiKey yields
    // nothing when the result is too large.
    const auto octave = octaveNumber(pitch->octave);
    if (!octave) {
        raiseModelError(QStringLiteral("soundMidiIdentity: octave \"") + pitch->octave
                        + QStringLiteral("\" is not an integer"));
    }
    if (semitoneOfStep(pitch->step) < 0) {
        raiseModelError(QStringLiteral("soundMidiIdentity: step \"") + pitch->step
                        + QStringLiteral("\" is no note name"));
    }
    const auto key = midiKey(pitch->step, pitch->alter, *octave);
    if (!key) {
        raiseModelError(QStringLiteral("soundMidiIdentity: the pitch is too large"));
    }
    return *key;
}


QString Note::toString() const
{
    return QStringLiteral("Note - ") + enumText(noteType) + QStringLiteral(", ") + numText(stemDirection)
           + QStringLiteral(", dot: ") + boolText(isDotted) + QStringLiteral(", duration: ") + numText(duration)
           + QStringLiteral(", ") + enumText(accidental);
}

// ---------------------------------------------------------------- Measure

Part *Measure::part() const { return static_cast<Part *>(parent); }


QString Measure::toString() const
{
    QString out = QStringLiteral("Measure ") + number + QStringLiteral(",  ") + numText(static_cast<int>(notes.size()))
                  + QStringLiteral(" noter ");
    for (const auto &n : notes) {
        out += QStringLiteral("\n -- ") + n->toString();
    }
    return out;
}

// ---------------------------------------------------------------- Part

Score *Part::score() const { return static_cast<Score *>(parent); }

int Part::measureIndex(const QString &number) const
{
    // The search is linear and returns the first match. A number found nowhere gives 0, the same
    // as the first measure, so callers cannot tell the two apart.
    for (size_t i = 0; i < measures.size(); ++i) {
        if (measures[i]->number == number) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

double Part::measureStartPos(int i) const
{
    // Without partParameters the spacing is 0, so every result except the widened-for-lyrics one
    // is 0.
    const double s = partParameters ? partParameters->sizePerDivision : 0.0;
    if (measures.empty()) {
        return 0;
    }
    if (const Score *sc = score(); sc && sc->measuresWidenedForLyrics && !sc->measureEndPositions.empty()) {
        // Widened measures are no longer their length times the spacing: their places were kept.
        const int last = static_cast<int>(sc->measureEndPositions.size()) - 1;
        // Measure i starts where measure i-1 ends. Past the list the index is clamped to the last
        // end; e.g. ends {100, 220, 340}: i=2 gives 220, i=9 gives min(9,3)-1 = 2, i.e. 340.
        return i <= 0 ? 0.0 : sc->measureEndPositions[static_cast<size_t>(std::min(i, last + 1) - 1)];
    }
    // Past the first part's last measure, the start is the end of this part's measure i-1 (clamped
    // to its last). For i == 1 that measure's start is left out. E.g. start 96, duration 48,
    // spacing 2 gives (48+96)*2 = 288.
    if (i > lastMeasureIndexOfFirstPart(*this)) {
        const int prev = std::min(i - 1, static_cast<int>(measures.size()) - 1);
        const Measure &m = *measures[static_cast<size_t>(prev)];
        return (m.duration + (i == 1 ? 0 : m.startDuration)) * s;
    }
    return (i <= 0 ? 0.0 : measureStart(*this, i)) * s;
}

double Part::measureEndPos(int i) const
{
    const double s = partParameters ? partParameters->sizePerDivision : 0.0;
    if (i < 0 || measures.empty()) {
        return 0;
    }
    // Indexes past the first part's last measure are clamped to it. If the first part is empty
    // this gives -1, which the check below turns into 0.
    i = std::min(i, lastMeasureIndexOfFirstPart(*this));
    if (const Score *sc = score(); i >= 0 && sc && sc->measuresWidenedForLyrics && !sc->measureEndPositions.empty()) {
        return sc->measureEndPositions[static_cast<size_t>(std::min<int>(i, static_cast<int>(sc->measureEndPositions.size()) - 1))];
    }
    if (i < 0) {
        return 0;
    }
    if (i >= static_cast<int>(measures.size())) {
        // An index past this part's own measures, but within the first part's, gives this part's
        // whole length.
        return duration * s;
    }
    // End is start plus duration, with the start taken as 0 for the first measure; e.g. start 96,
    // duration 48, spacing 2 gives 288.
    return ((i == 0 ? 0.0 : measureStart(*this, i)) + measures[static_cast<size_t>(i)]->duration) * s;
}

QString Part::toString() const
{
    QString out = QStringLiteral("Part ") + id + QStringLiteral(", ") + partName + QStringLiteral(", ")
                  + partAbbreviation + QStringLiteral(",  ") + numText(static_cast<int>(measures.size()))
                  + QStringLiteral(" takter ");
    for (const auto &m : measures) {
        out += QStringLiteral("\n - ") + m->toString();
    }
    return out;
}

// ---------------------------------------------------------------- Score

Score::Score() : ownParameters(std::make_unique<ScoreTempo>(this))
{
    // scoreTempo, the pointer every ScoreElement carries, is aimed at the tempo object this score
    // owns from the start.
    scoreTempo = ownParameters.get();
}

Score::~Score() = default;

void Score::adopt(Score &&other)
{
    // Without this, clearing this score's parts first would destroy the very parts about to be
    // taken over.
    if (&other == this) {
        return;
    }
    // The parts first: they point into the document and slots of the score before.
    parts.clear();
    accompaniment.clear();
    // Fields are carried over one by one, so a field added to Score must be added here too, or
    // adopt leaves its old value. parent and partParameters are not carried over.
    title = std::move(other.title);
    textHash = std::move(other.textHash);
    parts = std::move(other.parts);
    accompaniment = std::move(other.accompaniment);
    measureEndPositions = std::move(other.measureEndPositions);
    measuresWidenedForLyrics = other.measuresWidenedForLyrics;
    playOrder = std::move(other.playOrder);
    beats = other.beats;
    beatType = other.beatType;
    perMinute = other.perMinute;
    beatUnit = other.beatUnit;
    soundTempo = other.soundTempo;
    divisions = other.divisions;
    noteTypeCount = other.noteTypeCount;
    maxSpaceAbove = other.maxSpaceAbove;
    maxSpaceBelow = other.maxSpaceBelow;
    distanceBetweenParts = other.distanceBetweenParts;
    duration = other.duration;
    startDuration = other.startDuration;
    width = other.width;
    horPos = other.horPos;
    endHorPos = other.endHorPos;
    vertPos = other.vertPos;
    // The tempo object moves whole, so the notes and measures that point to it still do.
    std::swap(ownParameters, other.ownParameters);
    ownParameters->score = this;
    other.ownParameters->score = &other;
    scoreTempo = ownParameters.get();
    other.scoreTempo = other.ownParameters.get();
    // Only the parts need a new parent. Their measures and notes point to the parts and to the
    // swapped tempo object, which both stay where they are.
    for (auto *list : {&parts, &accompaniment}) {
        for (auto &part : *list) {
            part->parent = this;
            if (part->ownParameters) {
                part->ownParameters->score = this;
            }
        }
    }
    // Clears other completely, including resetting the tempo object it received in the swap.
    other.init();
}

void Score::setDefaultTimeSignature(int b, int bt)
{
    // Each default fills only a field still 0, so a value read earlier from the file wins. init
    // puts them back to 0 for the next score.
    if (beats == 0) beats = b;
    if (beatType == 0) beatType = bt;
}

void Score::setDefaultMetronome(int pm, int bu)
{
    if (perMinute == 0) perMinute = pm;
    if (beatUnit == 0) beatUnit = bu;
}

void Score::setDefaultSoundTempo(int tempo)
{
    if (soundTempo == 0) soundTempo = tempo;
}

void Score::setDefaultDivisions(int d)
{
    if (divisions == 0) divisions = d;
}

int Score::nbrSignatures() const
{
    if (parts.empty() || !parts.front()->partParameters) {
        return 0;
    }
    // Flats and sharps count alike; e.g. fifths -3 gives 3.
    return std::abs(parts.front()->partParameters->fifths);
}

void Score::init()
{
    // The parts point into the previous document; drop them before it.
    parts.clear();
    accompaniment.clear();
    textHash.clear();
    measureEndPositions.clear();
    measuresWidenedForLyrics = false;
    playOrder = PlayOrder();
    noteTypeCount.fill(0);
    // init does not reset title, startDuration, horPos or vertPos.
    beats = beatType = perMinute = beatUnit = soundTempo = divisions = 0;
    // Each score starts its layout afresh: a wide score before must not leave
    // its width or gaps to the next one.
    width = 0;
    duration = 0;
    endHorPos = 0;
    maxSpaceAbove = maxSpaceBelow = distanceBetweenParts = 0;

    ScoreTempo &p = *ownParameters;
    // The tempo object is reset in place rather than replaced, so notes and measures that point to
    // it stay valid. A quarter then lasts 1000/1 ms.
    p.beats = p.beatType = p.perMinute = p.beatUnit = p.soundTempo = p.divisions = 0;
    p.millisecondsPerDivision = 500;
    p.quarterMsNumerator = 1000;
    p.quarterMsDenominator = 1;
    p.sizePerDivision = 0;
    p.tempoChanges.clear();
    p.fermataHolds.clear();
}

// n staves plus the n-1 gaps between them; e.g. n=3 with a gap of 20 gives 3*44 + 2*20 = 172.
double Score::heightSystemLine(int n) const { return n * staffHeight + distanceBetweenParts * (n - 1); }

// The bracket drawn beside a system is 30 taller than its lines.
double Score::heightSystemParanthese(int n) const { return heightSystemLine(n) + 30; }

QString Score::toString() const
{
    QString out = title + QStringLiteral(",  ") + numText(static_cast<int>(parts.size())) + QStringLiteral(" stemmer ");
    for (const auto &p : parts) {
        out += QStringLiteral("\n") + p->toString();
    }
    return out;
}


void setAccompanimentSounding(Score &score, bool on)
{
    for (auto &part : score.accompaniment) {
        // Every accompaniment part is switched, percussion parts included, though
        // accompanimentSounding and hasSoundingAccompaniment ignore those.
        part->soundIconColumn.flags = {on, on, on};
    }
}

bool accompanimentSounding(const Score &score)
{
    return std::any_of(score.accompaniment.begin(), score.accompaniment.end(),
                       [](const auto &part) { return !part->percussion && part->soundIconColumn.active(); });
}

bool hasSoundingAccompaniment(const Score &score)
{
    return std::any_of(score.accompaniment.begin(), score.accompaniment.end(),
                       [](const auto &part) { return !part->percussion; });
}

// g holds the soprano, alto, tenor and bass switches in that order. A single voice copies its
// group's switch to all three sub-voices, and solo follows soprano. For sa, sub-voice 1 follows
// soprano and sub-voices 2 and 3+ follow alto; tb does the same with tenor and bass. Instrumental
// parts get all three flags off.
std::array<bool, 3> soundIconFlagsFor(Instrument instrument, const std::array<bool, 4> &g)
{
    switch (instrument) {
    case Instrument::soprano:
        return {g[0], g[0], g[0]};
    case Instrument::alt:
        return {g[1], g[1], g[1]};
    case Instrument::tenor:
        return {g[2], g[2], g[2]};
    case Instrument::basso:
        return {g[3], g[3], g[3]};
    case Instrument::solo:
        return {g[0], g[0], g[0]};
    case Instrument::sa:
        return {g[0], g[1], g[1]};
    case Instrument::tb:
        return {g[2], g[3], g[3]};
    case Instrument::instrumental:
        break;
    }
    return {false, false, false};
}
