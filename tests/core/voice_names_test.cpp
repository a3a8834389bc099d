// Which parts are sung and as which voice: part names and abbreviations (the
// old table unchanged, then numbered, prefixed, paired and historical names),
// and for a part no name rule knows, the words under its notes and the median
// pitch of its notes. Small fixtures show a madrigal, a song with an unnamed
// voice and a string quartet; the real scores beside the project check the
// pitch boundaries against parts whose names say their voice.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/reading/voice_names.h"
#include "core/files/score_loading.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

using namespace musicxml;

namespace {

QString fixtureText(const QString &name)
{
    QFile f(testsupport::dataPath("reading/" + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

struct NameRow {
    const char *name;
    const char *abbreviation;
    Instrument instrument;
    const char *voiceName; // nullptr: the part name itself
};

void expectRows(const std::vector<NameRow> &rows)
{
    for (const NameRow &r : rows) {
        const QString name = QString::fromUtf8(r.name);
        SCOPED_TRACE(("name \"" + name + "\" abbreviation \"" + QString::fromUtf8(r.abbreviation) + "\"").toStdString());
        const NamedVoice v = voiceFromName(name, QString::fromUtf8(r.abbreviation));
        EXPECT_EQ(enumText(v.instrument), enumText(r.instrument));
        EXPECT_EQ(v.voiceName, r.voiceName ? QString::fromUtf8(r.voiceName) : name);
        // The part's own reading of its name says the same.
        Part part;
        identifyInstrument(part, name, QString::fromUtf8(r.abbreviation));
        EXPECT_EQ(part.instrument, v.instrument);
        EXPECT_EQ(part.voiceName, v.voiceName);
    }
}

TEST(VoiceNames, TheOldTableReadsAsBefore)
{
    const Instrument S = Instrument::soprano, A = Instrument::alt, T = Instrument::tenor, B = Instrument::basso;
    std::vector<NameRow> rows;
    // Every whole abbreviation and name of the table, with its short label,
    // whatever the other text says.
    const std::pair<const char *, Instrument> abbreviations[] = {
        {"s", S}, {"S.", S}, {"s1", S}, {"S2", S}, {"a", A}, {"A.", A}, {"a1", A}, {"a2", A}, {"t", T}, {"T.", T},
        {"t1", T}, {"t2", T}, {"b", B}, {"B.", B}, {"b1", B}, {"b2", B}, {"SA", Instrument::sa}, {"tb", Instrument::tb}};
    const char *labels[] = {"Soprano", "Alto", "Tenore", "Basso", "Solo", "SA", "TB"};
    for (const auto &[text, instrument] : abbreviations) {
        rows.push_back({"Piano", text, instrument, labels[int(instrument)]});
    }
    const std::pair<const char *, Instrument> names[] = {
        {"S", S},          {"s1", S},         {"S2", S},     {"Sopran", S},   {"SOPRANO", S},       {"a", A},
        {"A1", A},         {"a2", A},         {"Alt", A},    {"Alto", A},     {"Contralto", A},     {"T", T},
        {"t1", T},         {"t2", T},         {"Tenor", T},  {"Tenore", T},   {"Ténor", T},         {"b", B},
        {"B1", B},         {"b2", B},         {"Bass", B},   {"Basso", B},    {"Basse", B},         {"Baß", B},
        {"Solo", Instrument::solo}, {"Voice", Instrument::solo}, {"sa", Instrument::sa}, {"TB", Instrument::tb}};
    for (const auto &[text, instrument] : names) {
        rows.push_back({text, "Vln.", instrument, labels[int(instrument)]});
    }
    // The abbreviation is asked first, as always.
    rows.push_back({"Soprano Oboe", "S", S, "Soprano"});
    rows.push_back({"Men", "TB", Instrument::tb, "TB"});
    expectRows(rows);
}

TEST(VoiceNames, NewRulesNameTheVoiceAndKeepTheOwnName)
{
    const Instrument S = Instrument::soprano, A = Instrument::alt, T = Instrument::tenor, B = Instrument::basso,
                     O = Instrument::solo;
    expectRows({
        // Numbers and ordinals after the voice word.
        {"Soprano 1", "", S, nullptr},
        {"Soprano 1", "Sop.", S, nullptr},
        {"soprano i", "", S, nullptr},
        {"Alto II", "", A, nullptr},
        {"Tenor 2.", "", T, nullptr},
        {"Bass I", "", B, nullptr},
        {"S. 1", "", S, nullptr},
        {"T.2", "", T, nullptr},
        {"Soprano1", "", S, nullptr},
        {"Soprano (2)", "", S, nullptr},
        {"Tenor I/II", "", T, nullptr},
        {"Sopran 1+2", "", S, nullptr},
        {"Cantus I", "C. I", S, nullptr},
        {"Tenore 1°", "", T, nullptr},
        {"  Alto   II  ", "", A, "Alto II"},
        // A table text with blanks round it.
        {"S ", "", S, "S"},
        {" Tenor\n", "", T, "Tenor"},
        {"", " s. ", S, "s."},
        // ... and before it.
        {"1. Tenor", "", T, nullptr},
        {"2nd Bass", "", B, nullptr},
        {"Primo Tenore", "", T, nullptr},
        // The voice word first, other words after it; a name in lines gives its first line.
        {"Soprano Oboe 1 Violin1", "", S, nullptr},
        {"Soprano\rOboe 1,2\rViolin1", "S\rOb1,2\rVn1", S, "Soprano"},
        {"Alto\nViloin 2", "", A, "Alto"},
        {"Bass\rContinuo", "B\rCont", B, "Bass"},
        {"Bass (solo)", "", B, nullptr},
        {"Tenor (Evangelist)", "", T, nullptr},
        {"Alto solo", "", A, nullptr},
        {"Voice 1", "", O, nullptr},
        {"[Superius]", "", S, nullptr},
        // Voice names of other periods and languages.
        {"Cantus", "", S, nullptr},
        {"Canto", "C.", S, nullptr},
        {"Superius", "", S, nullptr},
        {"Discantus", "", S, nullptr},
        {"Altus", "", A, nullptr},
        {"Contratenor", "Ct.", A, nullptr},
        {"Contratenor altus", "", A, nullptr},
        {"Contratenor bassus", "", B, nullptr},
        {"Countertenor", "", A, nullptr},
        {"Mezzo-soprano", "", A, nullptr},
        {"Mezzosoprano", "", A, nullptr},
        {"Tenorstimme", "", T, nullptr},
        {"Tenors", "", T, nullptr},
        {"Bassus", "", B, nullptr},
        {"Bajo", "", B, nullptr},
        {"Baritone", "Bar.", B, nullptr},
        {"Bariton", "", B, nullptr},
        {"Baryton", "", B, nullptr},
        {"Bass-Baritone", "", B, nullptr},
        {"Voce", "", O, nullptr},
        {"Voix", "", O, nullptr},
        {"Gesang", "", O, nullptr},
        {"Singstimme", "", O, nullptr},
        {"Solo Voice", "", O, nullptr},
        // Two voices on one staff.
        {"Soprano/Alto", "", Instrument::sa, nullptr},
        {"Sopran und Alt", "", Instrument::sa, nullptr},
        {"S/A", "", Instrument::sa, nullptr},
        {"Tenor & Bass", "", Instrument::tb, nullptr},
        {"T+B", "", Instrument::tb, nullptr},
        {"Alto/Tenor", "", A, nullptr},
        // The abbreviation speaks only for a part without a name.
        {"", "S. 1", S, "S. 1"},
        {"", "Alto 2", A, "Alto 2"},
    });
}

TEST(VoiceNames, InstrumentsAndRangelessNamesAreNoVoiceByName)
{
    const Instrument I = Instrument::instrumental;
    expectRows({
        {"Piano", "Pno.", I, nullptr},
        {"Violin I", "Vln. I", I, nullptr},
        {"Viola", "Vla.", I, nullptr},
        {"Contrabass", "Cb.", I, nullptr},
        {"Double Bass", "", I, nullptr},
        {"Trumpet 1", "Tr 1", I, nullptr},
        // A voice word that sizes an instrument.
        {"Alto Saxophone", "A. Sax.", I, nullptr},
        {"Alto Sax.", "", I, nullptr},
        {"Altsaxophon", "", I, nullptr},
        {"Tenor Horn", "", I, nullptr},
        {"Tenor Drum", "", I, nullptr},
        {"Bass Clarinet", "B. Cl.", I, nullptr},
        {"Bass Guitar", "", I, nullptr},
        {"Bass Trombone", "", I, nullptr},
        {"Soprano Recorder", "", I, nullptr},
        {"Baritone Saxophone", "", I, nullptr},
        {"Baritone T.C.", "", I, nullptr},
        {"Basso continuo", "B.c.", I, nullptr},
        {"Bass Continuo", "", I, nullptr},
        {"Bajo eléctrico", "", I, nullptr},
        {"Cantus firmus", "", I, nullptr},
        // "Solo" and single letters go on with no other words.
        {"Solo Cornet", "", I, nullptr},
        {"Solo Violin", "", I, nullptr},
        {"T Sax", "", I, nullptr},
        {"B♭ Clarinet", "", I, nullptr},
        // A short abbreviation does not outweigh a name.
        {"Tuba 1", "T 1", I, nullptr},
        // No range in the name: the notes decide (when they carry words).
        {"Quinto", "Q.", I, nullptr},
        {"Quintus", "", I, nullptr},
        {"Sextus", "", I, nullptr},
        {"Vagans", "", I, nullptr},
        {"Basses", "", I, nullptr},
        {"Choir", "", I, nullptr},
        {"MusicXML Part", "", I, nullptr},
        {"", "", I, nullptr},
    });
    testsupport::LogCapture log;
    EXPECT_EQ(identifyInstrumentEnum("Alto Saxophone", "A. Sax."), Instrument::instrumental);
    EXPECT_TRUE(log.contains("identifyInstrument : Alto Saxophone = instrumental"));
}

TEST(VoiceNames, SungWordsAreNotFiguresOrSigns)
{
    const std::pair<const char *, bool> rows[] = {
        {"Ky-", true}, {"ri", true},   {"O", false},   {"à", true},     {"春", true},  {"я", true},
        {"6", false},  {"b7", false},  {"#", false},   {"♭6", false},   {"6 4", false}, {"", false},
        {" ", false},  {"x", false},   {"1.", false},  {"1. Ach", true},
    };
    for (const auto &[text, sung] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isSungText(QString::fromUtf8(text)), sung);
    }
}

TEST(VoiceNames, MedianPitchGivesTheVoiceGroup)
{
    const std::pair<double, Instrument> rows[] = {
        {79, Instrument::soprano}, {67, Instrument::soprano}, {66.5, Instrument::alt}, {62, Instrument::alt},
        {61.5, Instrument::tenor}, {55, Instrument::tenor},   {54.5, Instrument::basso}, {40, Instrument::basso},
    };
    for (const auto &[median, group] : rows) {
        SCOPED_TRACE(median);
        EXPECT_EQ(voiceGroupOfMedian(median), group);
    }
}

// A part with words under its notes and a name no rule knows.
QString wordsPart(const QString &name, const QString &clef, const QString &notes)
{
    return partwise({{name, measure("1", attributes(1, 4, 4, 0, clef) + notes)}});
}

QString sung(const QString &step, int octave, const QString &extra = {})
{
    return note(step, octave, 1, "<lyric><syllabic>single</syllabic><text>la</text></lyric>" + extra);
}

TEST(VoiceByRange, MedianOfTheSoundingNotesOnly)
{
    // Rests and grace notes do not count (a grace note high above would pull
    // the median up); chord notes do. C4 E4 G4 B4 (+ chord C5): median G4 = 67.
    const QString notes = sung("C", 4) + sung("E", 4) + "<note><grace/><pitch><step>C</step><octave>7</octave></pitch>"
                          "<type>eighth</type></note>"
                          + rest(1) + sung("G", 4) + sung("B", 4) + chordNote("C", 5, 1);
    auto score = read(wordsPart("Melodie", "G", notes));
    ASSERT_EQ(score->parts.size(), 1u);
    const Part &p = *score->parts[0];
    ASSERT_TRUE(medianMidiPitch(p).has_value());
    EXPECT_DOUBLE_EQ(*medianMidiPitch(p), 67);
    EXPECT_EQ(p.instrument, Instrument::soprano);
    EXPECT_EQ(p.recognisedBy, RecognisedBy::range);
    EXPECT_EQ(p.voiceName, "Melodie");

    // An even count takes the middle of the two middle notes: D4 and E4 give 63.
    auto even = read(wordsPart("", "G", sung("C", 4) + sung("D", 4) + sung("E", 4) + sung("F", 4)));
    ASSERT_EQ(even->parts.size(), 1u);
    EXPECT_DOUBLE_EQ(*medianMidiPitch(*even->parts[0]), 63);
    EXPECT_EQ(even->parts[0]->instrument, Instrument::alt);
    EXPECT_EQ(even->parts[0]->voiceName, "Voice");
}

TEST(VoiceByRange, GroupAndClefFollowTheNotes)
{
    struct Row {
        const char *clef;
        QString notes;
        Instrument group;
        Clef drawnIn;
    };
    const Row rows[] = {
        // Around A3 in the treble clef: a tenor, read an octave lower as a part named Tenor is.
        {"G", sung("A", 3) + sung("G", 3) + sung("B", 3), Instrument::tenor, Clef::trebleTenor},
        {"F", sung("A", 3) + sung("G", 3) + sung("B", 3), Instrument::tenor, Clef::bass},
        {"F", sung("D", 3) + sung("C", 3) + sung("G", 2), Instrument::basso, Clef::bass},
        {"G", sung("E", 4) + sung("D", 4) + sung("F", 4), Instrument::alt, Clef::treble},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.notes.toStdString());
        auto score = read(wordsPart("Quinto", r.clef, r.notes));
        ASSERT_EQ(score->parts.size(), 1u);
        EXPECT_EQ(score->parts[0]->instrument, r.group);
        EXPECT_EQ(score->parts[0]->partParameters->clef, r.drawnIn);
        EXPECT_EQ(score->parts[0]->voiceName, "Quinto");
    }
}

TEST(VoiceByRange, FiguresUnderAContinuoDoNotMakeItSung)
{
    const QString figures = note("C", 3, 1, "<lyric><text>6</text></lyric>") + note("D", 3, 1, "<lyric><text>b7</text></lyric>")
                            + note("E", 3, 1, "<lyric><text>#</text></lyric>");
    testsupport::LogCapture log;
    auto score = read(partwise({{"Soprano", measure("1", attributes(1) + sung("C", 5))},
                                {"Continuo", measure("1", attributes(1, 4, 4, 0, "F") + figures)}}));
    ASSERT_EQ(score->parts.size(), 1u);
    EXPECT_EQ(score->parts[0]->voiceName, "Soprano");
    EXPECT_TRUE(log.contains("identifyInstrument : Continuo = instrumental"));
}

TEST(VoiceFixtures, MadrigalKeepsAllFiveVoices)
{
    testsupport::LogCapture log;
    auto score = read(fixtureText("madrigal_five_voices.xml"));
    struct Expected {
        const char *voiceName;
        Instrument instrument;
        RecognisedBy by;
    };
    const Expected expected[] = {
        {"Canto", Instrument::soprano, RecognisedBy::name}, {"Alto", Instrument::alt, RecognisedBy::name},
        {"Tenore", Instrument::tenor, RecognisedBy::name},  {"Quinto", Instrument::tenor, RecognisedBy::range},
        {"Basso", Instrument::basso, RecognisedBy::name},
    };
    ASSERT_EQ(score->parts.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].voiceName);
        const Part &p = *score->parts[i];
        EXPECT_EQ(p.partIndex, int(i));
        EXPECT_EQ(p.voiceName, expected[i].voiceName);
        EXPECT_EQ(p.instrument, expected[i].instrument);
        EXPECT_EQ(p.recognisedBy, expected[i].by);
        EXPECT_EQ(p.measures.size(), 2u);
    }
    // The Quinto sings around A3 in the octave treble clef, as the tenor does.
    EXPECT_EQ(score->parts[3]->partParameters->clef, Clef::trebleTenor);
    EXPECT_TRUE(log.contains("identifyInstrument : Quinto = Instrument.tenor by the median pitch of its notes (MIDI 57)"));
    EXPECT_FALSE(log.contains("= instrumental"));
}

