// The labels that tell a score's parts apart: a unique name stays (and with it
// the names of tracks already written), parts that share a name are labelled by
// the voice the program recognised, and the command line takes the label shown.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/audio/export/practice_tracks.h"
#include "core/model/music_model.h"
#include "core/model/part_labels.h"
#include "core/dictionary/dictionary.h"

#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests below name the voices in English (the command line's language); the language shown
// before comes back afterwards, for the tests that run after them in the same program.
class EnglishShown {
public:
    // The language is read into _before before English is set, so the destructor brings back
    // whatever was shown before this object was made, even if a test switched the language again
    // in between.
    EnglishShown() : _before(shownDictionary().language()) { shownDictionary().setDictionary("English"); }
    ~EnglishShown() { shownDictionary().setDictionary(_before); }

private:
    QString _before;
};

// One part as the label code sees it: name becomes the part's partName and voiceName its
// voiceName, which is the label the program recognised for it.
struct PartSketch {
    const char *name;
    const char *voiceName;
    Instrument instrument;
};

// Builds real parts from the sketches and returns the labels distinctPartLabels gives them, in the
// order of the sketches.
QStringList labelsOf(std::initializer_list<PartSketch> sketches)
{
    // The vector owns the parts, so the raw pointers handed to distinctPartLabels stay valid until
    // the function returns.
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<const Part *> pointers;
    for (const PartSketch &s : sketches) {
        auto part = std::make_unique<Part>();
        part->partName = QString::fromUtf8(s.name);
        part->voiceName = QString::fromUtf8(s.voiceName);
        part->instrument = s.instrument;
        // The id is derived before the push, so the first part gets "P1" and the second "P2"; the
        // "no name" case below expects "P2" as the last fallback.
        part->id = QStringLiteral("P%1").arg(parts.size() + 1);
        // The pointer is taken before the move, and moving the unique_ptr does not move the Part
        // itself, so the pointer stays good.
        pointers.push_back(part.get());
        parts.push_back(std::move(part));
    }
    return distinctPartLabels(pointers);
}

// Gives the path of the shared trecento score, or an empty string when the shared directory is
// unknown or the file is not there; the test below skips on empty.
QString trecento()
{
    const QString dir = testsupport::sharedScoresDir();
    const QString path = dir + "/trecento-Fava_Dicant_nunc_iudei.xml";
    // Without the empty-directory check the path would be "/trecento-…" at the file system root,
    // which could exist by chance.
    return !dir.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

} // namespace

TEST(PartLabels, SharedNamesAreToldApartByTheirVoice)
{
    testsupport::coreApp();
    // Constructed before the case table, so every labelsOf call in the table runs with English
    // shown.
    const EnglishShown english;
    struct Case {
        const char *what;
        QStringList labels;
        QStringList expected;
    };
    // The labels are computed as the array is built, and each case is checked afterwards; for
    // example two parts named "Soprano" give "Soprano" and "Soprano (2)", numbered only from the
    // second.
    const Case cases[] = {
        {"unique names stay",
         labelsOf({{"Soprano", "Soprano", Instrument::soprano}, {"Alto", "Alto", Instrument::alt},
                   {"Tenor", "Tenor", Instrument::tenor}, {"Bass", "Bass", Instrument::basso}}),
         {"Soprano", "Alto", "Tenor", "Bass"}},
        {"no name: the voice label, then the id",
         labelsOf({{"", "Cantus", Instrument::soprano}, {"", "", Instrument::alt}}), {"Cantus", "P2"}},
        // The trecento case: one name, voices found by the range of the notes.
        {"one name, voices by range",
         labelsOf({{"MusicXML Part", "MusicXML Part", Instrument::tenor},
                   {"MusicXML Part", "MusicXML Part", Instrument::basso}}),
         {"Tenor", "Basso"}},
        {"case aside", labelsOf({{"Choir", "Choir", Instrument::soprano}, {"CHOIR", "CHOIR", Instrument::alt}}),
         {"Soprano", "Alto"}},
        {"a fixed column label of its own",
         labelsOf({{"Voice", "Cantus", Instrument::soprano}, {"Voice", "Altus", Instrument::alt}}),
         {"Cantus", "Altus"}},
        {"one voice twice: numbered from the second",
         labelsOf({{"Soprano", "Soprano", Instrument::soprano}, {"Soprano", "Soprano", Instrument::soprano},
                   {"Alto", "Alto", Instrument::alt}}),
         {"Soprano", "Soprano (2)", "Alto"}},
        {"a voice label another part is named",
         labelsOf({{"Tenor", "Tenor", Instrument::tenor}, {"Part", "Part", Instrument::tenor},
                   {"Part", "Part", Instrument::basso}}),
         {"Tenor", "Tenor (2)", "Basso"}},
        {"no voice group to tell them apart",
         labelsOf({{"Solo", "Solo", Instrument::solo}, {"Solo", "Solo", Instrument::solo}}), {"Solo", "Solo (2)"}},
    };
    for (const Case &c : cases) {
        // Puts the case's description into any failure message, since all cases share one
        // EXPECT_EQ.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.labels, c.expected);
    }
}

