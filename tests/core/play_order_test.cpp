// The order of play: small scores written with repeats, endings and jumps,
// read by the real reader, and the sequence of measures they give.
#include "core/layout/play_order.h"
#include "core/model/music_model.h"
#include "test_support.h"
#include "core/files/score_loading.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One measure of a fixture, as tokens separated by blanks:
//   |:  forward repeat        :|  backward repeat   :|3  three times   :|a  taken again after a jump
//   [1  ending "1" starts     [1,2  ending "1, 2"   ]  ending stops     ]o  ending discontinues
//   S   segno (sign and sound)  Sw  segno sign only  C  coda sign only
//   DC  sound dacapo   DS  sound dalsegno   F  sound fine   TC  sound tocoda   CO  sound coda
//   w:Some_text  words (underscores for blanks)      snd:DC  a sound element outside any direction
QString measureXml(int number, const QString &spec)
{
    // The two bar lines are assembled only after every token has been read, because an ending and
    // a repeat on the same side must share one barline element, with the ending written before the
    // repeat.
    QString left, right, directions, loose;
    QString leftEnding, rightEnding, leftRepeat, rightRepeat;
    // An empty spec yields a measure that holds only its note.
    for (const QString &t : spec.split(' ', Qt::SkipEmptyParts)) {
        if (t == "|:") {
            leftRepeat = "<repeat direction=\"forward\"/>";
        } else if (t.startsWith(":|")) {
            // A bare :| gives a plain backward repeat, :|a marks it to be taken after a jump, and
            // any other suffix is copied into times, so :|3 writes times="3".
            const QString rest = t.mid(2);
            QString attrs;
            if (rest == "a") {
                attrs = " after-jump=\"yes\"";
            } else if (!rest.isEmpty()) {
                attrs = QString(" times=\"%1\"").arg(rest);
            }
            rightRepeat = "<repeat direction=\"backward\"" + attrs + "/>";
        } else if (t.startsWith("[")) {
            // The numbers become both the number attribute and the printed text: [1,2 gives number
            // "1, 2" and text "1, 2.", the label that the brackets test expects.
            QString numbers = t.mid(1);
            numbers.replace(",", ", ");
            leftEnding = QString("<ending number=\"%1\" type=\"start\">%1.</ending>").arg(numbers);
        } else if (t == "]") {
            // The stop and discontinue elements carry the fixed numbers 1 and 2, whichever ending
            // they close.
            rightEnding = "<ending number=\"1\" type=\"stop\"/>";
        } else if (t == "]o") {
            rightEnding = "<ending number=\"2\" type=\"discontinue\"/>";
        } else if (t == "S") {
            directions += "<direction><direction-type><segno/></direction-type><sound segno=\"segno\"/></direction>";
        } else if (t == "Sw") {
            directions += "<direction><direction-type><segno/></direction-type></direction>";
        } else if (t == "C") {
            directions += "<direction><direction-type><coda/></direction-type></direction>";
        } else if (t == "DC") {
            directions += "<direction><direction-type><words>D.C.</words></direction-type><sound dacapo=\"yes\"/></direction>";
        } else if (t == "DS") {
            directions += "<direction><direction-type><words>D.S.</words></direction-type><sound dalsegno=\"segno\"/></direction>";
        } else if (t == "F") {
            directions += "<direction><direction-type><words>Fine</words></direction-type><sound fine=\"yes\"/></direction>";
        } else if (t == "TC") {
            directions += "<direction><direction-type><words>To Coda</words></direction-type><sound tocoda=\"coda\"/></direction>";
        } else if (t == "CO") {
            directions += "<direction><direction-type><coda/></direction-type><sound coda=\"coda\"/></direction>";
        } else if (t.startsWith("w:")) {
            directions += QString("<direction><direction-type><words>%1</words></direction-type></direction>")
                              .arg(t.mid(2).replace('_', ' '));
        } else if (t == "snd:DC") {
            loose += "<sound dacapo=\"yes\"/>";
        } else {
            // An unknown token fails the test, yet the measure is still built from the tokens it
            // knows.
            ADD_FAILURE() << "unknown token " << t.toStdString();
        }
    }
    // A barline element is written only when it holds an ending or a repeat.
    if (!leftRepeat.isEmpty() || !leftEnding.isEmpty()) {
        left = "<barline location=\"left\">" + leftEnding + leftRepeat + "</barline>";
    }
    if (!rightRepeat.isEmpty() || !rightEnding.isEmpty()) {
        right = "<barline location=\"right\"><bar-style>light-heavy</bar-style>" + rightEnding + rightRepeat +
                "</barline>";
    }
    QString attributes;
    // Only the first measure carries attributes: with divisions 1 and a 4/4 time, the whole note's
    // duration of 4 fills each measure.
    if (number == 1) {
        attributes = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                     "<clef><sign>G</sign><line>2</line></clef></attributes>";
    }
    // Element order within the measure: left bar line, attributes, directions, the note, any loose
    // sound, then the right bar line.
    return QString("<measure number=\"%1\">").arg(number) + left + attributes + directions +
           "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice>"
           "<type>whole</type></note>" +
           loose + right + "</measure>";
}

