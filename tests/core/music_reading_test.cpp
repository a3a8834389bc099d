// Reading MusicXML into the score model: parts and voices, titles, measures,
// attributes, directions, barlines, notes, beams, slurs and ties, and the
// clear error of every kind of broken document.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/reading/music_xml.h"
#include "core/reading/score_reader.h"
#include "core/layout/play_order.h"
#include "core/layout/score_layout.h"
#include "core/files/score_loading.h"
#include "core/layout/timing.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace musicxml;

namespace {

// The loader puts this text in front of file-level errors; the loading test compares messages
// against it and checks it never appears twice.
const QString prefix = "Feil ved innlesing av XML-fil: ";

// Reads a test document from the reading data folder as UTF-8; if it cannot be opened the failure
// is recorded and the empty text is returned, so the test goes on and fails at its own checks.
QString fixture(const QString &name)
{
    QFile f(testsupport::dataPath("reading/" + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// The first measure of a soprano part with divisions 1.
std::unique_ptr<Score> oneMeasure(const QString &body, int divisions = 1)
{
    // The attributes come before the body, so the body's durations count in the given divisions:
    // with divisions 2 a duration of 1 is an eighth.
    return read(soprano(measure("1", attributes(divisions) + body)));
}

TEST(ScoreReading, VoicePartsAreKeptAndInstrumentsLeftOut)
{
    testsupport::LogCapture log;
    // The fixture has five parts with a piano as P4; only the four voices are kept, and partIndex
    // counts the kept parts, so P5 gets index 3.
    auto score = read(fixture("satb_piano.xml"));
    ASSERT_EQ(score->parts.size(), 4u);
    const char *voices[] = {"Soprano", "Alto", "Tenore", "Basso"};
    const Instrument instruments[] = {Instrument::soprano, Instrument::alt, Instrument::tenor, Instrument::basso};
    for (int i = 0; i < 4; ++i) {
        const Part &p = *score->parts[static_cast<size_t>(i)];
        EXPECT_EQ(p.partIndex, i);
        EXPECT_EQ(p.voiceName, voices[i]);
        EXPECT_EQ(p.instrument, instruments[i]);
        EXPECT_EQ(p.parent, score.get());
        EXPECT_EQ(p.measures.size(), 2u);
    }
    EXPECT_EQ(score->parts[0]->id, "P1");
    EXPECT_EQ(score->parts[3]->id, "P5"); // the piano (P4) stands between tenor and bass
    EXPECT_EQ(score->title, "Gammel sang");
    EXPECT_TRUE(log.contains("identifyInstrument : Piano = instrumental"));
    // The tenor reads the treble clef an octave lower.
    EXPECT_EQ(score->parts[2]->partParameters->clef, Clef::trebleTenor);
    EXPECT_EQ(score->parts[3]->partParameters->clef, Clef::bass);
}

TEST(ScoreReading, TitleFromWorkThenMovement)
{
    const QString part = measure("1", attributes(1) + note("C", 5, 4));
    struct Row {
        const char *head;
        const char *title;
    };
    // The work title comes first, then the movement title, and a head with neither gives the empty
    // string.
    const Row rows[] = {
        {"<work><work-title>Nattsang</work-title></work><movement-title>I</movement-title>", "Nattsang"},
        {"<movement-title>Morgensang</movement-title>", "Morgensang"},
        {"", ""},
        // A work with only a number is valid MusicXML: the movement title stands in.
        {"<work><work-number>BWV 1</work-number></work><movement-title>Choral</movement-title>", "Choral"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.head);
        auto score = read(partwise({{"Soprano", part}}, r.head));
        EXPECT_EQ(score->title, r.title);
    }
}

TEST(ScoreReading, UnknownElementsAreLoggedAndSkipped)
{
    testsupport::LogCapture log;
    // Unknown elements sit at every level: a part-group after the part list, harmony in the
    // measure, bogus in the pitch, notehead in the note, ornaments among the notations, elision in
    // a lyric and sing inside the part. Each is logged by the reader of its parent and skipped,
    // and reading goes on, so the lyric Å is still read.
    const QString xml = "<score-partwise><part-list><part-group type=\"start\"/>"
                        "<score-part id=\"P1\"><part-name>Alto</part-name></score-part></part-list>"
                        "<part-group type=\"stop\"/>"
                        "<part id=\"P1\"><measure number=\"1\">" + attributes(1)
                        + "<harmony/><note><pitch><step>A</step><octave>4</octave><bogus/></pitch><duration>4</duration>"
                          "<notehead>x</notehead><notations><fermata/><ornaments/></notations>"
                          "<lyric><text>Å</text><elision/></lyric></note></measure><sing/></part></score-partwise>";
    auto score = read(xml);
    ASSERT_EQ(score->parts.size(), 1u);
    EXPECT_EQ(noteAt(*score, 0, 0, 0).lyrics.at(0).text, "Å");
    for (const char *line : {"Score.parseXml : unknown child-element : part-group",
                             "Measure.parseXml : unknown child-element : harmony",
                             "Pitch.parseXml : unknown child-element : bogus",
                             "Note.parseXml : unknown child-element : notehead",
                             "_parseNotations : unknown child-element : ornaments",
                             "Lyric.parseXml : unknown child-element : elision",
                             "Part.parseXml : unknown child-element : sing"}) {
        EXPECT_TRUE(log.lines().contains(line)) << line;
    }
    // Fermata is a notation the reader knows, so it leaves nothing in the log.
    EXPECT_FALSE(log.contains("fermata"));
}

TEST(MeasureReading, NumbersAndIndexes)
{
    // Numbers that are not integers take their leading integer, or count on.
    const QString body = note("C", 5, 4);
    // Every measure holds the same whole note C5 and only the first carries attributes. The
    // numbers read as: "0" gives 0, "1" gives 1, "4a" its leading 4, "X1" counts on from 4 to 5,
    // the empty number counts on to 6, "12b" gives 12 and "-3" stays -3.
    QString measures = measure("0", attributes(1) + body);
    for (const char *n : {"1", "4a", "X1", "", "12b", "-3"}) {
        measures += measure(n, body);
    }
    auto score = read(partwise({{"Soprano", measures}, {"Alto", measures}}));
    const int expected[] = {0, 1, 4, 5, 6, 12, -3};
    for (int part = 0; part < 2; ++part) {
        const auto &ms = score->parts[static_cast<size_t>(part)]->measures;
        ASSERT_EQ(ms.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(ms[static_cast<size_t>(i)]->numberValue, expected[i]) << i;
            // indexInPart is the measure's position in the part, 0 to 6, whatever its number text
            // says.
            EXPECT_EQ(ms[static_cast<size_t>(i)]->indexInPart, i);
        }
    }
    EXPECT_EQ(score->parts[0]->measures[2]->number, "4a");
    // measureIndex looks up the number text as written, so "4a" finds index 2; a number no measure
    // has gives 0, the same as the first measure.
    EXPECT_EQ(score->parts[1]->measureIndex("4a"), 2);
    EXPECT_EQ(score->parts[1]->measureIndex("99"), 0);
}

TEST(MeasureReading, KeysFirstNonZeroWins)
{
    struct Row {
        std::vector<int> fifths;
        Scale scale;
        int stored;
    };
    // Each row lists the fifths of successive measures. A zero key does not count, so {0, 2} keeps
    // 2 and D major, while {-1, 2} keeps the first non-zero, -1 and F major. Six sharps are stored
    // as 6 but give cMajor, as scaleFromFifths does.
    const Row rows[] = {{{-3}, Scale::dSharpMajor, -3}, {{6}, Scale::cMajor, 6},   {{-1, 2}, Scale::fMajor, -1},
                        {{0, 2}, Scale::dMajor, 2},      {{5}, Scale::bMajor, 5},  {{-6}, Scale::fSharpMajor, -6}};
    for (const Row &r : rows) {
        QString measures;
        for (size_t i = 0; i < r.fifths.size(); ++i) {
            // The key goes in its own attributes element, after attributes(1) in the first
            // measure, so that measure reads two attributes elements.
            measures += measure(QString::number(i + 1), (i == 0 ? attributes(1) : QString())
                                                            + QString("<attributes><key><fifths>%1</fifths></key></attributes>")
                                                                  .arg(r.fifths[i])
                                                            + note("C", 5, 4));
        }
        auto score = read(soprano(measures));
        EXPECT_EQ(score->parts[0]->partParameters->scale, r.scale) << r.fifths[0];
        EXPECT_EQ(score->parts[0]->partParameters->fifths, r.stored);
        // The count of signatures is the absolute value of the stored fifths, for example 3 for
        // -3.
        EXPECT_EQ(score->nbrSignatures(), std::abs(r.stored));
        // The measure itself keeps the fifths it read, even where the part kept an earlier value.
        EXPECT_EQ(score->parts[0]->measures.back()->attributes->fifths, r.fifths.back());
    }
}

TEST(MeasureReading, ClefsByVoiceAndLastClefWins)
{
    struct Row {
        const char *voice;
        const char *signs;
        Clef clef;
    };
    // The clef comes from the sign and the voice name together: a G clef is read an octave lower
    // for a tenor, a C clef becomes trebleTenor, and an unknown sign X leaves treble. When signs
    // change across measures the last wins: FG for a tenor ends on G, GF for a soprano ends on
    // bass.
    const Row rows[] = {{"Tenor", "G", Clef::trebleTenor}, {"Alto", "G", Clef::treble},  {"Alto", "C", Clef::trebleTenor},
                        {"Bass", "F", Clef::bass},         {"Soprano", "X", Clef::treble}, {"Tenor", "FG", Clef::trebleTenor},
                        {"Soprano", "GF", Clef::bass}};
    for (const Row &r : rows) {
        QString measures;
        const QString signs = r.signs;
        for (int i = 0; i < signs.size(); ++i) {
            // Each character of signs becomes one measure with its own clef, and every measure
            // repeats divisions 1 because attributes(1) is not used here.
            measures += measure(QString::number(i + 1), QString("<attributes><divisions>1</divisions><clef><sign>%1</sign></clef></attributes>")
                                                              .arg(signs[i])
                                                          + note("C", 4, 4));
        }
        auto score = read(partwise({{r.voice, measures}}));
        EXPECT_EQ(score->parts[0]->partParameters->clef, r.clef) << r.voice << " " << r.signs;
    }
}

TEST(MeasureReading, TimeDivisionsAndTempoFirstValueWins)
{
    testsupport::LogCapture log;
    // Measure 1 is 3/4 in divisions 2 with a quarter at 96 and a sound tempo of 72; its one note
    // has duration 6, a dotted half.
    const QString m1 = measure("1", "<attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"
                                    "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>96</per-minute>"
                                    "</metronome></direction-type><sound tempo=\"72\"/></direction>"
                                    + note("C", 5, 6));
    // Measure 2 changes all of these: 6/8 in divisions 4, a half at 50, a sound tempo of 100 and a
    // note of duration 12.
    const QString m2 = measure("2", "<attributes><divisions>4</divisions><time><beats>6</beats><beat-type>8</beat-type></time></attributes>"
                                    "<direction><direction-type><metronome><beat-unit>half</beat-unit><per-minute>50</per-minute>"
                                    "</metronome></direction-type><sound tempo=\"100\"/></direction>"
                                    + note("C", 5, 12));
    auto score = read(soprano(m1 + m2));
    const Part &p = *score->parts[0];
    // Divisions are the one value that does not stay first: the part counts in
    // a unit both 2 and 4 divide, and the first measure's notes grow with it.
    EXPECT_EQ(p.divisions, 4);
    // Measure 1's duration 6 in divisions 2 becomes 6 * 4 / 2 = 12 in the part's unit of 4.
    EXPECT_EQ(p.measures[0]->notes[0]->duration, 12);
    EXPECT_EQ(p.measures[1]->notes[0]->duration, 12);
    // Time, metronome and sound tempo keep measure 1's values, and the score holds the same ones.
    EXPECT_EQ(p.beats, 3);
    EXPECT_EQ(p.beatType, 4);
    EXPECT_EQ(p.perMinute, 96);
    EXPECT_EQ(p.beatUnit, 4);
    EXPECT_EQ(p.soundTempo, 72);
    EXPECT_EQ(score->divisions, 4);
    EXPECT_EQ(score->beats, 3);
    EXPECT_EQ(score->perMinute, 96);
    EXPECT_EQ(score->beatUnit, 4);
    EXPECT_EQ(score->soundTempo, 72);
    EXPECT_EQ(p.measures[1]->attributes->divisions, 4);
    // The metronome's log line ends with the beat unit's value, 4 for quarter.
    EXPECT_TRUE(log.lines().contains("Direction.parseXml P1-1 - metronome : per-minute 96 beat-unit quarter 4"));

    // A metronome whose per-minute is no plain integer leaves the tempo unset.
    auto vague = oneMeasure("<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>c. 80</per-minute>"
                            "</metronome></direction-type></direction>" + note("C", 5, 4));
    // The beat unit is still read when the per-minute text "c. 80" is not, so the two are set
    // independently.
    EXPECT_EQ(vague->perMinute, 0);
    EXPECT_EQ(vague->beatUnit, 4);
}

TEST(MeasureReading, DirectionsOfEveryKind)
{
    struct Row {
        const char *content;
        const char *kind;
        const char *text;
        int value;
    };
    // Each row is one direction and the kind, text and value it must give. Where words and
    // dynamics share a direction, the dynamics decide; a metronome without beat unit has the text
    // "?"; segno has its name as text, coda none; a sound tempo or dynamics gives the value; staff
    // and offset change nothing.
    const Row rows[] = {
        {"<direction-type><words>rit.</words></direction-type>", "words", "rit.", 0},
        {"<direction-type><dynamics><p/></dynamics></direction-type>", "dynamics", "p", 0},
        {"<direction-type><wedge type=\"crescendo\"/></direction-type>", "wedge", "crescendo", 0},
        {"<direction-type><rehearsal>A</rehearsal></direction-type>", "rehearsal", "A", 0},
        {"<direction-type><segno/></direction-type>", "segno", "segno", 0},
        {"<direction-type><coda/></direction-type>", "coda", "", 0},
        {"<direction-type><metronome><beat-unit>eighth</beat-unit><per-minute>120</per-minute></metronome></direction-type>",
         "metronome", "eighth", 120},
        {"<direction-type><metronome><per-minute>70</per-minute></metronome></direction-type>", "metronome", "?", 70},
        {"<direction-type><words>cresc.</words><dynamics><ff/></dynamics></direction-type>", "dynamics", "ff", 0},
        {"<direction-type><words>a tempo</words></direction-type><sound tempo=\"72\"/>", "words", "a tempo", 72},
        {"<direction-type><dynamics><mf/></dynamics></direction-type><sound dynamics=\"80\"/>", "dynamics", "mf", 80},
        {"<direction-type><words>x</words></direction-type><staff>1</staff><offset>2</offset>", "words", "x", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.content);
        // A rest of 2 comes first, so the direction stands before the second note and must attach
        // to it, noteIndex 1.
        auto score = oneMeasure(rest(2) + QString("<direction>") + r.content + "</direction>" + note("C", 5, 2));
        const Measure &m = *score->parts[0]->measures[0];
        ASSERT_EQ(m.directions.size(), 1u);
        const Direction &d = *m.directions[0];
        EXPECT_EQ(d.kind, r.kind);
        EXPECT_EQ(d.text, r.text);
        EXPECT_EQ(d.value, r.value);
        EXPECT_EQ(d.noteIndex, 1);
        EXPECT_EQ(d.note, m.notes[1].get());
        EXPECT_EQ(d.measure, &m);
    }
    // A sound tempo sets the score's tempo; a sound dynamics percentage does not.
    auto tempo = oneMeasure("<direction><direction-type><words>x</words></direction-type><sound tempo=\"72\"/></direction>" + note("C", 5, 4));
    EXPECT_EQ(tempo->soundTempo, 72);
    EXPECT_EQ(tempo->parts[0]->soundTempo, 72);
    auto loud = oneMeasure("<direction><direction-type><dynamics><f/></dynamics></direction-type><sound dynamics=\"106\"/></direction>"
                           + note("C", 5, 4));
    // A dynamics percentage of 106 leaves the tempo unset, and tempo() then reports 60.
    EXPECT_EQ(loud->soundTempo, 0);
    EXPECT_EQ(loud->tempo().soundTempo, 60);
}

TEST(MeasureReading, BarLines)
{
    // The left barline carries a forward repeat, the right one an ending stop and a backward
    // repeat; the location attribute decides which slot of the measure each takes.
    auto score = oneMeasure("<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>"
                            + note("C", 5, 4)
                            + "<barline location=\"right\"><bar-style>light-heavy</bar-style><ending type=\"stop\" number=\"1\"/>"
                              "<repeat direction=\"backward\"/></barline>");
    const Measure &m = *score->parts[0]->measures[0];
    ASSERT_TRUE(m.leftBarLine && m.rightBarLine);
    EXPECT_EQ(m.leftBarLine->location, BarLineLocation::left);
    EXPECT_EQ(m.leftBarLine->style, BarLineStyle::heavylight);
    EXPECT_EQ(m.leftBarLine->repeat, BarLineRepeat::forward);
    EXPECT_EQ(m.leftBarLine->ending, BarLineEndingType::nul);
    EXPECT_EQ(m.rightBarLine->location, BarLineLocation::right);
    EXPECT_EQ(m.rightBarLine->style, BarLineStyle::lightheavy);
    EXPECT_EQ(m.rightBarLine->ending, BarLineEndingType::stop);
    EXPECT_EQ(m.rightBarLine->repeat, BarLineRepeat::backward);

    // A barline with no location is a right barline; a style, ending or repeat outside the known
    // names reads as unknown, and so does an ending without a type.
    auto odd = oneMeasure(note("C", 5, 4) + "<barline><bar-style>dashed</bar-style><ending/><repeat direction=\"sideways\"/></barline>");
    const BarLine &b = *odd->parts[0]->measures[0]->rightBarLine;
    EXPECT_EQ(b.location, BarLineLocation::right);
    EXPECT_EQ(b.style, BarLineStyle::unknown);
    EXPECT_EQ(b.ending, BarLineEndingType::unknown);
    EXPECT_EQ(b.repeat, BarLineRepeat::unknown);

    // A left barline read after a right one takes the right one's place away.
    auto both = oneMeasure(note("C", 5, 4) + "<barline/><barline location=\"left\"/>");
    EXPECT_TRUE(both->parts[0]->measures[0]->leftBarLine);
    EXPECT_FALSE(both->parts[0]->measures[0]->rightBarLine);
}

TEST(NoteReading, PitchRestTypeAndCounters)
{
    // Seven notes follow in order: an F sharp eighth in voice 1, a rest in voice 2 shown at E5,
    // then after a forward of 8 in voice 3 a breve, a double-dotted 128th and three B4s with
    // natural, double-sharp and flat accidentals, the last a grace note.
    auto score = oneMeasure(QString("<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>2</duration>"
                                    "<voice>1</voice><type>eighth</type><stem>down</stem></note>")
                            + "<note><rest><display-step>E</display-step><display-octave>5</display-octave></rest>"
                              "<duration>1</duration><voice>2</voice><type>eighth</type></note>"
                            + "<forward><duration>8</duration><voice>3</voice></forward>"
                            + note("G", 4, 1, "<type>breve</type>") + note("A", 4, 1, "<type>128th</type><dot/><dot/>")
                            + note("B", 4, 1, "<accidental>natural</accidental>") + note("B", 4, 1, "<accidental>double-sharp</accidental>")
                            + note("B", 4, 1, "<accidental>flat</accidental><grace/>"));
    const Score &s = *score;
    const Note &f = noteAt(*score, 0, 0, 0);
    ASSERT_TRUE(f.pitch);
    EXPECT_EQ(f.pitch->step, "F");
    EXPECT_EQ(f.pitch->octave, "4");
    EXPECT_EQ(f.pitch->alter, 1);
    EXPECT_EQ(f.duration, 2);
    EXPECT_EQ(f.voice, 1);
    EXPECT_EQ(f.subVoiceNo, 1);
    EXPECT_EQ(f.noteType, NoteType::eighth);
    // A stem down is stored as -1.
    EXPECT_EQ(f.stemDirection, -1);
    // The base tone is taken from step and octave; the sharp leaves it at f4.
    EXPECT_EQ(f.baseTone, BaseTone::f4);
    EXPECT_FALSE(f.isRest);

    const Note &r = noteAt(*score, 0, 0, 1);
    EXPECT_TRUE(r.isRest);
    EXPECT_EQ(r.pitch->step, "E");
    EXPECT_EQ(r.pitch->octave, "5");
    EXPECT_EQ(r.baseTone, BaseTone::a4);
    EXPECT_EQ(r.staffPosition, 5);

    // A forward is no note: it moves where the next one starts.
    const Note &afterForward = noteAt(*score, 0, 0, 2);
    EXPECT_EQ(afterForward.pitch->step, "G");
    // The start counts every duration before the note in the measure, whatever its voice: 2 for
    // the eighth, 1 for the rest and 8 for the forward, 11 in all.
    EXPECT_EQ(afterForward.startDuration, 2 + 1 + 8);
    EXPECT_EQ(r.voice, 2);
    EXPECT_EQ(afterForward.voice, 1); // no voice written: voice 1

    // Note values beyond the seven drawn ones are read and not counted.
    EXPECT_EQ(noteAt(*score, 0, 0, 2).noteType, NoteType::unknown);
    EXPECT_EQ(noteAt(*score, 0, 0, 3).noteType, NoteType::unknown);
    EXPECT_TRUE(noteAt(*score, 0, 0, 3).isDotted);
    EXPECT_EQ(noteAt(*score, 0, 0, 4).accidental, Accidental::natural);
    EXPECT_EQ(noteAt(*score, 0, 0, 5).accidental, Accidental::natural);
    EXPECT_EQ(noteAt(*score, 0, 0, 6).accidental, Accidental::flat);
    EXPECT_TRUE(noteAt(*score, 0, 0, 6).isGrace);
    // Two eighths (the rest included); the three quarters by default type; no whole for the forward.
    EXPECT_EQ(s.noteTypeCount[3], 2);
    // Index 3 counts eighths, 2 quarters and 0 wholes; the breve and 128th count nowhere, their
    // type being unknown.
    EXPECT_EQ(s.noteTypeCount[2], 3);
    EXPECT_EQ(s.noteTypeCount[0], 0);
}

TEST(NoteReading, FractionalAlterationsRoundToTheNearestSemitone)
{
    // Fractions round half away from zero: 0.5 to 1, -0.5 to -1, -1.5 to -2, while 1.4 goes to 1
    // and 0.25 to 0; spaces around " 2 " are ignored.
    const std::pair<const char *, int> rows[] = {{"0.5", 1}, {"-0.5", -1}, {"1.4", 1}, {"-1.5", -2}, {"0.25", 0}, {" 2 ", 2}};
    for (const auto &[text, alter] : rows) {
        auto score = oneMeasure(QString("<note><pitch><step>C</step><alter>%1</alter><octave>5</octave></pitch><duration>4</duration></note>")
                                    .arg(text));
        EXPECT_EQ(noteAt(*score, 0, 0, 0).pitch->alter, alter) << text;
    }
}

TEST(NoteReading, ChordsLyricsAndNotations)
{
    // Lyric 2 has two text elements and keeps the last, Pax, and with no syllabic it reads nul;
    // the third note's syllabic "sideways" reads unknown.
    auto score = oneMeasure(note("C", 4, 4, "<lyric number=\"1\"><syllabic>begin</syllabic><text>Glo</text><extend/></lyric>"
                                            "<lyric number=\"2\"><text>first</text><text>Pax</text></lyric>")
                            + chordNote("E", 4, 4) + chordNote("G", 4, 4, "<lyric><syllabic>sideways</syllabic></lyric>"));
    const Note &c = noteAt(*score, 0, 0, 0);
    const Note &e = noteAt(*score, 0, 0, 1);
    const Note &g = noteAt(*score, 0, 0, 2);
    // The three chord notes form a doubly linked chain with null at both ends.
    EXPECT_EQ(c.chordPrevious, nullptr);
    EXPECT_EQ(c.chordNext, &e);
    EXPECT_EQ(e.chordPrevious, &c);
    EXPECT_EQ(e.chordNext, &g);
    EXPECT_EQ(g.chordPrevious, &e);
    EXPECT_EQ(g.chordNext, nullptr);
    ASSERT_EQ(c.lyrics.size(), 2u);
    EXPECT_EQ(c.lyrics[0].syllabic, LyricSyllabic::begin);
    EXPECT_EQ(c.lyrics[0].text, "Glo");
    EXPECT_EQ(c.lyrics[1].syllabic, LyricSyllabic::nul);
    EXPECT_EQ(c.lyrics[1].text, "Pax");
    EXPECT_EQ(g.lyrics.at(0).syllabic, LyricSyllabic::unknown);
    // The two lyric lines on C4 give the part two lines.
    EXPECT_EQ(score->parts[0]->maxLyricLines, 2);

    // Only one slur is built: the unnumbered start on the first note gets no slur part, and the
    // start numbered 1 on the second note pairs with the stop on the third. The tie joins the two
    // D5s; let-ring is kept as a notation but makes no tie part.
    auto slurs = oneMeasure(note("C", 5, 1, "<notations><slur type=\"start\"/></notations>")
                            + note("D", 5, 1, "<notations><slur type=\"start\" number=\"1\" placement=\"above\"/><tied type=\"start\"/></notations>")
                            + note("D", 5, 1, "<notations><tied type=\"stop\"/><tied type=\"let-ring\"/><slur type=\"stop\" number=\"1\"/></notations>")
                            + note("E", 5, 1, "<notations/>"));
    const Note &n0 = noteAt(*slurs, 0, 0, 0);
    const Note &n1 = noteAt(*slurs, 0, 0, 1);
    const Note &n2 = noteAt(*slurs, 0, 0, 2);
    EXPECT_EQ(n0.slurPart1, nullptr);
    EXPECT_EQ(n0.notations.size(), 1u);
    ASSERT_NE(n1.slurPart1, nullptr);
    EXPECT_EQ(n1.notations.at(0).name, "slur");
    EXPECT_EQ(n1.notations.at(0).attributes.at("placement"), "above");
    // All of the slur element's attributes are kept: type, number and placement.
    EXPECT_EQ(n1.notations.at(0).attributes.size(), 3u);
    EXPECT_NE(n1.tieStartPart, nullptr);
    EXPECT_NE(n2.tieStopPart, nullptr);
    // The third note keeps all three notations: tied stop, tied let-ring and slur stop.
    EXPECT_EQ(n2.notations.size(), 3u);
    EXPECT_TRUE(noteAt(*slurs, 0, 0, 3).notations.empty());
    EXPECT_EQ(slurs->parts[0]->slurs.size(), 1u);
    EXPECT_EQ(slurs->parts[0]->ties.size(), 1u);
}

TEST(Beams, BeginContinueEndAndSecondaryBeams)
{
    const QString up = "<stem>up</stem>";
    // In divisions 2 each note is an eighth. Two beams of two notes come first, then four notes
    // under beam 1 and a secondary beam 2, the last also carrying a forward hook numbered 4.
    auto score = oneMeasure(note("C", 5, 1, up + "<beam number=\"1\">begin</beam>") + note("D", 5, 1, up + "<beam number=\"1\">end</beam>")
                                + note("E", 5, 1, up + "<beam number=\"1\">begin</beam>") + note("F", 5, 1, up + "<beam number=\"1\">end</beam>")
                                + note("C", 5, 1, up + "<beam number=\"1\">begin</beam><beam number=\"2\">begin</beam>")
                                + note("D", 5, 1, up + "<beam number=\"1\">continue</beam><beam number=\"2\">continue</beam>")
                                + note("E", 5, 1, up + "<beam number=\"1\">continue</beam><beam number=\"2\">continue</beam>")
                                + note("F", 5, 1, up + "<beam number=\"1\">end</beam><beam number=\"2\">end</beam><beam number=\"4\">forward hook</beam>"),
                            2);
    const Part &p = *score->parts[0];
    // Beams are keyed by id from 1, one for each begin, so the secondary beam is its own Beam with
    // id 4 beside the main beam with id 3.
    ASSERT_EQ(p.beams.size(), 4u);
    EXPECT_EQ(p.beamCount, 4);
    const Beam &b1 = *p.beams.at(1);
    EXPECT_TRUE(b1.isClosed);
    ASSERT_EQ(b1.parts.size(), 2u);
    EXPECT_EQ(b1.parts[0]->note, &noteAt(*score, 0, 0, 0));
    EXPECT_EQ(b1.parts[1]->beamType, BeamType::end);
    EXPECT_EQ(p.beams.at(2)->parts.at(0)->note, &noteAt(*score, 0, 0, 2));
    const Beam &main = *p.beams.at(3);
    const Beam &second = *p.beams.at(4);
    EXPECT_EQ(main.beamNumber, 1);
    EXPECT_EQ(second.beamNumber, 2);
    EXPECT_EQ(main.parts.size(), 4u);
    EXPECT_EQ(second.parts.size(), 4u);
    EXPECT_EQ(main.parts[1]->beamType, BeamType::contnue);
    // Each note of the secondary beam sits at the same vertical position as on the main beam.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(second.parts[i]->vertPos, main.parts[i]->vertPos) << i;
    }
    // A beam number beyond three joins its beam but no slot of the note.
    const Note &last = noteAt(*score, 0, 0, 7);
    EXPECT_EQ(last.beamPart1->beamId, 3);
    EXPECT_EQ(last.beamPart2->beamId, 4);
    EXPECT_EQ(last.beamPart3, nullptr);

    // A lone eighth marked "end" before any beam began stays unbeamed (real
    // scores carry such marks) and the score still reads.
    testsupport::LogCapture log;
    // The first end finds no open beam and is dropped with a log line; the begin and end that
    // follow make the one beam.
    auto lone = oneMeasure(note("C", 5, 1, "<beam number=\"1\">end</beam>") + note("D", 5, 1, "<beam number=\"1\">begin</beam>")
                               + note("E", 5, 1, "<beam number=\"1\">end</beam>"),
                           2);
    EXPECT_EQ(noteAt(*lone, 0, 0, 0).beamPart1, nullptr);
    EXPECT_EQ(lone->parts[0]->beams.size(), 1u);
    EXPECT_TRUE(log.contains("joins no beam"));

    // A hook is a partial beam of one note, and a direction may name its voice: both are
    // valid MusicXML, read without a word in the log.
    testsupport::LogCapture quiet;
    // The hook sits on beam 2 of the second note with no begin for it, and the direction names
    // voice 1.
    auto hooked = oneMeasure("<direction><direction-type><words>dolce</words></direction-type><voice>1</voice>"
                             "</direction>"
                                 + note("C", 5, 1, "<beam number=\"1\">begin</beam>")
                                 + note("D", 5, 1, "<beam number=\"1\">end</beam><beam number=\"2\">backward hook</beam>"),
                             2);
    EXPECT_EQ(hooked->parts[0]->beams.size(), 1u);
    EXPECT_EQ(hooked->parts[0]->measures[0]->directions.at(0)->text, "dolce");
    EXPECT_FALSE(quiet.contains("hook"));
    EXPECT_FALSE(quiet.contains("unknown child-element"));
}

TEST(Ties, ChordTiesMatchInOrderAndOrientationFallsBackToStems)
{
    // All four notes have stems down and duration 2: two chord notes start ties and the next two
    // chord notes stop them.
    const QString start = "<stem>down</stem><notations><tied type=\"start\"/></notations>";
    const QString stop = "<stem>down</stem><notations><tied type=\"stop\"/></notations>";
    auto score = oneMeasure(note("C", 4, 2, start) + chordNote("E", 4, 2, start) + note("C", 4, 2, stop) + chordNote("E", 4, 2, stop));
    const Part &p = *score->parts[0];
    ASSERT_EQ(p.ties.size(), 2u);
    // The ties map is ordered by id, so the first tie is the one begun by C4 and the second the
    // one begun by E4, and each stop joins the start in the same order.
    const Tie &first = *p.ties.begin()->second;
    const Tie &second = *std::next(p.ties.begin())->second;
    ASSERT_EQ(first.parts.size(), 2u);
    ASSERT_EQ(second.parts.size(), 2u);
    EXPECT_EQ(first.parts[0]->note, &noteAt(*score, 0, 0, 0));
    EXPECT_EQ(first.parts[1]->note, &noteAt(*score, 0, 0, 2));
    EXPECT_EQ(second.parts[0]->note, &noteAt(*score, 0, 0, 1));
    EXPECT_EQ(second.parts[1]->note, &noteAt(*score, 0, 0, 3));
    // With no orientation written, stems down give over.
    EXPECT_EQ(first.orientation, "over");
    // The map's key is the id held by the tie's parts.
    EXPECT_EQ(first.parts[0]->id, p.ties.begin()->first);

    // A stop with no start left is logged and keeps its one part.
    testsupport::LogCapture log;
    auto lonely = oneMeasure(note("C", 4, 2, "<notations><tied type=\"stop\" orientation=\"under\"/></notations>"));
    ASSERT_EQ(lonely->parts[0]->ties.size(), 1u);
    EXPECT_EQ(lonely->parts[0]->ties.begin()->second->parts.size(), 1u);
    // The expected line holds the tie id, the part's voice name, the type, the note's pitch and
    // the orientation; on failure the whole log is printed.
    EXPECT_TRUE(log.lines().contains("Tie 1 parts Soprano:1 stop 0 C4 under ")) << log.lines().join("\n").toStdString();
}

TEST(Slurs, ReachAndNumbers)
{
    // A slur whose start lies more than five measures back loses that start.
    QString measures;
    // Seven measures of one whole note each; the slur starts in measure 1 and stops in measure 7,
    // six measures later.
    for (int i = 1; i <= 7; ++i) {
        QString n = "<type>whole</type>";
        if (i == 1) n += "<notations><slur type=\"start\" number=\"1\"/></notations>";
        if (i == 7) n += "<notations><slur type=\"stop\" number=\"1\"/></notations>";
        measures += measure(QString::number(i), (i == 1 ? attributes(1) : QString()) + note("C", 5, 4, n));
    }
    auto far = read(soprano(measures));
    // The slur still exists, but only with its stop part.
    ASSERT_EQ(far->parts[0]->slurs.size(), 1u);
    const Slur &s = *far->parts[0]->slurs.begin()->second;
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0]->type, "stop");
    EXPECT_EQ(s.orientation, ""); // whole notes give no stem to go by

    // Slurs 1 and 2 close independently; stems up put them under.
    auto two = oneMeasure(note("C", 5, 1, "<notations><slur type=\"start\" number=\"1\"/></notations>")
                          + note("D", 5, 1, "<notations><slur type=\"start\" number=\"2\"/></notations>")
                          + note("E", 5, 1, "<notations><slur type=\"stop\" number=\"1\"/></notations>")
                          + note("F", 5, 1, "<notations><slur type=\"stop\" number=\"2\" orientation=\"over\"/></notations>"));
    const Part &p = *two->parts[0];
    ASSERT_EQ(p.slurs.size(), 2u);
    const Slur &one = *p.slurs.begin()->second;
    const Slur &other = *std::next(p.slurs.begin())->second;
    EXPECT_EQ(one.parts.at(0)->note, &noteAt(*two, 0, 0, 0));
    EXPECT_EQ(one.parts.at(1)->note, &noteAt(*two, 0, 0, 2));
    EXPECT_EQ(one.orientation, "under");
    EXPECT_EQ(other.parts.at(0)->note, &noteAt(*two, 0, 0, 1));
    EXPECT_EQ(other.parts.at(1)->note, &noteAt(*two, 0, 0, 3));
    EXPECT_EQ(other.orientation, "over");
    // A note's first slur slot holds slur 1's part and its second slot slur 2's, as numbered in
    // the document.
    EXPECT_EQ(noteAt(*two, 0, 0, 0).slurPart1, one.parts[0]);
    EXPECT_EQ(noteAt(*two, 0, 0, 1).slurPart2, other.parts[0]);
}

TEST(BrokenInput, EachGivesItsClearError)
{
    // One sentence a singer understands, with the measure and the part where
    // there is one; the reader's own account of it goes to the log only.
    const QString ok1 = attributes(1) + note("C", 5, 4);
    struct Row {
        const char *what;
        QString xml;
        const char *sentence;
        const char *logged; // the log holds this
    };
    // Each row gives the broken input, the one sentence readError must return and a piece of text
    // the log must hold. The half document is the first 120 characters of a valid one; two
    // durations of 2000000000 add up past the int range and are reported as too long to play.
    const Row rows[] = {
        {"not XML", "this is no score <", "The file is not a readable XML document.", "MusicXml: the text is not an XML document"},
        {"half a document", soprano(measure("1", ok1)).left(120), "The file is not a readable XML document.", "offset"},
        {"timewise score", fixture("timewise.xml"),
         "The score is written measure by measure (timewise); only scores written part by part can be read.",
         "Score.parseXml: score-timewise : "},
        {"other XML", "<html><body/></html>", "The file is not a MusicXML score.",
         "Score.parseXml: html : the document is not a MusicXML score"},
        {"non-integer duration", soprano(measure("12", attributes(1) + note("C", 5, 4).replace("<duration>4<", "<duration>1.5<"))),
         "Measure 12 of the Soprano: a note has no duration.",
         "Score.parseXml: Part.parseXml: Measure.parseXml: part: 0 measure: 12 - Note.parseXml : <note>"},
        {"negative duration", partwise({{"Alto", measure("3", attributes(1) + note("C", 5, 4).replace("<duration>4<", "<duration>-4<"))}}),
         "Measure 3 of the Alto: a note has no duration.", "duration: -4 is negative"},
        {"chord with no note before", soprano(measure("1", attributes(1) + chordNote("C", 5, 4))),
         "Measure 1 of the Soprano: a chord note has no note before it.", "chord: there is no note before it"},
        {"note without pitch", soprano(measure("1", attributes(1) + "<note><duration>4</duration></note>")),
         "Measure 1 of the Soprano: a note has neither a pitch nor a rest.", "neither a pitch nor a rest"},
        {"unreadable alter", soprano(measure("1", attributes(1) + note("C", 5, 4).replace("<octave>", "<alter>sharp</alter><octave>"))),
         "Measure 1 of the Soprano: the pitch of a note cannot be read.", "Pitch.parseXml: <pitch>"},
        {"non-integer divisions", soprano(measure("1", "<attributes><divisions>many</divisions></attributes>")),
         "Measure 1 of the Soprano: the divisions of a quarter note are not a whole number.",
         "Measure.parseXml: part: 0 measure: 1 - Attributes.parseXml: divisions"},
        {"dynamics without a mark", soprano(measure("1", ok1 + "<direction><direction-type><dynamics/></direction-type></direction>")),
         "Measure 1 of the Soprano: a dynamic mark names no dynamic.", "Direction.parseXml: dynamics"},
        {"later part longer than the first",
         partwise({{"Soprano", measure("1", ok1)}, {"Alto", measure("1", ok1) + measure("2", note("C", 5, 4))}}),
         "Measure 2 of the Alto: the part has more measures than the first part.",
         "Measure.calculatePositions: part 1 measure 2: the part has more measures than the first part"},
        {"durations past any length", soprano(measure("1", attributes(1) + note("C", 5, 2000000000) + note("D", 5, 2000000000))),
         "Measure 1 of the Soprano: the notes are too long to be played.", "the length of a measure is too large"},
    };
    // A new capture for each row, so each log check sees only its own read.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        testsupport::LogCapture log;
        const QString error = readError(r.xml);
        EXPECT_EQ(error, r.sentence);
        EXPECT_TRUE(log.contains(r.logged)) << r.logged;
    }

