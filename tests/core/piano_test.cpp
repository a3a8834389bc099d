// The piano's keys: positions and their names and samples, the clefs, and the
// ranges of keys they give.
#include "core/piano/clef.h"
#include "core/piano/note_position.h"
#include "core/piano/note_range.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace piano;

// PrintTo placed in Qt's namespace lets googletest find it by argument-dependent lookup and print
// QStrings as text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace piano {
// Failures then show a position by its name, such as "C♯4", rather than as raw bytes.
inline void PrintTo(const NotePosition &p, std::ostream *os) { *os << p.name().toStdString(); }
} // namespace piano

namespace {

// Shorthands for the two kinds of keys the tests build most.
NotePosition white(Note n, int octave) { return {n, octave, Accidental::none}; }
NotePosition sharp(Note n, int octave) { return {n, octave, Accidental::sharp}; }

QStringList names(const QList<NotePosition> &positions)
{
    QStringList out;
    for (const NotePosition &p : positions) {
        out << p.name();
    }
    return out;
}

// The name keeps the written accidental, while the sample names the key that sounds, always
// spelled as a white key or as a sharp.
TEST(NotePosition, NamesAndSamples)
{
    struct Case {
        NotePosition position;
        const char *name;
        const char *sample;
    };
    const Case cases[] = {
        {white(Note::C, 4), "C4", "C4"},
        {sharp(Note::C, 4), "C\u266F4", "C4sharp"},
        {sharp(Note::A, 5), "A\u266F5", "A5sharp"},
        {white(Note::B, 7), "B7", "B7"},
        {white(Note::C, 6), "C6", "C6"},
        // Flats and sharps without a black key name the sample that sounds.
        {{Note::D, 4, Accidental::flat}, "D\u266D4", "C4sharp"},
        {{Note::C, 4, Accidental::flat}, "C\u266D4", "B3"},
        {sharp(Note::E, 4), "E\u266F4", "F4"},
        {sharp(Note::B, 3), "B\u266F3", "C4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.position.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(c.position.soundIdentity(), QString::fromLatin1(c.sample));
    }
}

// Equality compares letter, octave and accidental, so C4, C♯4, C5 and D4 are four different
// positions.
TEST(NotePosition, EqualityTakesLetterOctaveAndAccidental)
{
    EXPECT_EQ(NotePosition::middleC(), white(Note::C, 4));
    EXPECT_EQ(NotePosition::middleC().accidental, Accidental::none);
    EXPECT_NE(NotePosition::middleC(), sharp(Note::C, 4));
    EXPECT_NE(NotePosition::middleC(), white(Note::C, 5));
    EXPECT_NE(NotePosition::middleC(), white(Note::D, 4));
    // A position made without an accidental is a white key.
    EXPECT_EQ((NotePosition{Note::G, 2}), white(Note::G, 2));
}

// For each clef: the note on its first (bottom) staff line, and the first and last key it shows,
// which span two octaves from a C.
TEST(Clef, TheTableOfClefs)
{
    struct Case {
        Clef clef;
        const char *firstLine, *first, *last;
    };
    const Case cases[] = {
        {Clef::bass, "G2", "C2", "C4"},
        {Clef::alto, "F3", "C3", "C5"},
        {Clef::treble, "E4", "C4", "C6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(firstLineNotePosition(c.clef).name(), c.firstLine);
        EXPECT_EQ(firstKey(c.clef).name(), c.first);
        EXPECT_EQ(lastKey(c.clef).name(), c.last);
        // A range made from the one clef must begin and end at the same keys as the clef's own
        // table.
        const NoteRange range = NoteRange::forClefs({c.clef});
        EXPECT_EQ(range.allPositions.constFirst().name(), c.first);
        EXPECT_EQ(range.allPositions.constLast().name(), c.last);
    }
}

// A range runs from the lowest first key to the highest last key of the clefs given; n octaves
// give 7n+1 white keys and 12n+1 keys in all, e.g. bass with treble spans C2..C6, four octaves, 29
// and 49.
TEST(NoteRange, RangesOfClefs)
{
    struct Case {
        QList<Clef> clefs;
        const char *first, *last;
        int whites, all;
    };
    const Case cases[] = {
        {{Clef::treble}, "C4", "C6", 15, 25},
        {{Clef::alto}, "C3", "C5", 15, 25},
        {{Clef::bass}, "C2", "C4", 15, 25},
        {{Clef::bass, Clef::treble}, "C2", "C6", 29, 49},
        {{Clef::treble, Clef::bass}, "C2", "C6", 29, 49},
        {{Clef::alto, Clef::treble}, "C3", "C6", 22, 37},
        {{Clef::treble, Clef::alto, Clef::bass}, "C2", "C6", 29, 49},
        {{Clef::treble, Clef::treble}, "C4", "C6", 15, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + ".." + c.last + " from " + std::to_string(c.clefs.size()) + " clefs");
        const NoteRange range = NoteRange::forClefs(c.clefs);
        EXPECT_EQ(range.naturalPositions.size(), c.whites);
        EXPECT_EQ(range.allPositions.size(), c.all);
        EXPECT_EQ(range.naturalPositions.constFirst().name(), c.first);
        EXPECT_EQ(range.naturalPositions.constLast().name(), c.last);
        // The last key never has a black key after it.
        EXPECT_FALSE(range.allPositions.constLast().isBlack());
        // The white keys are the range's keys without the black ones, in the same order.
        QList<NotePosition> whites;
        // The white keys are rebuilt by filtering the full list, so any difference in content or
        // order fails the comparison.
        for (const NotePosition &p : range.allPositions) {
            if (!p.isBlack()) {
                whites << p;
            }
        }
        EXPECT_EQ(whites, range.naturalPositions);
    }
    // The clefs are a set as far as the range goes: their order does not change the result.
    EXPECT_EQ(NoteRange::forClefs({Clef::treble, Clef::bass}), NoteRange::forClefs({Clef::bass, Clef::treble}));
}

TEST(NoteRange, TheTrebleRangeKeyByKey)
{
    const NoteRange range = NoteRange::forClefs({Clef::treble});
    const QStringList expected = QString::fromUtf8("C4 C♯4 D4 D♯4 E4 F4 F♯4 G4 G♯4 A4 A♯4 B4 "
                                                   "C5 C♯5 D5 D♯5 E5 F5 F♯5 G5 G♯5 A5 A♯5 B5 C6")
                                     .split(' ');
    EXPECT_EQ(names(range.allPositions), expected);
    EXPECT_EQ(names(range.naturalPositions),
              QString("C4 D4 E4 F4 G4 A4 B4 C5 D5 E5 F5 G5 A5 B5 C6").split(' '));
    // The range ends at C6 itself, not at the black key after it.
    EXPECT_FALSE(range.allPositions.contains(sharp(Note::C, 6)));
    // A freshly made position is found by equality.
    EXPECT_EQ(range.naturalPositions.indexOf(NotePosition{Note::C, 4, Accidental::none}), 0);
    EXPECT_EQ(range.allPositions.indexOf(sharp(Note::C, 4)), 1);
}

// _positions with the sharp accidental yields white and black keys between two white ends, with
// none only the white ones; no black key follows B or E, as in A3..D4.
TEST(NoteRange, PositionsFromAndToAnyWhiteKey)
{
    struct Case {
        NotePosition first, last;
        const char *all;
    };
    const Case cases[] = {
        {white(Note::A, 3), white(Note::D, 4), "A3 A♯3 B3 C4 C♯4 D4"},
        {white(Note::E, 3), white(Note::F, 4), "E3 F3 F♯3 G3 G♯3 A3 A♯3 B3 C4 C♯4 D4 D♯4 E4 F4"},
        {white(Note::B, 2), white(Note::C, 3), "B2 C3"},
        // Within one octave, and a single key.
        {white(Note::C, 4), white(Note::E, 4), "C4 C♯4 D4 D♯4 E4"},
        {white(Note::G, 5), white(Note::G, 5), "G5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.all);
        EXPECT_EQ(names(NoteRange::_positions(c.first, c.last, Accidental::sharp)), QString::fromUtf8(c.all).split(' '));
        QStringList whites;
        // The expected white keys are the names without the sharp sign (U+266F).
        for (const QString &n : QString::fromUtf8(c.all).split(' ')) {
            if (!n.contains(QChar(0x266F))) {
                whites << n;
            }
        }
        EXPECT_EQ(names(NoteRange::_positions(c.first, c.last, Accidental::none)), whites);
        // The constructor gives the same keys as _positions with sharps.
        EXPECT_EQ(names(NoteRange(c.first, c.last).allPositions), QString::fromUtf8(c.all).split(' '));
    }
}

// The ends are refused when they are reversed or when either is a black key, and the message names
// the offending key or says which end lies above.
TEST(NoteRange, BadEndsAreRefusedWithTheirNames)
{
    struct Case {
        NotePosition first, last;
        const char *mentions;
    };
    const Case cases[] = {
        {white(Note::C, 6), white(Note::C, 4), "C6"},
        {white(Note::D, 4), white(Note::C, 4), "lies above"},
        {sharp(Note::C, 4), white(Note::C, 6), "C\u266F4 is not a white key"},
        {white(Note::C, 4), sharp(Note::A, 5), "A\u266F5 is not a white key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mentions);
        try {
            // Reaching the next line means no exception was thrown, which is recorded as a
            // failure; only std::invalid_argument is caught.
            NoteRange range(c.first, c.last);
            ADD_FAILURE() << "no error for " << c.first.name().toStdString() << ".." << c.last.name().toStdString();
        } catch (const std::invalid_argument &e) {
            // Only a part of the message is checked, so its wording around the key name may
            // change.
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
    // A range needs at least one clef.
    EXPECT_THROW(NoteRange::forClefs({}), std::invalid_argument);
}

} // namespace
