#pragma once
// The score model: one MusicXML score in memory, with its small queries. It
// knows nothing of where a score comes from or how it is played: the score
// reader (core/reading/score_reader) makes a new score from a document, the
// layout (core/layout) adds times, x and y positions, beams, volumes and the
// order of play, and loading a file or web address (core/files/score_loading)
// reads a score aside and swaps it in only when it read well. What changes
// while a score is practised (the measure played, the speed, the scroll
// position) belongs to playback and the view, never to the model.
//
// Ownership: Score owns its Parts, a Part its Measures and its Beams, Slurs and
// Ties, a Measure its Notes, Directions, Attributes and BarLines, a Note its
// Lyrics, Notations and the beam/slur/tie ends it registered. Every other link
// is a plain non-owning pointer into the same score.
#include "core/model/model_memory.h"

#include <QString>
#include <QStringList>

#include "core/model/play_steps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class Score;
class Part;
class Measure;
class Note;
class ScoreTempo;
class PartCurrentParameters;
class Beam;
class BeamPart;
class SlurOrTiePart;

// ---------------------------------------------------------------- enumerations

enum class Instrument { soprano, alt, tenor, basso, solo, sa, tb, instrumental };

// How a kept part's voice was found: by its name (or abbreviation), or by the range of its sung notes.
enum class RecognisedBy { name, range };

enum class BaseTone {
    c1, d1, e1, f1, g1, a1, b1,
    c2, d2, e2, f2, g2, a2, b2,
    c3, d3, e3, f3, g3, a3, b3,
    c4, d4, e4, f4, g4, a4, b4,
    c5, d5, e5, f5, g5, a5, b5,
    c6, d6, e6, f6, g6, a6, b6
};

enum class Scale {
    cMajor, cSharpMajor, dMajor, dSharpMajor, eMajor, fMajor,
    fSharpMajor, gMajor, gSharpMajor, aMajor, aSharpMajor, bMajor
};

enum class NoteType { whole, half, quarter, eighth, a16th, a32th, a64th, nul, unknown };
enum class BeamType { begin, end, contnue, forwardhook, backwardhook, unknown };
enum class BarLineLocation { left, right, nul, unknown };
enum class BarLineStyle { lightlight, light, regular, lightheavy, heavylight, heavy, nul, unknown };
enum class BarLineRepeat { forward, backward, nul, unknown };
enum class BarLineEndingType { start, stop, discontinue, nul, unknown };
enum class LyricSyllabic { single, begin, middle, end, nul, unknown };
enum class Clef { treble, trebleTenor, bass };
enum class Accidental { sharp, flat, natural, nul };

// Text forms "<Enumeration>.<value>", e.g. "NoteType.quarter" (never fail).
QString enumText(Instrument v);
QString enumText(BaseTone v);
QString enumText(Scale v);
QString enumText(NoteType v);
QString enumText(BeamType v);
QString enumText(BarLineLocation v);
QString enumText(BarLineStyle v);
QString enumText(BarLineRepeat v);
QString enumText(BarLineEndingType v);
QString enumText(LyricSyllabic v);
QString enumText(Clef v);
QString enumText(Accidental v);