    // Forms once refused that are valid MusicXML read: voices of any name, a
    // part the part list forgot, a secondary beam without a main one.
    const QString valid[] = {
        soprano(measure("1", attributes(1) + note("C", 5, 4, "<voice>one</voice>"))),
        soprano(measure("7", attributes(1) + note("C", 5, 4, "<voice>9</voice>"))),
        soprano(measure("1", attributes(1) + note("C", 5, 4, "<voice>-1</voice>"))),
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>S</part-name></score-part></part-list>"
        "<part id=\"P2\"><measure number=\"1\"/></part></score-partwise>",
        soprano(measure("1", attributes(2) + note("C", 5, 1, "<beam number=\"2\">begin</beam>")
                             + note("D", 5, 1, "<beam number=\"2\">end</beam>"))),
    };
    for (const QString &xml : valid) {
        SCOPED_TRACE(xml.toStdString());
        // readError gives the empty string when the text reads.
        EXPECT_EQ(readError(xml), "");
    }
}

TEST(BrokenInput, HostileShapesReadWithoutExhaustingStackOrTime)
{
    // Words nested far deeper than any stack of calls would hold.
    const int depth = 200000;
    // Two hundred thousand nested b elements wrap the word; the direction's text must still come
    // out as dolce.
    QString words = "<direction><direction-type><words>";
    words += QString("<b>").repeated(depth) + "dolce" + QString("</b>").repeated(depth);
    words += "</words></direction-type></direction>";
    auto deep = oneMeasure(words + note("C", 5, 4));
    EXPECT_EQ(deep->parts[0]->measures[0]->directions.at(0)->text, "dolce");

    // Thousands of tie starts that never stop, and beam ends with no open beam.
    QString body;
    // Three thousand notes each begin a beam, end it and end it again, start a tie and start slur
    // 2; the last note stops a tie and slur 1, which never began.
    for (int i = 0; i < 3000; ++i) {
        body += note("C", 5, 1, "<beam number=\"1\">begin</beam><beam number=\"1\">end</beam><beam number=\"1\">end</beam>"
                                "<notations><tied type=\"start\"/><slur type=\"start\" number=\"2\"/></notations>");
    }
    body += note("C", 5, 1, "<notations><tied type=\"stop\"/><slur type=\"stop\" number=\"1\"/></notations>");
    Score wide;
    // The document and reader are made here instead of through read, so the reader's open tie and
    // slur ends can be asked afterwards.
    MusicXml document(soprano(measure("1", attributes(1) + body)));
    ScoreReader reader(wide);
    reader.read(document.root());
    // Each begin with its first end makes one beam; the second end finds none open.
    EXPECT_EQ(wide.parts[0]->beams.size(), 3000u);
    // Three thousand starts leave at most 256 ends open on either count.
    EXPECT_LE(reader.openTieEnds(), 256u);
    EXPECT_LE(reader.openSlurEnds(), 256u);

    // A chord of more notes than any choir sings is refused with its reason.
    QString chord = note("C", 4, 4);
    // One note and a thousand chord notes make a chord of 1001 C4s.
    for (int i = 0; i < 1000; ++i) {
        chord += chordNote("C", 4, 4);
    }
    EXPECT_EQ(readError(soprano(measure("3", attributes(1) + chord))),
              "Measure 3 of the Soprano: a chord has more notes than any choir sings.");
}

