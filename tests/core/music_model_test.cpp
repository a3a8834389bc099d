// The model's derived values and name tables: sample names and MIDI numbers of
// pitches, voice recognition, text forms, keys and dynamics, and the model's
// slots shared between threads. (The viewport sums: viewport_test.)
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/model/music_model.h"
#include "core/reading/voice_names.h"

#include <gtest/gtest.h>

#include <thread>

using namespace musicxml;

namespace {

Note pitched(const QString &step, const QString &octave, int alter)
{
    Note n;
    n.pitch = Pitch{step, octave, alter};
    return n;
}

// SoundIdentity rows look past the pitch to its neighbours: an alteration may cross into another
// step or octave, and pitches outside the named range must throw.
TEST(SoundIdentity, SampleNameOfEveryKindOfPitch)
{
    // Each row is one pitch and the sample name it must give; a null name means soundFileIdentity
    // must throw instead of returning text.
    struct Row {
        const char *step;
        const char *octave;
        int alter;
        const char *expected; // nullptr: no sample name
    };
    // Alterations cross step and octave boundaries: C4 flat lands on B3, B3 sharp on C4 and E4
    // sharp on F4. Black keys are named by the sharp only, so D4 flat gives C4sharp, and A2 with a
    // double sharp gives B2. C7 is the highest name in the table; C1 flat, B6 sharp, C7 sharp and
    // the unknown step H have no sample.
    const Row rows[] = {
        {"C", "4", 0, "C4"},      {"C", "4", 1, "C4sharp"}, {"C", "4", -1, "B3"},   {"B", "3", 1, "C4"},
        {"D", "4", -1, "C4sharp"}, {"E", "4", 1, "F4"},      {"A", "2", 2, "B2"},    {"C", "7", 0, "C7"},
        {"C", "1", -1, nullptr},  {"B", "6", 1, nullptr},   {"C", "7", 1, nullptr}, {"H", "4", 1, nullptr},
    };
    for (const Row &r : rows) {
        const Note n = pitched(r.step, r.octave, r.alter);
        // The trace labels a failure with its row, for example "C4 alter -1", since every row
        // fails at the same expectations.
        SCOPED_TRACE(QString("%1%2 alter %3").arg(r.step, r.octave).arg(r.alter).toStdString());
        if (r.expected) {
            EXPECT_EQ(n.soundFileIdentity(), QString(r.expected));
        } else {
            EXPECT_THROW(n.soundFileIdentity(), std::runtime_error);
        }
    }
    // A default Note has no pitch, and asking it for a sample name throws as an out-of-range pitch
    // does.
    EXPECT_THROW(Note().soundFileIdentity(), std::runtime_error);
}

TEST(SoundIdentity, MidiNumbers)
{
    // MIDI numbers put A4 at 69 and C4 at 60, twelve to the octave: C4 flat is 59, B3 sharp meets
    // C4 at 60, and G2 is 60 - 24 + 7 = 43.
    EXPECT_EQ(pitched("A", "4", 0).soundMidiIdentity(), 69);
    EXPECT_EQ(pitched("C", "4", -1).soundMidiIdentity(), 59);
    EXPECT_EQ(pitched("C", "4", 0).soundMidiIdentity(), 60);
    EXPECT_EQ(pitched("B", "3", 1).soundMidiIdentity(), 60);
    EXPECT_EQ(pitched("G", "2", 0).soundMidiIdentity(), 43);
    // An octave that is not an integer cannot be counted and throws, as a note with no pitch does.
    EXPECT_THROW(pitched("C", "x", 0).soundMidiIdentity(), std::runtime_error);
    EXPECT_THROW(Note().soundMidiIdentity(), std::runtime_error);
}

TEST(EnumTexts, TextFormsAndLookup)
{
    // The text is the enum's type name, a dot and the enumerator exactly as spelled, so a16th,
    // contnue and nul appear as written rather than as MusicXML words.
    EXPECT_EQ(enumText(Instrument::soprano), "Instrument.soprano");
    EXPECT_EQ(enumText(Instrument::instrumental), "Instrument.instrumental");
    EXPECT_EQ(enumText(NoteType::a16th), "NoteType.a16th");
    EXPECT_EQ(enumText(NoteType::unknown), "NoteType.unknown");
    EXPECT_EQ(enumText(BaseTone::c1), "BaseTone.c1");
    EXPECT_EQ(enumText(BaseTone::e4), "BaseTone.e4");
    EXPECT_EQ(enumText(BaseTone::b6), "BaseTone.b6");
    EXPECT_EQ(enumText(Scale::dSharpMajor), "Scale.dSharpMajor");
    EXPECT_EQ(enumText(BeamType::contnue), "BeamType.contnue");
    EXPECT_EQ(enumText(BarLineStyle::lightheavy), "BarLineStyle.lightheavy");
    EXPECT_EQ(enumText(BarLineRepeat::backward), "BarLineRepeat.backward");
    EXPECT_EQ(enumText(BarLineEndingType::discontinue), "BarLineEndingType.discontinue");
    EXPECT_EQ(enumText(BarLineLocation::left), "BarLineLocation.left");
    EXPECT_EQ(enumText(LyricSyllabic::middle), "LyricSyllabic.middle");
    EXPECT_EQ(enumText(Clef::trebleTenor), "Clef.trebleTenor");
    EXPECT_EQ(enumText(Accidental::nul), "Accidental.nul");

    // The values end with nul and unknown, which have no entry in names; enumFromList finds the
    // text's index in names and returns the value at that index, and a text absent from names,
    // such as "dashed", gives the last value, unknown.
    const std::vector<BarLineStyle> styles = {BarLineStyle::lightlight, BarLineStyle::light,      BarLineStyle::regular,
                                              BarLineStyle::lightheavy, BarLineStyle::heavylight, BarLineStyle::heavy,
                                              BarLineStyle::nul,        BarLineStyle::unknown};
    const QStringList names = {"light-light", "light", "regular", "light-heavy", "heavy-light", "heavy"};
    EXPECT_EQ(enumFromList(styles, "light", names), BarLineStyle::light);
    EXPECT_EQ(enumFromList(styles, "heavy", names), BarLineStyle::heavy);
    EXPECT_EQ(enumFromList(styles, "dashed", names), BarLineStyle::unknown);
    // A name past the values falls back to the last value too.
    EXPECT_EQ(enumFromList(std::vector<Clef>{Clef::treble, Clef::bass}, "c", QStringList{"a", "b", "c"}), Clef::bass);
}

TEST(TextForms, NoteBarLineLyricAndTheWholeScore)
{
    Note n;
    // Only the duration is set, so the rest shows the defaults: quarter type, stem direction 1, no
    // dot and no accidental.
    n.duration = 4;
    EXPECT_EQ(n.toString(), "Note - NoteType.quarter, 1, dot: false, duration: 4, Accidental.nul");
    EXPECT_EQ(BarLine().toString(), "BarLine - style: BarLineStyle.nul, ending: BarLineEndingType.nul, "
                                    "location: BarLineLocation.nul, repeat: BarLineRepeat.nul");
    EXPECT_EQ((Lyric{LyricSyllabic::begin, "Glo"}).toString(), "Lyric - syllabic: LyricSyllabic.begin, text: Glo");

    // One soprano part with one measure in divisions 1: a dotted half G4 with its stem down and a
    // quarter F4 marked sharp.
    auto score = read(partwise({{"Soprano",
                                 measure("1", attributes(1) + note("G", 4, 2, "<type>half</type><stem>down</stem><dot/>")
                                                  + note("F", 4, 1, "<type>quarter</type><accidental>sharp</accidental>")),
                                 "S."}},
                               workTitle("Hymne")));
    // The score text nests one line per part, measure and note; the half's stem down prints as -1,
    // and the double spaces and the words before the counts are part of the expected text.
    EXPECT_EQ(score->toString(), "Hymne,  1 stemmer \n"
                                 "Part P1, Soprano, S.,  1 takter \n"
                                 " - Measure 1,  2 noter \n"
                                 " -- Note - NoteType.half, -1, dot: true, duration: 2, Accidental.nul\n"
                                 " -- Note - NoteType.quarter, 1, dot: false, duration: 1, Accidental.sharp");
}

TEST(IdentifyInstrument, AbbreviationFirstThenNameWholeText)
{
    struct Row {
        const char *name;
        const char *abbreviation;
        Instrument instrument;
        const char *voiceName;
    };
    // A recognised abbreviation decides first and gives the standard voice name, so "Soprano 1"
    // with "S1" becomes Soprano and "Men" with "TB" becomes TB; "sa" giving SA shows the match
    // ignores case. Names match only as a whole text, so "Alto Saxophone" stays instrumental,
    // while Ténor, Baß, BASS and Contralto still reach their voices.
    const Row rows[] = {
        {"Soprano", "", Instrument::soprano, "Soprano"},
        {"Soprano 1", "S1", Instrument::soprano, "Soprano"},
        // A numbered name is a voice whatever the abbreviation; it keeps its own name.
        {"Soprano 1", "Sop.", Instrument::soprano, "Soprano 1"},
        {"Men", "TB", Instrument::tb, "TB"},
        {"Women", "sa", Instrument::sa, "SA"},
        {"Voice", "", Instrument::solo, "Solo"},
        {"Alto", "A.", Instrument::alt, "Alto"},
        {"Contralto", "", Instrument::alt, "Alto"},
        {"Tenor", "", Instrument::tenor, "Tenore"},
        {"Ténor", "", Instrument::tenor, "Tenore"},
        {"BASS", "", Instrument::basso, "Basso"},
        {"Baß", "", Instrument::basso, "Basso"},
        {"Piano", "Pno.", Instrument::instrumental, "Piano"},
        {"Canto", "C.", Instrument::soprano, "Canto"},
        {"Alto Saxophone", "A. Sax.", Instrument::instrumental, "Alto Saxophone"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Part part;
        // The rows hold é and ß as UTF-8 bytes in char literals, so both texts are decoded with
        // fromUtf8.
        identifyInstrument(part, QString::fromUtf8(r.name), QString::fromUtf8(r.abbreviation));
        EXPECT_EQ(part.instrument, r.instrument);
        EXPECT_EQ(part.voiceName, QString::fromUtf8(r.voiceName));
    }
    // The capture keeps the log lines written while it lives; identifyInstrumentEnum logs each
    // decision as the name, an equals sign and the instrument.
    testsupport::LogCapture log;
    EXPECT_EQ(identifyInstrumentEnum("Piano", ""), Instrument::instrumental);
    EXPECT_TRUE(log.lines().contains("identifyInstrument : Piano = instrumental"));
}

TEST(Keys, FifthsToScaleAndNoteValues)
{
    // Sharp keys step round the circle of fifths from C; flat keys are spelled as the sharp key of
    // the same sound, so -2 (B flat) gives aSharpMajor and -3 gives dSharpMajor. Six and seven
    // sharps and seven flats fall back to cMajor, while six flats give fSharpMajor.
    const std::pair<int, Scale> rows[] = {{0, Scale::cMajor},       {1, Scale::gMajor},       {2, Scale::dMajor},
                                          {3, Scale::aMajor},       {4, Scale::eMajor},       {5, Scale::bMajor},
                                          {6, Scale::cMajor},       {7, Scale::cMajor},       {-1, Scale::fMajor},
                                          {-2, Scale::aSharpMajor}, {-3, Scale::dSharpMajor}, {-4, Scale::gSharpMajor},
                                          {-5, Scale::cSharpMajor}, {-6, Scale::fSharpMajor}, {-7, Scale::cMajor}};
    for (const auto &[fifths, scale] : rows) {
        EXPECT_EQ(scaleFromFifths(fifths), scale) << fifths;
    }
    // A beat-unit word maps to the denominator of its note value, half to 2 and 16th to 16; a
    // dotted form such as "quarter." is not recognised and gives 0, as an unknown note type has
    // length 0.0.
    EXPECT_EQ(beatUnitValueFromText("half"), 2);
    EXPECT_EQ(beatUnitValueFromText("16th"), 16);
    EXPECT_EQ(beatUnitValueFromText("quarter."), 0);
    EXPECT_EQ(noteLength(NoteType::eighth), 1.0);
    EXPECT_EQ(noteLength(NoteType::unknown), 0.0);
}

TEST(Dynamics, MezzoForteLiesBetweenMezzoPianoAndForte)
{
    // Volumes run from ppp at 30 to fff at 100 with mf at 65 between; a word that is no dynamic,
    // such as "dim.", also gets 65, while sfz gives -1.
    EXPECT_EQ(dynamicsVolume("mf"), 65);
    EXPECT_LT(dynamicsVolume("mp"), dynamicsVolume("mf"));
    EXPECT_LT(dynamicsVolume("mf"), dynamicsVolume("f"));
    EXPECT_EQ(dynamicsVolume("fff"), 100);
    EXPECT_EQ(dynamicsVolume("ppp"), 30);
    EXPECT_EQ(dynamicsVolume("dim."), 65);
    EXPECT_EQ(dynamicsVolume("sfz"), -1);
}

} // namespace

// Notes, measures and beams share blocks of slots that outlive any one score.
// A score read on one thread and dropped on another, and scores read after it
// on both, must each keep their own objects intact.
TEST(ModelStorage, ScoresMadeAndDroppedOnDifferentThreadsKeepTheirObjects)
{
    // Forty measures in divisions 2, each with two beamed eighths C4 and E4, a quarter G4 and a
    // half C5 (durations 1, 1, 2 and 4), so each score holds 160 notes and 40 beams; only measure
    // 1 carries attributes.
    QString bars;
    for (int m = 1; m <= 40; ++m) {
        bars += measure(QString::number(m), (m == 1 ? attributes(2) : QString())
                                                 + note("C", 4, 1, "<voice>1</voice><type>eighth</type><beam number=\"1\">begin</beam>")
                                                 + note("E", 4, 1, "<voice>1</voice><type>eighth</type><beam number=\"1\">end</beam>")
                                                 + note("G", 4, 2, "<voice>1</voice><type>quarter</type>")
                                                 + note("C", 5, 4, "<voice>1</voice><type>half</type>"));
    }
    const QString text = soprano(bars);
    // The check looks for values and links that would change if another score's objects took over
    // the same slots: pitches, the second note's start at 1, each note's measure and the second
    // note's beam part pointing back at it.
    const auto check = [](const Score &s) {
        ASSERT_EQ(s.parts.size(), 1u);
        const Part &p = *s.parts[0];
        ASSERT_EQ(p.measures.size(), 40u);
        EXPECT_EQ(p.beams.size(), 40u);
        for (const auto &m : p.measures) {
            ASSERT_EQ(m->notes.size(), 4u);
            EXPECT_EQ(m->notes[0]->soundFileIdentity(), "C4");
            EXPECT_EQ(m->notes[3]->soundFileIdentity(), "C5");
            EXPECT_EQ(m->notes[1]->startDuration, 1);
            EXPECT_EQ(m->notes[0]->measure(), m.get());
            EXPECT_EQ(m->notes[1]->beamPart1->note, m->notes[1].get());
        }
    };

    std::unique_ptr<Score> fromThread;
    // The thread keeps one score, handed out through fromThread, and drops the second when the
    // lambda returns on that thread.
    std::thread reader([&] {
        fromThread = read(text);
        auto dropped = read(text); // its slots go back to this thread's list
    });
    // Joining before the check makes the thread's write to fromThread visible here.
    reader.join();
    check(*fromThread);

    auto here = read(text);
    fromThread.reset(); // slots made on the other thread, freed here
    auto again = read(text); // and taken again here
    check(*here);
    check(*again);
    // The later thread reads and checks its own score, then drops again, a score made on the main
    // thread, so slots go back from a thread other than the one that took them while here still
    // lives.
    std::thread later([&] {
        auto s = read(text);
        check(*s);
        again.reset();
    });
    later.join();
    // here is checked last to show that nothing the other threads freed touched its objects.
    check(*here);
}