TEST(PartLabels, TheVoiceLabelsFollowTheLanguageShown)
{
    // Made before German is set, so it remembers the language from before the test and restores
    // that one, not English or German.
    const EnglishShown restored;
    shownDictionary().setDictionary("Deutsch");
    // The same two sketches that give "Tenor, Basso" in English give "Bass" for the second part in
    // German, so the voice labels are looked up in the shown language.
    EXPECT_EQ(labelsOf({{"MusicXML Part", "MusicXML Part", Instrument::tenor},
                        {"MusicXML Part", "MusicXML Part", Instrument::basso}}),
              QStringList({"Tenor", "Bass"}));
}

TEST(PartLabels, TracksOfUniqueNamesKeepTheirFileNames)
{
    testsupport::coreApp();
    const EnglishShown english;
    using namespace musicxml;
    auto score = readPlayed(playedScore({{"Soprano", {playedNote("C5", 4)}}, {"Alto", {playedNote("A4", 4)}}}));
    PracticeTrackOptions options;
    // With minus set, each part also gets a "Without …" track, which is why there are five file
    // names for two parts.
    options.minus = true;
    QStringList files;
    // The plans are collected in order, and EXPECT_EQ on the lists checks that order too.
    for (const PracticeTrackPlan &plan : planPracticeTracks(*score, options)) {
        files << plan.fileName;
    }
    EXPECT_EQ(files, QStringList({"Test - Soprano.mp3", "Test - Alto.mp3", "Test - All voices.mp3",
                                  "Test - Without Soprano.mp3", "Test - Without Alto.mp3"}));
}

TEST(PartLabels, TheTrecentoPartsAreTenorAndBassEverywhere)
{
    testsupport::coreApp();
    const EnglishShown english;
    const QString path = trecento();
    // GTEST_SKIP returns from the test, so nothing below runs without the file.
    if (path.isEmpty()) {
        GTEST_SKIP() << "the shared scores are not beside the project";
    }
    auto score = std::make_unique<Score>();
    QFile file(path);
    // ASSERT rather than EXPECT: reading an unopened file would give an empty text and misleading
    // failures further down.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    readScoreText(*score, QString::fromUtf8(file.readAll()));
    PracticeTrackOptions options;
    // The ogg format shows in the expected names as the .ogg extension.
    options.format = TrackFormat::ogg;
    options.minus = true;
    QStringList files;
    for (const PracticeTrackPlan &plan : planPracticeTracks(*score, options)) {
        files << plan.fileName;
    }
    // Both parts are named "MusicXML Part", yet the files use the recognised voice labels Tenor
    // and Basso.
    EXPECT_EQ(files, QStringList({"Dicant nunc Judei - Tenor.ogg", "Dicant nunc Judei - Basso.ogg",
                                  "Dicant nunc Judei - All voices.ogg", "Dicant nunc Judei - Without Tenor.ogg",
                                  "Dicant nunc Judei - Without Basso.ogg"}));

    // The command line takes the label shown as well as the name, and lists the labels.
    struct Case {
        const char *part;
        int code;
        // "code" is the expected exit code; 0 means the part was found.
        const char *said; // in the summary line, or on stderr when refused
    };
    // The matching ignores case ("basso" finds "Basso"), the shared name picks the first part it
    // fits, and an unknown part exits with 1 and lists the labels.
    const Case cases[] = {
        {"Tenor", 0, "\"part\":\"Tenor\""},
        {"basso", 0, "\"part\":\"Basso\""},
        {"MusicXML Part", 0, "\"part\":\"Tenor\""},
        {"Alto", 1, "its parts are: Tenor, Basso"},
    };
    // Lives for the whole loop, so every run of the program gets the same home.
    testsupport::IsolatedHome home;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        const testsupport::ProgramRun run = testsupport::runProgram({"--progress", path, "--part", QString::fromUtf8(c.part)});
        // If the program did not finish, its code and output say nothing, so the test stops here.
        ASSERT_TRUE(run.finished);
        // Success is reported on stdout and a refusal on stderr, so both are searched together.
        const QString out = run.out + run.err;
        EXPECT_EQ(run.code, c.code) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.said))) << out.toStdString();
    }
}