TEST(BrokenInput, FailureIsLoggedAtEachLevelAndLeavesTheScoreAsItWas)
{
    testsupport::LogCapture log;
    Score score;
    const QString good = measure("1", attributes(1) + note("C", 5, 4));
    // Both measures are numbered 1; only the duration differs, and x is not an integer.
    const QString bad = measure("1", attributes(1) + note("C", 5, 4).replace("<duration>4<", "<duration>x<"));
    // The score first shows one soprano note, E5.
    readScoreText(score, soprano(measure("1", attributes(1) + note("E", 5, 4))));
    // Read aside: nothing of a reading that failed half-way reaches the score shown.
    EXPECT_THROW(readScoreText(score, partwise({{"Soprano", good}, {"Alto", bad}})), std::runtime_error);
    ASSERT_EQ(score.parts.size(), 1u);
    EXPECT_EQ(noteAt(score, 0, 0, 0).pitch->step, "E");
    // The Alto is part index 1; the failure is logged at the measure, then again with the part's
    // and the score's reader names in front.
    EXPECT_TRUE(log.contains("Measure.parseXml: part: 1 measure: 1 - Note.parseXml"));
    EXPECT_TRUE(log.contains("Part.parseXml: Measure.parseXml: part: 1"));
    EXPECT_TRUE(log.contains("Score.parseXml: Part.parseXml: Measure.parseXml: part: 1"));

    // The next good score clears what the failure left.
    readScoreText(score, soprano(good));
    EXPECT_EQ(score.parts.size(), 1u);
    EXPECT_EQ(score.parts[0]->voiceName, "Soprano");
}