QString scoreXml(const std::vector<QString> &measures)
{
    QString xml = "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\">"
                  "<part-name>Soprano</part-name></score-part></part-list><part id=\"P1\">";
    for (std::size_t m = 0; m < measures.size(); ++m) {
        xml += measureXml(int(m) + 1, measures[m]);
    }
    return xml + "</part></score-partwise>";
}

// The steps as 1-based measure numbers, "1 2 1 2 3".
QString measuresOf(const PlayOrder &order)
{
    QStringList out;
    for (const PlayStep &s : order.steps) {
        // Steps hold 0-based measure indexes, so each one is shown one higher to match the 1-based
        // numbering of the cases.
        out << QString::number(s.measure + 1);
    }
    return out.join(' ');
}

QString passesOf(const PlayOrder &order)
{
    QStringList out;
    for (const PlayStep &s : order.steps) {
        out << QString::number(s.pass);
    }
    return out.join(' ');
}

// A table row: the tokens of each measure, the expected 1-based order, and optionally the passes
// and the text that a malformed score reports.
struct Case {
    const char *name;
    std::vector<QString> measures;
    const char *order;
    const char *passes = "";  // "" when not checked
    const char *problem = ""; // what the log line says; "" for a score that plays as written
};

// Traced for first and second endings: measures 1 to 3 play, then the repeat at 3 returns to the
// forward repeat at 1. The second time through, ending 1 at measure 3 is skipped and ending 2 at
// measure 4 is played. This gives 1 2 3 1 2 4 5, with pass 2 on the repeated 1 and 2 and pass 1 on
// measure 4, its first time.
const std::vector<Case> cases = {
    {"a plain repeat", {"", "|:", "", ":|", ""}, "1 2 3 4 2 3 4 5", "1 1 1 1 2 2 2 1"},
    {"a repeat from the start", {"", "", ":|", ""}, "1 2 3 1 2 3 4", "1 1 1 2 2 2 1"},
    {"first and second endings", {"|:", "", "[1 ] :|", "[2 ]", ""}, "1 2 3 1 2 4 5", "1 1 1 2 2 1 1"},
    {"a first ending of two measures and an open second one", {"|:", "[1", "] :|", "[2 ]o", ""}, "1 2 3 1 4 5"},
    {"a first ending closed by its repeat alone", {"|:", "[1 :|", "[2", ""}, "1 2 1 3 4"},
    {"times=\"3\"", {"", ":|3", ""}, "1 2 1 2 1 2 3", "1 1 2 2 3 3 1"},
    {"an ending \"1, 2\" and a third ending", {"|:", "", "[1,2 ] :|", "[3 ]", ""}, "1 2 3 1 2 3 1 2 4 5"},
    {"D.C. al Fine", {"", "F", "", "DC"}, "1 2 3 4 1 2", "1 1 1 1 2 2"},
    {"D.C. does not take the repeats again", {"", "|:", ":| F", "", "DC"}, "1 2 3 2 3 4 5 1 2 3"},
    {"after D.C. the last ending is played", {"|:", "[1 ] :|", "[2 ]", "DC"}, "1 2 1 3 4 1 3 4"},
    {"a repeat marked to be taken after the jump", {"|:", ":|a", "DC"}, "1 2 1 2 3 1 2 1 2 3"},
    {"D.S. al Coda", {"", "S", "TC", "", "DS", "CO", ""}, "1 2 3 4 5 2 3 6 7"},
    {"D.S. al Fine", {"", "S", "F", "DS", ""}, "1 2 3 4 2 3"},
    {"da capo as a sound of the measure", {"", "F", "snd:DC"}, "1 2 3 1 2"},
    {"jumps in words alone", {"", "Sw", "w:To_Coda", "", "w:D.S._al_Coda", "w:Coda", ""}, "1 2 3 4 5 2 3 6 7"},
    {"D.C. al Fine in words alone", {"", "w:Fine", "w:D.C._al_Fine"}, "1 2 3 1 2"},
    {"two coda signs alone: the first leaves, the last is the coda", {"", "Sw", "C", "", "DS", "C", ""},
     "1 2 3 4 5 2 3 6 7"},
    {"two repeats in a row", {"|:", ":|", "|:", ":|"}, "1 2 1 2 3 4 3 4"},
    {"a second repeat without its start goes back to the end of the first", {"", ":|", "", ":|"},
     "1 2 1 2 3 4 3 4"},
    {"a repeat after endings goes back to the end of the last ending", {"|:", "[1 ] :|", "[2 ]", "", ":|"},
     "1 2 1 3 4 5 4 5"},
    {"words that only mention a jump are no jump", {"", "w:sing_D.C._softly", ""}, "1 2 3"},
    // Written in a way that cannot be played: straight through that stretch, with one log line.
    {"an ending without a repeat", {"", "[1 ]", "[2 ]", ""}, "1 2 3 4", "", "measures 2-3: an ending without a repeat"},
    {"a repeat inside an ending", {"|:", "[1 :|", "]", "[2 ]", ""}, "1 2 3 4 5", "", "measures 2-4: a repeat inside an ending"},
    {"a dal segno without a segno", {"", "DS", ""}, "1 2 3", "", "measure 2: dal segno without a segno"},
    {"no marks at all", {"", "", ""}, "1 2 3"},
};

} // namespace

