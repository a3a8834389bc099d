// The headless commands through the real program: --info gives one JSON line
// per file with exactly its fields, --dump the score's text form.
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = testsupport::ProgramRun;

// A run that did not finish fails the test without stopping it; the outcome is still returned so
// that later checks report as well.
Outcome run(const QStringList &args)
{
    Outcome o = testsupport::runProgram(args);
    EXPECT_TRUE(o.finished);
    return o;
}

QStringList keysInOrder(const QString &line)
{
    // QJsonObject sorts its keys, so the order is read from the text itself.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QString current;
    bool expectKey = false;
    // Scans the line character by character: depth counts open braces and brackets, and a string
    // is kept as a key only at depth 1 when it is directly followed by ':'. For
    // {"a":1,"b":{"c":"d"}} this gives a and b: c is at depth 2, and "d" is not followed by ':'.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inString) {
            if (c == '\\') {
                // An escaped character is taken as it stands, so an escaped quote does not end the
                // string.
                current += line[++i];
            } else if (c == '"') {
                inString = false;
                // The ':' must come right after the closing quote; compact JSON has no blank
                // there, and a string value is followed by ',' or '}' instead.
                if (expectKey && depth == 1 && i + 1 < line.size() && line[i + 1] == ':') {
                    keys << current;
                }
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            current.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
            // Closing back to depth 1 returns to the top-level object, where keys may follow
            // again.
            expectKey = depth == 1;
        } else if (c == ',') {
            expectKey = depth == 1;
        }
    }
    return keys;
}

// Compared as a whole list, so a missing, extra or reordered key fails the test.
const QStringList infoKeys = {"file",       "ok",        "error",      "title",
                              "parts",      "accompaniment", "divisions", "beats",      "beatType",
                              "perMinute",  "beatUnit",  "soundTempo", "millisecondsPerDivision",
                              "sizePerDivision", "width", "distanceBetweenParts", "durationMs",
                              "durationAsWrittenMs", "durationWithoutFermataHoldsMs", "tempoChanges",
                              "measureOrder", "loadMs"};