TEST(ScoreLoading, EmptyTextLeavesTheScoreAsItWas)
{
    Score score;
    readScoreText(score, soprano(measure("1", attributes(1) + note("C", 5, 4))));
    Part *before = score.parts[0].get();
    // An empty text changes nothing: the same Part object stays in place.
    readScoreText(score, QString());
    ASSERT_EQ(score.parts.size(), 1u);
    EXPECT_EQ(score.parts[0].get(), before);
    // A new score replaces it whole, tempo and all.
    readScoreText(score, soprano(measure("1", attributes(2) + note("D", 5, 4))));
    EXPECT_EQ(noteAt(score, 0, 0, 0).pitch->step, "D");
    // The new score's divisions of 2 replace those of the old one.
    EXPECT_EQ(score.tempo().divisions, 2);
}

// Waits on this thread's event loop for a future of the loader.
void wait(QFuture<void> f)
{
    // Runs this thread's event loop until the future is done; a failed load's error leaves this
    // function, which the loading test's catch relies on.
    waitOnEventLoop(f);
    f.waitForFinished();
}

TEST(ScoreLoading, FetchXmlReadsFilesAndWrapsTheirErrors)
{
    int argc = 1;
    char name[] = "music_reading_test";
    char *argv[] = {name};
    // waitOnEventLoop runs an event loop, which needs an application object; argc and argv are
    // locals that outlive it.
    QCoreApplication app(argc, argv);

    Score score;
    wait(loadScore(score, testsupport::dataPath("reading/satb_piano.xml")));
    // The piano is left out here as in direct reading, so four parts remain.
    ASSERT_EQ(score.parts.size(), 4u);
    EXPECT_EQ(score.title, "Gammel sang");

    const std::pair<QString, QString> failing[] = {
        {testsupport::dataPath("reading/no-such-file.xml"), prefix},
        // A location that is no score says so.
        {testsupport::dataPath("reading/notes.txt"), prefix + "\"" + testsupport::dataPath("reading/notes.txt")
                                                         + "\" is not a MusicXML file name"},
        // A problem of the score itself is told as one sentence, without the prefix.
        {testsupport::dataPath("reading/timewise.xml"), "The score is written measure by measure (timewise)"},
    };
    for (const auto &[location, start] : failing) {
        try {
            wait(loadScore(score, location));
            ADD_FAILURE() << "no error for " << location.toStdString();
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(start)) << e.what();
            // Stripping one prefix's length from the message must not leave another prefix, so an
            // error is wrapped only once.
            EXPECT_FALSE(QString::fromUtf8(e.what()).mid(prefix.size()).startsWith(prefix)) << e.what();
        }
        // The score shown before stays.
        EXPECT_EQ(score.parts.size(), 4u);
    }
}

} // namespace