// Each case gets a fresh log capture and a fresh score, so log lines and problems never leak from
// one case into the next.
TEST(PlayOrder, TheSequenceAsWritten)
{
    testsupport::coreApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        Score score;
        // Reading the text fills score.playOrder, so each case goes through the real reader rather
        // than hand-made marks.
        readScoreText(score, scoreXml(c.measures));
        const PlayOrder &order = score.playOrder;
        EXPECT_EQ(measuresOf(order), QString(c.order));
        if (*c.passes) {
            EXPECT_EQ(passesOf(order), QString(c.passes));
        }
        // Only lines prefixed with "playOrder : " are counted; a malformed case must log exactly
        // one and a well-formed case none.
        int lines = 0;
        for (const QString &line : log.lines()) {
            lines += line.startsWith("playOrder : ") ? 1 : 0;
        }
        const bool malformed = *c.problem != 0;
        EXPECT_EQ(lines, malformed ? 1 : 0);
        EXPECT_EQ(order.problems.isEmpty(), !malformed) << order.problems.toStdString();
        // For a well-formed case the expected problem is empty, which every string contains, so
        // this check only constrains malformed cases.
        EXPECT_TRUE(order.problems.contains(QString(c.problem))) << order.problems.toStdString();
        // The order as a whole obeys its own look-ups.
        for (int s = 0; s < int(order.steps.size()); ++s) {
            EXPECT_EQ(order.passAt(order.steps[std::size_t(s)].measure, s), order.steps[std::size_t(s)].pass);
        }
    }
}

TEST(PlayOrder, EndingBracketsCarryTheirPassesAndLabels)
{
    testsupport::coreApp();
    Score score;
    // Measures 2 and 3 form the ending "1, 2", closed by its stop; measure 4 is ending 3, left
    // open by its discontinue. The first and last values are 0-based indexes.
    readScoreText(score, scoreXml({"|:", "[1,2", "] :|", "[3 ]o", ""}));
    const auto &e = score.playOrder.endings;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].first, 1);
    EXPECT_EQ(e[0].last, 2);
    EXPECT_EQ(e[0].label, QString("1, 2."));
    EXPECT_EQ(e[0].passes, (std::vector<int>{1, 2}));
    EXPECT_TRUE(e[0].closed);
    EXPECT_EQ(e[1].first, 3);
    EXPECT_EQ(e[1].last, 3);
    EXPECT_EQ(e[1].label, QString("3."));
    EXPECT_FALSE(e[1].closed);
}