TEST(InfoCommand, OneLinePerFileWithItsFields)
{
    const QString good = testsupport::dataPath("reading/satb_piano.xml");
    const QString bad = testsupport::dataPath("reading/timewise.xml");
    const Outcome o = run({"--info", good, bad});
    // The run exits with 1 because one of its two files cannot be read.
    EXPECT_EQ(o.code, 1);
    const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
    // The failing file still gets its own line.
    ASSERT_EQ(lines.size(), 2) << o.out.toStdString();
    for (const QString &line : lines) {
        EXPECT_EQ(keysInOrder(line), infoKeys) << line.toStdString();
    }

    const QJsonObject a = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(a["file"].toString(), good);
    EXPECT_TRUE(a["ok"].toBool());
    EXPECT_EQ(a["error"].toString(), "");
    EXPECT_EQ(a["title"].toString(), "Gammel sang");
    const QJsonArray parts = a["parts"].toArray();
    ASSERT_EQ(parts.size(), 4);
    const QJsonObject tenor = parts[2].toObject();
    // QJsonObject sorts its keys, so here only their count is checked; the contains check below
    // checks their order and values as text.
    EXPECT_EQ(tenor.keys().size(), 8);
    EXPECT_TRUE(lines[0].contains("{\"id\":\"P3\",\"partName\":\"Tenor\",\"partAbbreviation\":\"T.\",\"voiceName\":\"Tenore\","
                                  "\"instrument\":\"Instrument.tenor\",\"recognisedBy\":\"name\",\"measures\":2,\"notes\":2}"))
        << lines[0].toStdString();
    // The piano between the tenor and the bass is not sung: it is listed as the accompaniment.
    EXPECT_TRUE(lines[0].contains("\"accompaniment\":[{\"id\":\"P4\",\"name\":\"Piano\",\"notes\":2}]"))
        << lines[0].toStdString();
    EXPECT_EQ(a["divisions"].toInt(), 2);
    EXPECT_EQ(a["beats"].toInt(), 2);
    EXPECT_EQ(a["beatType"].toInt(), 4);
    EXPECT_EQ(a["perMinute"].toInt(), 60);
    EXPECT_EQ(a["beatUnit"].toInt(), 4);
    EXPECT_EQ(a["soundTempo"].toInt(), 60);
    // At 60 quarters a minute a quarter lasts 1000 ms, and with 2 divisions to the quarter each
    // division lasts 500 ms.
    EXPECT_EQ(a["millisecondsPerDivision"].toInt(), 500);
    // 30.0 / 2 * 1.5 is 22.5, and the width is 8 such divisions, 180.
    EXPECT_DOUBLE_EQ(a["sizePerDivision"].toDouble(), 30.0 / 2 * 1.5);
    EXPECT_DOUBLE_EQ(a["width"].toDouble(), 8 * 22.5);
    EXPECT_GT(a["distanceBetweenParts"].toDouble(), 0);
    // Matches a quarter of 1000 ms and two measures of two quarters each: 2 × 2000 ms.
    EXPECT_EQ(a["durationMs"].toInt(), 4000);
    EXPECT_EQ(a["durationAsWrittenMs"].toInt(), 4000); // no repeats: the same
    EXPECT_EQ(a["measureOrder"].toArray(), (QJsonArray{"1", "2"}));
    EXPECT_EQ(a["durationWithoutFermataHoldsMs"].toInt(), 4000);
    // The starting tempo counts as a change at measure 1, position 0.
    EXPECT_EQ(a["tempoChanges"].toArray(), (QJsonArray{QJsonObject{{"measure", "1"}, {"position", 0}, {"quartersPerMinute", 60}}}));
    EXPECT_GE(a["loadMs"].toDouble(), 0);

    const QJsonObject b = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_FALSE(b["ok"].toBool());
    // A problem of the score itself: one English sentence, the reader's levels only in the log.
    EXPECT_EQ(b["error"].toString(),
              "The score is written measure by measure (timewise); only scores written part by part can be read.");
    // A failed file still gives every field; its parts are an empty array.
    EXPECT_TRUE(b["parts"].toArray().isEmpty());

    // With every file read, the exit code is 0.
    EXPECT_EQ(run({"--info", good}).code, 0);
    // A missing .xml, a text file and a missing .mxl: each gets its own line, in the order given.
    const Outcome missing = run({"--info", testsupport::dataPath("reading/absent.xml"), testsupport::dataPath("reading/notes.txt"),
                                 testsupport::dataPath("reading/absent.mxl")});
    EXPECT_EQ(missing.code, 1);
    const QStringList missingLines = missing.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(missingLines.size(), 3);
    // A file that is missing or is no score: the sentence the window's alert gives, in English.
    const QString told[] = {"The file could not be found. Check that it still exists and choose it again.",
                            "The file could not be read: it is not a MusicXML score.",
                            "The file could not be found. Check that it still exists and choose it again."};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o2 = QJsonDocument::fromJson(missingLines[i].toUtf8()).object();
        EXPECT_FALSE(o2["ok"].toBool());
        EXPECT_EQ(o2["error"].toString(), told[i]) << missingLines[i].toStdString();
    }
}

TEST(InfoCommand, TheOrderAsWrittenAndItsDuration)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("repeat.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three measures of a whole note at 60 a minute (4 s each); the second ends in a repeat from the start.
    QString xml = "<score-partwise><part-list><score-part id=\"P1\"><part-name>Soprano</part-name></score-part>"
                  "</part-list><part id=\"P1\">";
    for (int m = 1; m <= 3; ++m) {
        xml += QString("<measure number=\"%1\">").arg(m);
        if (m == 1) {
            xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
        }
        xml += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>";
        if (m == 2) {
            xml += "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>";
        }
        xml += "</measure>";
    }
    file.write((xml + "</part></score-partwise>").toUtf8());
    file.close();

    const Outcome o = run({"--info", path});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    const QJsonObject a = QJsonDocument::fromJson(o.out.toUtf8()).object();
    // Three measures of 4 s each, every measure once: 12000 ms.
    EXPECT_EQ(a["durationMs"].toInt(), 12000); // its meaning stays: every measure once
    // Played as written, 1, 2, 1, 2, 3 is five measures of 4 s: 20000 ms.
    EXPECT_EQ(a["durationAsWrittenMs"].toInt(), 20000);
    EXPECT_EQ(a["measureOrder"].toArray(), (QJsonArray{"1", "2", "1", "2", "3"}));
}