// What the helpers see of the parsed tree must be what pugixml says, for every
// kind of node a document holds, however it was parsed.
TEST(TreeReading, HelpersAgreeWithTheParserOnEveryKindOfNode)
{
    // The text holds every node kind: a declaration, a doctype, a namespaced root, a comment, a
    // processing instruction, an attribute with an entity and one with padded digits, CDATA within
    // and as a whole text, an element inside a text, whitespace before a stem, text after the note
    // and an empty attribute.
    const char *text = "<?xml version=\"1.0\"?><!DOCTYPE score-partwise>"
                       "<m:score-partwise xmlns:m=\"urn:x\" version=\"3.1\">"
                       "<!-- a comment --><?pi data?>"
                       "<m:note default-x=\"12\" m:color=\"&amp;red\" number=\" 7 \"><pitch><step>C</step></pitch>"
                       "<voice>2</voice><lyric><text>a<![CDATA[<b>]]>c<elision/>d</text></lyric>"
                       "<type><![CDATA[half]]></type><empty/><stem>\n up</stem></m:note>"
                       "tail<last a=\"\"/></m:score-partwise>";
    // The reader's own parse keeps an element's first text in the element.
    for (unsigned options : {pugi::parse_default, pugi::parse_full, pugi::parse_default | pugi::parse_embed_pcdata,
                             pugi::parse_full | pugi::parse_embed_pcdata}) {
        // The four option sets cover default and full parses, with and without embedded pcdata,
        // which keeps an element's first text in the element itself instead of a child node.
        SCOPED_TRACE(options);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text, options));
        const pugi::xml_node root = doc.document_element();
        // Local names drop the namespace prefix; a null node gives the empty string, not null.
        EXPECT_STREQ(xmlLocalName(root), "score-partwise");
        EXPECT_STREQ(xmlLocalName(pugi::xml_node()), "");

        QStringList children;
        // Only element children are visited: the comment, the processing instruction and the text
        // "tail" are skipped.
        forEachChildElement(root, [&](pugi::xml_node c) { children << QString::fromUtf8(xmlLocalName(c)); });
        EXPECT_EQ(children, QStringList({"note", "last"}));

        const pugi::xml_node note = xmlFirstChild(root, "note");
        ASSERT_TRUE(note);
        // xmlFirstChild matches the local name, so "note" finds m:note; a missing name or a null
        // parent gives a null node.
        EXPECT_EQ(note, root.child("m:note"));
        EXPECT_FALSE(xmlFirstChild(root, "missing"));
        EXPECT_FALSE(xmlFirstChild(pugi::xml_node(), "note"));

        QStringList attributes;
        // Attributes come in document order, names as written with their prefix, and values with
        // entities decoded and spaces kept.
        forEachAttribute(note, [&](const char *n, const char *v) { attributes << QString::fromUtf8(n) + "=" + v; });
        EXPECT_EQ(attributes, QStringList({"default-x=12", "m:color=&red", "number= 7 "}));
        EXPECT_STREQ(xmlAttributeValue(note, "m:color"), "&red");
        // An attribute is found only by its whole name: neither "color" without its prefix nor
        // "default", the start of default-x, matches, while an attribute written empty gives "",
        // not null.
        EXPECT_EQ(xmlAttributeValue(note, "color"), nullptr);
        EXPECT_EQ(xmlAttributeValue(note, "default"), nullptr);
        EXPECT_EQ(xmlAttributeValue(pugi::xml_node(), "number"), nullptr);
        EXPECT_STREQ(xmlAttributeValue(xmlFirstChild(root, "last"), "a"), "");
        // " 7 " reads as 7, and a missing attribute gives the fallback -1.
        EXPECT_EQ(xmlIntAttribute(note, "number", -1), 7);
        EXPECT_EQ(xmlIntAttribute(note, "default", -1), -1);
        EXPECT_EQ(xmlStringAttribute(note, "m:color"), "&red");

        EXPECT_EQ(xmlIntValue(note, "voice"), 2);
        EXPECT_EQ(xmlShortText(xmlFirstChild(xmlFirstChild(note, "pitch"), "step")), "C");
        // The text joins character data and CDATA in order and skips the elision element: a, <b>,
        // c and d.
        EXPECT_EQ(xmlText(xmlFirstChild(xmlFirstChild(note, "lyric"), "text")), "a<b>cd");
        EXPECT_EQ(xmlTextUtf8(xmlFirstChild(note, "type")), "half");
        EXPECT_EQ(xmlText(xmlFirstChild(note, "empty")), "");
        // Whitespace in a text is kept as written, the newline included; a missing child gives the
        // fallback.
        EXPECT_EQ(xmlStringValue(note, "stem"), "\n up");
        EXPECT_EQ(xmlStringValue(note, "missing", "none"), "none");
    }
}