TEST(PlayOrder, EndingsWithoutTextOrNumberAreNamedByTheirPass)
{
    // The marks are set directly, bypassing the reader. The first ending has no number, so its
    // label has to come from the pass on which it is taken.
    std::vector<RepeatMarks> marks(4);
    marks[0].forward = true;
    marks[1].endingStarts = true;
    marks[1].endingEnds = 1;
    marks[1].backward = 2;
    marks[2].endingStarts = true;
    marks[2].endingNumber = "2";
    marks[2].endingEnds = 1;
    const PlayOrder order = playOrderFrom(marks);
    EXPECT_EQ(measuresOf(order), QString("1 2 1 3 4"));
    ASSERT_EQ(order.endings.size(), 2u);
    EXPECT_EQ(order.endings[0].label, QString("1."));
    EXPECT_EQ(order.endings[1].label, QString("2."));
}

TEST(PlayOrder, LookUpsFollowTheSteps)
{
    // A forward repeat at index 1 and a backward repeat at 3 played twice give the 0-based steps 0
    // 1 2 3 1 2 3 4.
    std::vector<RepeatMarks> marks(5);
    marks[1].forward = true;
    marks[3].backward = 2; // 1 2 3 4 2 3 4 5
    const PlayOrder o = playOrderFrom(marks);
    ASSERT_EQ(o.steps.size(), 8u);
    EXPECT_TRUE(o.hasRepeats());
    // Measure 1 is first played at step 1 and last at step 4; a measure that never plays gives -1.
    EXPECT_EQ(o.firstStepOf(1), 1);
    EXPECT_EQ(o.lastStepOf(1), 4);
    EXPECT_EQ(o.firstStepOf(9), -1);
    EXPECT_EQ(o.timesPlayed(0), 1);
    EXPECT_EQ(o.timesPlayed(2), 2);
    EXPECT_EQ(o.timesPlayed(-1), 0);
    // The pass a measure has at a step or next after it: behind the line the next pass shows.
    EXPECT_EQ(o.passAt(1, 0), 1);
    // Step 2 is measure 2, so measure 1's next appearance is step 4, its second pass.
    EXPECT_EQ(o.passAt(1, 2), 2);
    EXPECT_EQ(o.passAt(3, 3), 1);
    EXPECT_EQ(o.passAt(1, 7), 2); // after the last pass: the last one
    EXPECT_EQ(o.passAt(8, 0), 0);
    EXPECT_TRUE(o.continuesAfter(0));
    EXPECT_FALSE(o.continuesAfter(3)); // the jump back
    EXPECT_FALSE(o.continuesAfter(7)); // the end
    // Taken with measure indexes, these give the last measure reached before a jump. From measure
    // 1 the run stops at 3, where the jump back falls. Measure 4 is the end of the order, and a
    // measure not in the order gives -1.
    EXPECT_EQ(o.straightRunEnd(1), 3);
    EXPECT_EQ(o.straightRunEnd(3), 3);
    EXPECT_EQ(o.straightRunEnd(4), 4);
    EXPECT_EQ(o.straightRunEnd(8), -1);

    // straight builds the plain order 0 to n-1 with no repeats; for zero measures the order is
    // empty.
    const PlayOrder plain = PlayOrder::straight(3);
    EXPECT_FALSE(plain.hasRepeats());
    EXPECT_EQ(measuresOf(plain), QString("1 2 3"));
    EXPECT_EQ(plain.straightRunEnd(0), 2);
    EXPECT_TRUE(PlayOrder::straight(0).steps.empty());
}