TEST(VoiceFixtures, SongKeepsTheUnnamedVoiceAndNotThePiano)
{
    const QString text = fixtureText("song_unnamed_voice_piano.xml");
    testsupport::LogCapture log;
    auto score = read(text);
    ASSERT_EQ(score->parts.size(), 1u);
    const Part &voice = *score->parts[0];
    EXPECT_EQ(voice.id, "P2");
    EXPECT_EQ(voice.partIndex, 0);
    EXPECT_EQ(voice.voiceName, "Voice");
    EXPECT_EQ(voice.instrument, Instrument::soprano);
    EXPECT_EQ(voice.recognisedBy, RecognisedBy::range);
    EXPECT_TRUE(log.contains("identifyInstrument : Piano = instrumental"));

    // The piano is left unread: its divisions and sixteenths, met first, must
    // not set the score's divisions and spacing. The score lays out exactly as
    // it does without the piano.
    QString withoutPiano = text;
    withoutPiano.remove(QRegularExpression(R"(<score-part id="P1">.*?</score-part>)",
                                           QRegularExpression::DotMatchesEverythingOption));
    withoutPiano.remove(QRegularExpression(R"(<part id="P1">.*?</part>)", QRegularExpression::DotMatchesEverythingOption));
    auto alone = read(withoutPiano);
    ASSERT_EQ(alone->parts.size(), 1u);
    EXPECT_EQ(score->divisions, alone->divisions);
    EXPECT_EQ(score->divisions, 2);
    EXPECT_DOUBLE_EQ(score->tempo().sizePerDivision, alone->tempo().sizePerDivision);
    EXPECT_DOUBLE_EQ(score->width, alone->width);
    EXPECT_DOUBLE_EQ(score->distanceBetweenParts, alone->distanceBetweenParts);
    EXPECT_EQ(score->noteTypeCount, alone->noteTypeCount);
}