// The text forms plus every position, pitch, lyric and link the reading sets.
static QString fingerprint(const Score &score)
{
    QString out = score.toString();
    for (const auto &part : score.parts) {
        // Beside the score's text come, for each part, its voice name, width, extents and beam
        // count; for each measure its numbers, position, width and length at 100; and for each
        // note its positions, start, voice, volume, delay, pitch and links.
        out += QStringLiteral("\nP %1 %2 %3 %4 %5").arg(part->voiceName).arg(part->width).arg(part->upperExtent)
                   .arg(part->lowerExtent).arg(part->beams.size());
        for (const auto &m : part->measures) {
            out += QStringLiteral("\nM %1 %2 %3 %4 %5").arg(m->number).arg(m->numberValue).arg(m->horPos).arg(m->width)
                       .arg(measureMilliseconds(*m, 100));
            for (const auto &d : m->directions) {
                out += QStringLiteral(" D %1 %2 %3").arg(d->kind, d->text).arg(d->value);
            }
            for (const auto &n : m->notes) {
                out += QStringLiteral("\n N %1 %2 %3 %4 %5 %6 %7 %8 %9")
                           .arg(n->horPos).arg(n->vertPos).arg(n->staffPosition).arg(n->startDuration)
                           .arg(n->voice).arg(n->subVoiceNo).arg(n->volume).arg(noteDelayMilliseconds(*n, 100))
                           .arg(n->pitch ? n->pitch->step + n->pitch->octave + QString::number(n->pitch->alter) : "rest");
                // Absent beam and tie parts print as -1, so a link set in one model and not the
                // other changes the text.
                out += QStringLiteral(" %1 %2 %3").arg(n->chordPrevious != nullptr).arg(n->beamPart1 ? n->beamPart1->vertPos : -1)
                           .arg(n->tieStartPart ? n->tieStartPart->id : -1);
                for (const Lyric &l : n->lyrics) {
                    out += " L" + l.toString();
                }
                for (const Notation &x : n->notations) {
                    out += " X" + x.name;
                }
            }
        }
    }
    return out;
}