TEST(PlayOrder, MarksThatNeverEndAreCappedAndPlayedStraight)
{
    // Every measure sends the music back to the start once: the sequence would
    // grow with the square of the measures. It is cut off and played straight.
    std::vector<RepeatMarks> marks(200);
    for (RepeatMarks &m : marks) {
        m.daCapo = true;
    }
    const PlayOrder o = playOrderFrom(marks);
    // The capped order keeps one step per measure, and the problem text says that it is played
    // straight through.
    EXPECT_EQ(o.steps.size(), 200u);
    EXPECT_FALSE(o.hasRepeats());
    EXPECT_TRUE(o.problems.contains("straight through"));

    // A huge times attribute is cut to what anyone would sing.
    std::vector<RepeatMarks> many(2);
    many[1].backward = 1000000;
    // Two measures repeated from the start are each played maxRepeatTimes times, whatever times
    // value was asked for.
    EXPECT_EQ(playOrderFrom(many).steps.size(), std::size_t(2 * PlayOrder::maxRepeatTimes));
}

TEST(PlayOrder, PassesAreNamedInOrdinals)
{
    // 11, 12 and 13 take th although they end in 1, 2 and 3, while 21 and 22 go back to st and nd.
    const std::vector<std::pair<int, const char *>> table = {
        {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}};
    for (const auto &[pass, text] : table) {
        EXPECT_EQ(passOrdinal(pass), QString(text)) << pass;
    }
}

TEST(PlayOrder, MarksOnTheOtherSideOfABarLineCount)
{
    testsupport::coreApp();
    // Some files write the backward repeat on the next measure's left bar line
    // and the ending's start on the previous measure's right one.
    const QString xml = scoreXml({"", "", "", ""})
                            .replace("<measure number=\"3\">",
                                     "<measure number=\"3\"><barline location=\"left\"><repeat direction=\"backward\"/>"
                                     "</barline>")
                            .replace("</note></measure><measure number=\"4\">",
                                     "</note><barline location=\"right\"><ending number=\"2\" type=\"start\"/></barline>"
                                     "</measure><measure number=\"4\">");
    Score score;
    readScoreText(score, xml);
    // The backward repeat on measure 3's left bar line counts at the end of measure 2, giving 1 2
    // 1 2 3 4. The ending start written on measure 3's right bar line opens the ending at measure
    // 4, index 3. The second replace matches only the end of measure 3, because no measure here
    // carries a right bar line of its own.
    EXPECT_EQ(measuresOf(score.playOrder), QString("1 2 1 2 3 4"));
    ASSERT_EQ(score.playOrder.endings.size(), 1u);
    EXPECT_EQ(score.playOrder.endings[0].first, 3);
}

// The chorales of the shared folder that repeat their first lines play them twice.
TEST(PlayOrder, SharedChoralesPlayTheirFirstSectionTwice)
{
    testsupport::coreApp();
    // When the shared scores are absent, the test is skipped rather than passed.
    const QStringList files = testsupport::sharedScores();
    if (files.isEmpty()) {
        GTEST_SKIP() << "the shared scores are not there";
    }
    int repeating = 0;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        Score score;
        // Files that fail to load, or that have no parts, are passed over without failing.
        if (!loadScoreNow(score, file).isEmpty() || score.parts.empty()) {
            continue;
        }
        // The marks are read back from the loaded score. Only scores with exactly one backward
        // repeat and no forward repeat, ending, da capo or dal segno are compared step by step.
        const std::vector<RepeatMarks> marks = repeatMarksOf(score);
        std::vector<int> backward;
        bool other = false;
        for (std::size_t m = 0; m < marks.size(); ++m) {
            if (marks[m].backward > 0) {
                backward.push_back(int(m));
            }
            other = other || marks[m].forward || marks[m].endingStarts || marks[m].daCapo || !marks[m].dalSegno.isEmpty();
        }
        const PlayOrder &order = score.playOrder;
        // Every loaded score, simple or not, must have been read without a reported problem.
        EXPECT_TRUE(order.problems.isEmpty()) << order.problems.toStdString();
        if (backward.size() != 1 || other) {
            continue;
        }
        ++repeating;
        // With the backward repeat at index k, the expected order is measures 0 to k on pass 1,
        // the same again on pass 2, then the remaining measures once.
        const int k = backward.front();
        std::vector<PlayStep> want;
        for (int pass = 1; pass <= 2; ++pass) {
            for (int m = 0; m <= k; ++m) {
                want.push_back({m, pass});
            }
        }
        for (int m = k + 1; m < int(marks.size()); ++m) {
            want.push_back({m, 1});
        }
        EXPECT_EQ(order.steps, want);
    }
    EXPECT_GE(repeating, 5); // the folder holds several chorales whose first lines repeat
}