// The value at the first position of text in names; the last of values when the
// text is absent or its position has no value (the `unknown` value).
template <typename E>
E enumFromList(const std::vector<E> &values, const QString &text, const QStringList &names)
{
    const qsizetype i = names.indexOf(text);
    if (i < 0 || i >= static_cast<qsizetype>(values.size())) {
        return values.back();
    }
    return values[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------- fixed tables

inline constexpr std::array<const char *, 42> strBaseTone = {
    "C1", "D1", "E1", "F1", "G1", "A1", "B1", "C2", "D2", "E2", "F2", "G2", "A2", "B2",
    "C3", "D3", "E3", "F3", "G3", "A3", "B3", "C4", "D4", "E4", "F4", "G4", "A4", "B4",
    "C5", "D5", "E5", "F5", "G5", "A5", "B5", "C6", "D6", "E6", "F6", "G6", "A6", "B6"};

inline constexpr std::array<const char *, 7> noteTypeList = {
    "whole", "half", "quarter", "eighth", "16th", "32nd", "64th"};

// Length of each note type of noteTypeList in eighths.
inline constexpr std::array<double, 7> noteLengthList = {8, 4, 2, 1, 0.5, 0.25, 0.125};

// Layout constants in logical pixels.
inline constexpr double staffHeight = 44;
inline constexpr double halfSpace = 5.5;
inline constexpr double stemLength = 33;
inline constexpr double topMargin = 40;

// ---------------------------------------------------------------- module functions

// The key of a MusicXML fifths value; cMajor for 0 and anything outside -6..5.
Scale scaleFromFifths(int fifths);
// The note value of a metronome beat unit text (1, 2, 4, 8, 16); 0 when not recognised.
int beatUnitValueFromText(const QString &text);
// The playing volume of a dynamics text; -1 when the text is no known dynamic.
int dynamicsVolume(const QString &text);
// Length in eighths of a note type; 0 for nul and unknown.
double noteLength(NoteType type);
// Offset subtracted from a BaseTone position to give the staff position of a clef.
int clefOffset(Clef clef);

// ---------------------------------------------------------------- small records

struct Pitch {
    QString step = QStringLiteral("C");
    QString octave = QStringLiteral("4");
    int alter = 0;
};

struct Attributes {
    int divisions = 0;
    int beats = 0;
    int beatType = 0;
    int fifths = 0;
    QString clefSign;
    // Octaves the clef sounds away from its sign (-1: the tenor's treble clef with an 8 below).
    int clefOctaveChange = 0;
};

struct BarLine {
    BarLineStyle style = BarLineStyle::nul;
    BarLineRepeat repeat = BarLineRepeat::nul;
    BarLineLocation location = BarLineLocation::nul;
    BarLineEndingType ending = BarLineEndingType::nul;
    // What the order of play needs beyond the kinds above (read by readBarLineOrderMarks).
    QString endingNumber;         // the passes an ending is played on, as written ("1", "1, 2")
    QString endingText;           // the text printed on the ending's bracket ("1."); "" when none is written
    int repeatTimes = 0;          // a backward repeat's times: how often the passage sounds in all (0: not written)
    bool repeatAfterJump = false; // the repeat is taken again after a da capo or dal segno

    QString toString() const;
};

struct Direction {
    QString kind;
    int value = 0;
    int beatUnitValue = 0;
    QString text;
    // The tempo this direction sets (0 where it sets none): a metronome mark
    // (per minute of its beat unit, dotted or not) and a sound tempo in quarters a minute.
    double metronomePerMinute = 0;
    bool beatUnitDotted = false;
    double soundTempo = 0;
    Measure *measure = nullptr;
    int noteIndex = 0;
    Note *note = nullptr;
};

// What a measure's directions, sound elements and bar lines say about jumps
// in the order of play. Names tell several signs apart; "" means absent.
struct JumpMarks {
    QString segno;    // a segno sign stands here: dal segno goes back to this measure
    QString coda;     // the coda begins with this measure
    QString toCoda;   // after a jump back, the music goes on at the coda after this measure
    QString dalSegno; // after this measure, back to the segno (once)
    bool daCapo = false; // after this measure, back to the start (once)
    bool fine = false;   // after a jump back, the music ends with this measure
    int codaSigns = 0;   // coda signs with nothing to tell "to coda" from "coda" (no sound, no words)
};

struct Notation {
    QString name;
    ModelMap<QString, QString> attributes;
};

struct Lyric {
    LyricSyllabic syllabic = LyricSyllabic::nul;
    QString text;
    // A line drawn after the syllable while it is held over the notes that follow.
    bool extend = false;

    QString toString() const;
};

struct WedgePart {
    QString type;
    double horPos = 0;
};

// Sound on/off for a part's sub-voice 1, sub-voice 2, and sub-voice 3 or higher.
struct SoundIconColumn {
    std::array<bool, 3> flags{false, false, false};
    bool active() const { return flags[0] || flags[1] || flags[2]; }
};

// The sound flags (sub-voice 1, 2, 3+) of a part of this instrument, from the
// piano switches of the preset's four voice groups (soprano, alto, tenor, bass).
std::array<bool, 3> soundIconFlagsFor(Instrument instrument, const std::array<bool, 4> &groupPiano);

// Switches the accompaniment's sound on or off: the sound flags of every part of it.
void setAccompanimentSounding(Score &score, bool on);
// Whether some part of the accompaniment that can sound is switched on; false without one.
bool accompanimentSounding(const Score &score);
// Whether the score has an accompaniment part that can sound (one with pitches to play).
bool hasSoundingAccompaniment(const Score &score);

// ---------------------------------------------------------------- beams, slurs, ties

// One note's share of a beam (joined to its beam by the reader).
class BeamPart {
public:
    int beamId = 0;
    int beamNumber = 0;
    BeamType beamType = BeamType::unknown;
    Note *note = nullptr;
    double vertPos = 0;
};

class Beam {
public:
    MODEL_SLOTS
    Beam(int beamNumber, int stemDirection) : stemDirection(stemDirection), beamNumber(beamNumber) {}

    int stemDirection = 1;
    int beamNumber = 1;
    bool isClosed = false;
    std::vector<BeamPart *, ModelAllocator<BeamPart *>> parts;
    double slope = 0;

    // Slope of the main beam of note; raises when the note has no main beam.
    static double getSlope(const Part &part, const Note &note);

    double startNoteHorPos() const;
    double endNoteHorPos() const;
    double startNoteVertPos() const;
    double endNoteVertPos() const;
    double startVertPos() const;
    double endVertPos() const;
};

// One end of a slur or tie (joined to its Slur or Tie by the reader).
class SlurOrTiePart {
public:
    int id = 0;
    int number = 0;
    Note *note = nullptr;
    QString type;
    QString orientation;
    bool isTie = false;
};

class Slur {
public:
    std::vector<SlurOrTiePart *> parts;
    QString orientation;
};

class Tie {
public:
    std::vector<SlurOrTiePart *> parts;
    QString orientation;
};

// ---------------------------------------------------------------- tempo map

// A tempo in force from its place in the score until the next one.
struct TempoChange {
    int measure = 0;       // measure index
    double position = 0;   // quarters from the measure's start
    double quartersPerMinute = 60;
    // The exact length of a quarter, quarterMsNumerator / quarterMsDenominator milliseconds.
    std::int64_t quarterMsNumerator = 1000;
    std::int64_t quarterMsDenominator = 1;
    // The metronome mark as written, to be drawn (beat unit 0 where only a sound tempo says it).
    int beatUnit = 0;
    bool beatUnitDotted = false;
    double perMinute = 0;
};

// A stretch of a measure held under a fermata: the music from `from` to `to`
// (quarters from the measure's start) lasts `extraQuarters` longer than written.
struct FermataHold {
    int measure = 0;
    double from = 0;
    double to = 0;
    double extraQuarters = 0;
};

// ---------------------------------------------------------------- parameters

class PartCurrentParameters {
public:
    explicit PartCurrentParameters(Score *score) : score(score) {}

    Score *score = nullptr;
    Clef clef = Clef::treble;
    Scale scale = Scale::cMajor;
    int fifths = 0;
    int beats = 0;
    int beatType = 0;
    double sizePerDivision = 0;
    // Divisions per quarter this part's durations count in (the part's own, else the score's).
    int divisions = 0;
    // Octaves the clef sounds away from its sign (drawn as an 8 below or above it).
    int clefOctaveChange = 0;

    void setTimeSignature(int beats, int beatType);
    void setInitialClef(const QString &clefSign, Instrument instrument);
};

// The metre and tempo the score is written in, with the defaults the layout
// settled where the file gives none. It says what the file says: the speed
// the singer chooses is playback's, and the tempo at a position comes from
// core/layout/timing.
class ScoreTempo {
public:
    explicit ScoreTempo(Score *score) : score(score) {}

    Score *score = nullptr;
    int beats = 0;
    int beatType = 0;
    int perMinute = 0;
    int beatUnit = 0;
    int soundTempo = 0;
    int divisions = 0;
    int millisecondsPerDivision = 500;
    double sizePerDivision = 0;
    // The exact length of a quarter note, as the quotient
    // quarterMsNumerator / quarterMsDenominator milliseconds.
    std::int64_t quarterMsNumerator = 1000;
    std::int64_t quarterMsDenominator = 1;
    // Every tempo written into the score in the order of measures, the first
    // one at the start (the tempo above); settled by the layout.
    std::vector<TempoChange> tempoChanges;
    // The stretches held under fermatas, in the order of measures.
    std::vector<FermataHold> fermataHolds;
};

// ---------------------------------------------------------------- the tree

class ScoreElement {
public:
    virtual ~ScoreElement() = default;

    ScoreElement *parent = nullptr;
    ScoreTempo *scoreTempo = nullptr;
    PartCurrentParameters *partParameters = nullptr;
    int duration = 0;
    int startDuration = 0;
    double width = 0;
    double horPos = 0;
    double endHorPos = 0;
    double vertPos = 0;
};

class Note : public ScoreElement {
public:
    // A score makes and drops its notes by the ten thousand: they live in the
    // model's slots (model_memory), not one heap block each (so do measures and beams).
    MODEL_SLOTS

    // The fields the layout reads for every note come first, next to the
    // positions, so a pass over tens of thousands of notes touches few cache lines.
    int voice = 0;
    int volume = 65;
    int stemDirection = 1;
    NoteType noteType = NoteType::quarter;
    int subVoiceNo = 1;
    int staffPosition = 5;
    BaseTone baseTone = BaseTone::a4;
    Accidental accidental = Accidental::nul;
    // The sign drawn before the head: the written one, or the one the staff needs (core/layout/accidentals).
    Accidental shownAccidental = Accidental::nul;
    bool isGrace = false;
    bool isDotted = false;
    bool isRest = false;
    // A fermata over the note (1), an inverted one under it (-1), or none (0).
    std::int8_t fermata = 0;
    // A clap, a spoken or a percussion note: drawn at its display step and octave, never sounded.
    bool isUnpitched = false;
    Note *chordPrevious = nullptr;
    Note *chordNext = nullptr;
    std::vector<Lyric, ModelAllocator<Lyric>> lyrics;
    BeamPart *beamPart1 = nullptr;
    BeamPart *beamPart2 = nullptr;
    BeamPart *beamPart3 = nullptr;
    SlurOrTiePart *slurPart1 = nullptr;
    SlurOrTiePart *slurPart2 = nullptr;
    SlurOrTiePart *tieStartPart = nullptr;
    SlurOrTiePart *tieStopPart = nullptr;
    std::optional<Pitch> pitch;
    std::vector<Notation, ModelAllocator<Notation>> notations;

    Measure *measure() const;
    Part *part() const;

    // Sample name of the pitch ("C4sharp"); raises without a pitch or outside C1..B6.
    QString soundFileIdentity() const;
    // MIDI number of the pitch (C4 = 60); raises without a pitch.
    int soundMidiIdentity() const;

    QString toString() const;
};

class Measure : public ScoreElement {
public:
    MODEL_SLOTS

    QString number;
    int numberValue = 0;
    int indexInPart = 0;
    std::vector<std::unique_ptr<Note>, ModelAllocator<std::unique_ptr<Note>>> notes;
    std::unique_ptr<Attributes> attributes;
    std::vector<std::unique_ptr<Direction>, ModelAllocator<std::unique_ptr<Direction>>> directions;
    std::unique_ptr<BarLine> rightBarLine;
    std::unique_ptr<BarLine> leftBarLine;
    // Segno, coda, fine, da capo and dal segno marks; null for the many measures without.
    std::unique_ptr<JumpMarks> jumps;

    Part *part() const;


    QString toString() const;
};

class Part : public ScoreElement {
public:
    QString id;
    int partIndex = 0;
    QString partName;
    QString partAbbreviation;
    Instrument instrument = Instrument::instrumental;
    QString voiceName;
    RecognisedBy recognisedBy = RecognisedBy::name;
    // Drums, claps and the like in the accompaniment: nothing in it has a pitch the piano
    // could play, so it never sounds (its order-of-play marks and tempo still count).
    bool percussion = false;
    SoundIconColumn soundIconColumn;
    int maxLyricLines = 0;
    double lowerExtent = 0;
    double upperExtent = 0;
    double spaceAbove = 10;
    double lyricsHeight = 22;
    double spaceBelow = 35;
    int beats = 0;
    int beatType = 0;
    int perMinute = 0;
    int beatUnit = 0;
    int soundTempo = 0;
    int divisions = 0;
    std::vector<std::unique_ptr<Measure>> measures;
    int beamCount = 0;
    ModelMap<int, std::unique_ptr<Beam>> beams;
    // The same beams in the order they began (the order of their numbers):
    // laying out walks this list, which is cheaper to step through than the map.
    std::vector<Beam *> beamsInOrder;
    ModelMap<int, std::unique_ptr<Slur>> slurs;
    ModelMap<int, std::unique_ptr<Tie>> ties;
    WedgePart wedgeStart;
    WedgePart wedgeEnd;
    std::unique_ptr<PartCurrentParameters> ownParameters;
    // Every beam, slur and tie end registered by the part's notes; the notes,
    // beams, slurs and ties point into these.
    std::deque<BeamPart> beamPartStore;
    std::deque<SlurOrTiePart> slurTiePartStore;

    Score *score() const;

    // Index of the first measure numbered number; 0 when none.
    int measureIndex(const QString &number) const;
    // x where measure index starts (0 for an empty part).
    double measureStartPos(int index) const;
    // x where measure index ends; 0 for a negative index or an empty part.
    double measureEndPos(int index) const;

    QString toString() const;
};

class Score : public ScoreElement {
public:
    Score();
    ~Score() override;
    Score(const Score &) = delete;
    Score &operator=(const Score &) = delete;

    QString title;
    // Hex SHA-256 of the document text the score was read from (set by the loader): which
    // score this is, whatever file or address it came from.
    QString textHash;
    std::vector<std::unique_ptr<Part>> parts;
    // The instrumental parts (piano, organ, continuo ...) in the order of the document: never
    // drawn, but read and timed like the voices, so they can sound under them. Their partIndex
    // goes on after the sung parts'. Read only when the score has a sung part.
    std::vector<std::unique_ptr<Part>> accompaniment;
    std::vector<double> measureEndPositions;
    // Some measures were laid out wider than their length for their lyrics (the layout
    // then keeps their places in measureEndPositions).
    bool measuresWidenedForLyrics = false;
    // The measures in the order they sound as written (repeats, endings, jumps), made once the score is read.
    PlayOrder playOrder;
    int beats = 0;
    int beatType = 0;
    int perMinute = 0;
    int beatUnit = 0;
    int soundTempo = 0;
    int divisions = 0;
    // Notes read per written type (noteTypeList order): the layout spaces by them.
    std::array<int, 7> noteTypeCount{};
    // The largest room above and below a staff of any part, and the gap between staves (layout).
    double maxSpaceAbove = 0;
    double maxSpaceBelow = 0;
    double distanceBetweenParts = 0;

    // The score's metre and tempo (also reachable through scoreTempo).
    ScoreTempo &tempo() { return *ownParameters; }
    const ScoreTempo &tempo() const { return *ownParameters; }

    void setDefaultTimeSignature(int beats, int beatType);
    void setDefaultMetronome(int perMinute, int beatUnit);
    void setDefaultSoundTempo(int tempo);
    void setDefaultDivisions(int divisions);
    // Sharps or flats of the first part's key; 0 without parts.
    int nbrSignatures() const;

    // Clears the score for a new document.
    void init();
    // Takes over everything other holds (a score read aside), leaving other empty;
    // what this score held before is dropped.
    void adopt(Score &&other);

    double heightSystemLine(int numberOfParts) const;
    double heightSystemParanthese(int numberOfParts) const;

    QString toString() const;

private:
    std::unique_ptr<ScoreTempo> ownParameters;
};