// A document parsed plainly by pugixml reads as the reader's own parse of the
// same text does: the same model, to the last position, from our fixtures and
// the real scores.
TEST(TreeReading, APlainParseReadsAsTheReadersOwn)
{
    QStringList texts;
    for (const char *name : {"every_element.musicxml", "satb_piano.xml"}) {
        texts << fixture(name);
    }
    for (const QString &path : testsupport::sharedScores()) {
        // Three of the shared scores, picked by their paths, join the two fixtures.
        if (path.contains("bwv259") || path.contains("Lindenbaum") || path.contains("madrigal.3.7")) {
            // The file's text comes back through a future, and waiting on it blocks until the file
            // is read.
            auto future = fetchXmlContent(path);
            future.waitForFinished();
            texts << future.result();
        }
    }
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(200).toStdString());
        Score own;
        // The plain parse goes through reading, layout and play order by hand, so both
        // fingerprints cover the same steps.
        readScoreText(own, text);
        pugi::xml_document plain;
        const QByteArray utf8 = text.toUtf8();
        // The text's UTF-8 bytes are parsed with pugixml's default options and the encoding
        // stated.
        ASSERT_TRUE(plain.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default,
                                      pugi::encoding_utf8));
        Score fromPlain;
        // The reader is given the plain document's root element directly, with no MusicXml object
        // around it.
        ScoreReader(fromPlain).read(plain.document_element());
        layOutScore(fromPlain);
        fromPlain.playOrder = playOrderOf(fromPlain);
        const QString dump = fingerprint(own);
        // A dump longer than 100 characters shows the reading produced content, so two empty
        // scores cannot pass as equal.
        EXPECT_GT(dump.size(), 100);
        EXPECT_EQ(dump, fingerprint(fromPlain));
    }
}