TEST(InfoCommand, TempoChangesAndFermataHoldsCount)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("tempo.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Eight measures of a whole note: 60 a quarter, 120 from measure 5, and 90 in the middle of
    // measure 7 (in sound only); measure 8's whole note under a fermata.
    const QString metronome = "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>%1"
                              "</per-minute></metronome></direction-type></direction>";
    QString xml = "<score-partwise><part-list><score-part id=\"P1\"><part-name>Soprano</part-name></score-part>"
                  "</part-list><part id=\"P1\">";
    for (int m = 1; m <= 8; ++m) {
        xml += QString("<measure number=\"%1\">").arg(m);
        if (m == 1) {
            xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
                   + metronome.arg(60);
        } else if (m == 5) {
            xml += metronome.arg(120);
        }
        if (m == 7) {
            xml += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><type>half</type></note>"
                   "<direction><direction-type><words>meno mosso</words></direction-type><sound tempo=\"90\"/></direction>"
                   "<note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><type>half</type></note>";
        } else {
            // Only measure 8 gets the fermata; every other measure gets an empty argument.
            xml += QString("<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type>%1</note>")
                       .arg(m == 8 ? "<notations><fermata/></notations>" : "");
        }
        xml += "</measure>";
    }
    file.write((xml + "</part></score-partwise>").toUtf8());
    file.close();

    const Outcome o = run({"--info", path});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    const QJsonObject a = QJsonDocument::fromJson(o.out.toUtf8()).object();
    // Measure 7's change is at position 2 in divisions (one to the quarter, after the half note of
    // duration 2); it comes from the sound tempo, since the words carry no metronome.
    EXPECT_EQ(a["tempoChanges"].toArray(), (QJsonArray{QJsonObject{{"measure", "1"}, {"position", 0}, {"quartersPerMinute", 60}},
                                                       QJsonObject{{"measure", "5"}, {"position", 0}, {"quartersPerMinute", 120}},
                                                       QJsonObject{{"measure", "7"}, {"position", 2}, {"quartersPerMinute", 90}}}));
    // 4 x 4 s, 2 s, 2 s, 1 s + 1.333 s, then 4 x 667 ms held a beat longer (in 90 a minute).
    EXPECT_EQ(a["durationWithoutFermataHoldsMs"].toInt(), 16000 + 2000 + 2000 + 2333 + 2667);
    EXPECT_EQ(a["durationMs"].toInt(), 16000 + 2000 + 2000 + 2333 + 3333);
    // Without repeats the as-written duration equals durationMs, fermata hold included.
    EXPECT_EQ(a["durationAsWrittenMs"].toInt(), a["durationMs"].toInt());
}

TEST(InfoCommand, RealChoraleLoads)
{
    QString chorale;
    for (const QString &f : testsupport::sharedScores()) {
        // If several shared scores match, the last one found is used.
        if (f.endsWith("bach-bwv245.5.mxl")) {
            chorale = f;
        }
    }
    if (chorale.isEmpty()) {
        // Skipped rather than failed when the shared scores are absent.
        GTEST_SKIP() << "no shared scores beside the project";
    }
    const Outcome o = run({"--info", chorale});
    EXPECT_EQ(o.code, 0) << o.out.toStdString();
    const QJsonObject a = QJsonDocument::fromJson(o.out.toUtf8()).object();
    EXPECT_TRUE(a["ok"].toBool());
    EXPECT_EQ(a["parts"].toArray().size(), 4);
    // Only bounds are checked for the real chorale: four sung parts and more than 10 s.
    EXPECT_GT(a["durationMs"].toInt(), 10000);
}

TEST(DumpCommand, TextFormOrTheError)
{
    const Outcome o = run({"--dump", testsupport::dataPath("reading/satb_piano.xml")});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.startsWith("Gammel sang,  4 stemmer \n"
                                 "Part P1, Soprano, S.,  2 takter \n"
                                 " - Measure 1,  1 noter \n"
                                 " -- Note - NoteType.half, 1, dot: false, duration: 4, Accidental.nul\n"
                                 " - Measure 2,  1 noter \n"))
        << o.out.toStdString();
    // The bass is P5, the id after the piano P4 that --info lists as accompaniment.
    EXPECT_TRUE(o.out.contains("\nPart P5, Bass, B.,  2 takter "));

    const Outcome bad = run({"--dump", testsupport::dataPath("reading/timewise.xml")});
    EXPECT_EQ(bad.code, 1);
    // On failure nothing goes to standard output; the error goes to standard error.
    EXPECT_TRUE(bad.out.isEmpty());
    // The error is one sentence on a line of its own (the reader's levels are in the log lines before it).
    EXPECT_TRUE(bad.err.split('\n').contains(
        "The score is written measure by measure (timewise); only scores written part by part can be read."))
        << bad.err.toStdString();

    const Outcome missing = run({"--dump", testsupport::dataPath("reading/absent.xml")});
    EXPECT_EQ(missing.code, 1);
    // For a missing file only the message's start is checked, anywhere in standard error.
    EXPECT_TRUE(missing.err.contains("Feil ved innlesing av XML-fil: ")) << missing.err.toStdString();
}

} // namespace