TEST(VoiceFixtures, StringQuartetStaysRefused)
{
    const QString path = testsupport::dataPath("reading/string_quartet.xml");
    testsupport::LogCapture log;
    auto score = read(fixtureText("string_quartet.xml"));
    EXPECT_TRUE(score->parts.empty());
    for (const char *name : {"Violin I", "Violin II", "Viola", "Violoncello"}) {
        EXPECT_TRUE(log.contains(QString("identifyInstrument : %1 = instrumental").arg(name))) << name;
    }
    // The program refuses it with one sentence, in English on the command line.
    testsupport::IsolatedHome home;
    QTemporaryDir out;
    const testsupport::ProgramRun run = testsupport::runProgram({"--render-wav", path, out.filePath("q.wav")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("The score has no part for singers.")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("q.wav")));
}

TEST(VoiceFixtures, InfoTellsHowEachVoiceWasRecognised)
{
    const testsupport::ProgramRun run = testsupport::runProgram(
        {"--info", testsupport::dataPath("reading/madrigal_five_voices.xml"),
         testsupport::dataPath("reading/song_unnamed_voice_piano.xml"), testsupport::dataPath("reading/string_quartet.xml")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    const auto partsOf = [&](int line) { return QJsonDocument::fromJson(lines[line].toUtf8()).object()["parts"].toArray(); };
    QStringList madrigal;
    for (const QJsonValue &p : partsOf(0)) {
        madrigal << p["voiceName"].toString() + ":" + p["instrument"].toString() + ":" + p["recognisedBy"].toString();
    }
    EXPECT_EQ(madrigal, (QStringList{"Canto:Instrument.soprano:name", "Alto:Instrument.alt:name",
                                     "Tenore:Instrument.tenor:name", "Quinto:Instrument.tenor:range",
                                     "Basso:Instrument.basso:name"}));
    const QJsonArray song = partsOf(1);
    ASSERT_EQ(song.size(), 1);
    EXPECT_EQ(song[0].toObject()["recognisedBy"].toString(), "range");
    EXPECT_EQ(song[0].toObject()["voiceName"].toString(), "Voice");
    EXPECT_TRUE(partsOf(2).isEmpty());
    // The field stands after the instrument.
    EXPECT_TRUE(lines[0].contains(R"("instrument":"Instrument.soprano","recognisedBy":"name","measures":2)"))
        << lines[0].toStdString();
}

// The pitch boundaries against real voices whose names say their range: the
// median of nearly every named soprano, alto, tenor and bass of the chorales
// and madrigals beside the project falls in its own group.
TEST(VoiceByRange, BoundariesAgreeWithNamedVoicesOfRealScores)
{
    const QStringList files = testsupport::sharedScores();
    if (files.isEmpty()) {
        GTEST_SKIP() << "no shared scores beside the project";
    }
    testsupport::coreApp();
    int compared = 0;
    QStringList disagreeing;
    for (const QString &path : files) {
        Score score;
        QFuture<void> f = loadScore(score, path);
        waitOnEventLoop(f);
        f.waitForFinished();
        for (const auto &p : score.parts) {
            const bool ranged = p->instrument == Instrument::soprano || p->instrument == Instrument::alt
                                || p->instrument == Instrument::tenor || p->instrument == Instrument::basso;
            if (p->recognisedBy != RecognisedBy::name || !ranged) {
                continue;
            }
            ++compared;
            const auto median = medianMidiPitch(*p);
            ASSERT_TRUE(median.has_value());
            if (voiceGroupOfMedian(*median) != p->instrument) {
                disagreeing << QFileInfo(path).fileName() + ":" + p->voiceName;
            }
        }
    }
    EXPECT_GE(compared, 80);
    // A high alto (median G4) and a high bass (G3) of two chorales, and the
    // chorale whose voices go with trumpets high in D major.
    EXPECT_EQ(disagreeing, (QStringList{"bach-bwv171.6.mxl:Alto", "bach-bwv171.6.mxl:Tenor", "bach-bwv171.6.mxl:Bass",
                                        "bach-bwv299.mxl:Alto", "bach-bwv361.mxl:Basso"}));
}

} // namespace
