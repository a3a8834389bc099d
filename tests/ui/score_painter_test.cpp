// The part painters on small scores, through the recording canvas.
#include "core/base/logging.h"
#include "core/files/score_loading.h"
#include "core/render/score_canvas.h"
#include "musicxml_builder.h"
#include "test_support.h"
#include "ui_test_registry.h"

#include <QtTest>
#include <cmath>

using Kind = RecordingCanvas::Kind;
using namespace musicxml;

namespace {

// Y of the top line of part i's staff as the painters lay it out. The first staff starts at 40,
// and each later one is lower by the 44 px staff height plus the score's distanceBetweenParts. For
// example, part 2 starts at 40 + 2 × (44 + distanceBetweenParts). Every y expected below is built
// from this, so it must follow any change to the painters' vertical layout.
double top(const Score &score, int i) { return 40 + i * (44 + score.distanceBetweenParts); }

// Ledger lines: horizontal lines 22 px long.
std::vector<double> ledgerYs(const RecordingCanvas &rec)
{
    // Keeps the recording order, so the expected lists in the ledger test name the nearest ledger
    // line first.
    std::vector<double> ys;
    for (const auto &op : rec.ofKind(Kind::line)) {
        // Only level lines whose signed length is 22 px within 1e-9 count, which leaves out staff
        // lines, stems and lines of any other length. A 22 px line drawn right to left would not
        // count either.
        if (op.from.y() == op.to.y() && std::abs(op.to.x() - op.from.x() - 22) < 1e-9) {
            ys.push_back(op.from.y());
        }
    }
    return ys;
}

// Picks the image operations that drew a given glyph. The glyph is recognised by the QImage cache
// key, so it only works with the same preloaded images the painter was given.
std::vector<RecordingCanvas::Op> imagesOf(const RecordingCanvas &rec, const QImage &image)
{
    std::vector<RecordingCanvas::Op> out;
    for (const auto &op : rec.ofKind(Kind::image)) {
        // Comparing cache keys instead of pixels keeps two glyphs that look alike apart.
        if (op.imageKey == image.cacheKey()) {
            out.push_back(op);
        }
    }
    return out;
}

// Text operations are told apart only by font size: 14 for lyrics, 20 for scroll time signatures,
// 30 for fixed-column digits, 13 for tempo, 10 for voice names, 18 for dynamics and 8 for words.
// Two styles of equal size would be mixed together.
std::vector<RecordingCanvas::Op> textsOf(const RecordingCanvas &rec, double size)
{
    std::vector<RecordingCanvas::Op> out;
    for (const auto &op : rec.ofKind(Kind::text)) {
        if (op.style.size == size) {
            out.push_back(op);
        }
    }
    return out;
}

} // namespace

// Each private slot is run by Qt Test as its own test. All of them share the one glyph set loaded
// in initTestCase, so imagesOf can match cache keys between painter and test.
class ScorePainterTest : public QObject {
    Q_OBJECT

    PreloadedCanvasElements images{false};

private slots:
    // Qt Test runs this before any test slot. If loading fails, the remaining tests are skipped
    // instead of failing on missing glyphs.
    void initTestCase() { QVERIFY(images.loadNow()); }

    // Staff position p lies 5.5 px above the bottom line per step, and ledger lines come every two
    // positions, 11 px apart. A5 at 10 needs one at 10 (b - 55). E6 at 14 needs 10 and 12 (b - 55,
    // b - 66). C4 at -2 gets b + 11, and A3 at -4 gets b + 11 and b + 22. D4 and G5 are just
    // outside the staff and need none.
    void ledgerLinesAtMostTwoOnEitherSide()
    {
        // A5 (position 10), E6 (14), C4 (-2), A3 (-4), D4 (-1), G5 (9).
        Score score;
        // A 6/4 measure of six quarters (divisions 1), so notes[i] lines up with expected[i].
        readScoreText(score, score_({measure(1, attributes(1, 6, 4) + typedNote("A", 5, 1, "quarter") +
                                                 typedNote("E", 6, 1, "quarter") + typedNote("C", 4, 1, "quarter") +
                                                 typedNote("A", 3, 1, "quarter") + typedNote("D", 4, 1, "quarter") +
                                                 typedNote("G", 5, 1, "quarter"))}));
        Part &part = *score.parts[0];
        // b is the bottom staff line, staff position 0: staff top plus the 44 px staff height.
        const double b = top(score, 0) + 44;
        const std::vector<std::vector<double>> expected = {
            {b - 55}, {b - 55, b - 66}, {b + 11}, {b + 11, b + 22}, {}, {}};
        ScoreScrollPartPainter painter(score, images);
        for (size_t i = 0; i < expected.size(); ++i) {
            // A fresh canvas for each note, so each comparison sees only that note's ledger lines.
            RecordingCanvas rec;
            painter.attach(rec);
            Note &n = *part.measures[0]->notes[i];
            painter._placeNote(part, n);
            QCOMPARE(ledgerYs(rec), expected[i]);
            // Every level line the note draws must start 1 px left of the note's x, whatever its
            // length.
            for (const auto &op : rec.ofKind(Kind::line)) {
                if (op.from.y() == op.to.y()) {
                    QCOMPARE(op.from.x(), n.horPos - 1);
                }
            }
        }
    }

    // E4 sits on the bottom line, so its dot is raised from 8.5 to 12.5 px above vertPos, into the
    // space above. F4 is already in a space and keeps 8.5. Both dots sit 19 px right of the note's
    // x and are 4.5 px square.
    void dotsSitInTheSpaceAboveALine()
    {
        Score score;
        // Divisions 2, so a dotted quarter lasts 3; two of them fill the 3/4 measure.
        readScoreText(score, score_({measure(1, attributes(2, 3, 4) + typedNote("E", 4, 3, "quarter", "<dot/>") +
                                                 typedNote("F", 4, 3, "quarter", "<dot/>"))}));
        Part &part = *score.parts[0];
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.attach(rec);
        for (auto &n : part.measures[0]->notes) {
            painter._placeNote(part, *n);
        }
        // The dots come back in drawing order, first note first.
        const auto dots = imagesOf(rec, images.imgDot);
        QCOMPARE(int(dots.size()), 2);
        const Note &onLine = *part.measures[0]->notes[0];
        const Note &inSpace = *part.measures[0]->notes[1];
        // Confirms the premise: E4 is on the bottom line, position 0.
        QCOMPARE(onLine.staffPosition, 0);
        QCOMPARE(dots[0].rect, QRectF(onLine.horPos + 19, onLine.vertPos - 12.5, 4.5, 4.5));
        QCOMPARE(dots[1].rect, QRectF(inSpace.horPos + 19, inSpace.vertPos - 8.5, 4.5, 4.5));
    }

    // Each row gives the syllable, the note's x, the end of the previous syllable, whether a
    // hyphen follows it, and the start expected.
    void lyricsPlacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("previousEnd");
        QTest::addColumn<bool>("afterHyphen");
        QTest::addColumn<double>("start"); // -1: centred under the head (x + 10)
        // Row 3: centring would run into the syllable ending at 150, so the text starts 8 px after
        // it, at 158. Row 4: after a syllable of the same word the gap grows to 14 px, leaving
        // room for the hyphen. Row 5: at x 0 the centred start, 10 - w/2, is negative and is held
        // at 6.
        QTest::newRow("centred under the head") << "la" << 100.0 << 0.0 << false << -1.0;
        QTest::newRow("a long one centred too") << "Halleluja" << 200.0 << 40.0 << false << -1.0;
        QTest::newRow("kept clear of the syllable before") << "Halleluja" << 100.0 << 150.0 << false << 158.0;
        QTest::newRow("further after one of the same word, for the hyphen") << "lu" << 100.0 << 150.0 << true << 164.0;
        QTest::newRow("never under the play line at the start") << "Halleluja" << 0.0 << 0.0 << false << 6.0;
    }
    // _getPosLyrics reads previousLyricEnd and stores the end of the text it placed in
    // nextLyricEnd. Both are set before the call, so each row starts from a known state.
    void lyricsPlacement()
    {
        QFETCH(QString, text);
        QFETCH(double, x);
        QFETCH(double, previousEnd);
        QFETCH(bool, afterHyphen);
        QFETCH(double, start);
        Score score;
        ScoreScrollPartPainter painter(score, images);
        painter.previousLyricEnd = previousEnd;
        painter.nextLyricEnd = 0;
        // Measured as drawn: five pixels a letter let "Heartsun fold" run together.
        const double w = scoreTextWidth(text, ScoreTextStyles::lyrics);
        // Guards the premise that the width is measured from the font. A fixed estimate of five
        // pixels a letter would pass rows where real glyphs overlap.
        QVERIFY(w > 5.0 * text.size());
        // The centred start is the head's centre, x + 10, minus half the measured width.
        const double want = start < 0 ? x + 10 - w / 2 : start;
        QCOMPARE(painter._getPosLyrics(text, x, 30, afterHyphen), want);
        // The stored end is the start plus the same measured width, so the next syllable is kept
        // clear of the text as drawn.
        QCOMPARE(painter.nextLyricEnd, want + w);
    }

    // Two verses on one whole note are drawn as two lines, the second 13 px below the first. The
    // first line starts maxSpaceAbove below the staff's bottom line.
    void lyricLinesStackBelowTheStaff()
    {
        const QString lyr = "<lyric number=\"1\"><syllabic>single</syllabic><text>Ky</text></lyric>"
                            "<lyric number=\"2\"><syllabic>single</syllabic><text>Glo</text></lyric>";
        Score score;
        readScoreText(score, score_({measure(1, attributes(1, 4, 4) + typedNote("C", 5, 4, "whole", lyr))}));
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.paint(rec, QSizeF(500, 300));
        // Size 14 picks out the lyrics style. Exactly two texts show that nothing else is drawn at
        // that size.
        const auto lyrics = textsOf(rec, 14);
        QCOMPARE(int(lyrics.size()), 2);
        const double lyricsTop = top(score, 0) + 44 + score.maxSpaceAbove;
        QCOMPARE(lyrics[0].text, QString("Ky"));
        // Centred under the whole note's head, the longer line clear of the play line at the start.
        QCOMPARE(lyrics[0].at, QPointF(std::max(6.0, 10 - scoreTextWidth("Ky", ScoreTextStyles::lyrics) / 2), lyricsTop));
        QCOMPARE(lyrics[1].at, QPointF(std::max(6.0, 10 - scoreTextWidth("Glo", ScoreTextStyles::lyrics) / 2), lyricsTop + 13));
        // A line height of 1.0 keeps the 13 px step between verses equal to the distance the test
        // expects.
        QCOMPARE(lyrics[0].style.lineHeight, 1.0);
    }

    // Each row gives the left and right bar line of measure 2 as enum values. -1 in both columns
    // of a side means that side has no bar line at all.
    void barlineDecorations_data()
    {
        QTest::addColumn<int>("leftStyle");
        QTest::addColumn<int>("leftRepeat");
        QTest::addColumn<int>("rightStyle");
        QTest::addColumn<int>("rightRepeat");
        QTest::addColumn<QString>("expected"); // H/T heavy/thin line x, D repeat dots left x
        // The enum values are passed as ints so rows can also hold -1 and 0, which make() and the
        // slot read specially.
        const int nul = -1;
        const int lh = int(BarLineStyle::lightheavy), hl = int(BarLineStyle::heavylight), hv = int(BarLineStyle::heavy),
                  ll = int(BarLineStyle::lightlight), rg = int(BarLineStyle::regular);
        const int fw = int(BarLineRepeat::forward), bw = int(BarLineRepeat::backward);
        // Every row has the thin right line at 298, 2 px inside the measure end of 300. The
        // right-side marks stand inside the measure (298, 294, 288) and the left-side ones start
        // just before 100 (98, 102, 104). In the "other side bare" rows the right side expects
        // more than T298, so an empty right BarLine is not drawn like a missing one.
        QTest::newRow("plain") << nul << nul << nul << nul << "T298";
        QTest::newRow("end repeat") << nul << nul << lh << bw << "T298 H298 T294 D288";
        QTest::newRow("final") << nul << nul << lh << nul << "T298 H298 T294";
        QTest::newRow("heavy") << nul << nul << hv << nul << "T298 H298";
        QTest::newRow("light-light and regular add nothing") << nul << nul << ll << nul << "T298";
        QTest::newRow("regular") << nul << nul << rg << nul << "T298";
        QTest::newRow("start repeat, other side bare")
            << hl << fw << 0 << 0 << "T298 H298 T294 D288 H98 T102 D104";
        QTest::newRow("start repeat alone on the left") << hl << fw << nul << nul << "T298 H98 T102 D104";
        QTest::newRow("backward repeat on the left, right bare") << nul << bw << 0 << 0 << "T298 D304 D88";
    }
    // Three measures give measure 2 a following measure, whose number "3" is drawn at the right
    // bar line and checked as N.
    void barlineDecorations()
    {
        QFETCH(int, leftStyle);
        QFETCH(int, leftRepeat);
        QFETCH(int, rightStyle);
        QFETCH(int, rightRepeat);
        QFETCH(QString, expected);
        // 0 in the right columns: a right bar line with neither style nor repeat.
        Score score;
        readScoreText(score, score_({plainMeasure(1, attributes(1, 4, 4)), plainMeasure(2), plainMeasure(3)}));
        // Index 1 is the measure numbered 2.
        Measure &m = *score.parts[0]->measures[1];
        // A negative value becomes the nul enum member; anything else is cast to the enum
        // directly.
        auto make = [](int style, int repeat) {
            auto b = std::make_unique<BarLine>();
            b->style = style < 0 ? BarLineStyle::nul : BarLineStyle(style);
            b->repeat = repeat < 0 ? BarLineRepeat::nul : BarLineRepeat(repeat);
            return b;
        };
        // Only -1 on both left columns removes the left bar line. A single -1 still builds one
        // with that field nul.
        m.leftBarLine = (leftStyle == -1 && leftRepeat == -1) ? nullptr : make(leftStyle, leftRepeat);
        // 0 and 0 on the right mean a bar line object whose style and repeat are both nul, unlike
        // -1 and -1, which leave no object.
        if (rightStyle == 0 && rightRepeat == 0) {
            m.rightBarLine = make(-1, -1);
        } else {
            m.rightBarLine = (rightStyle == -1 && rightRepeat == -1) ? nullptr : make(rightStyle, rightRepeat);
        }
        // With the start at 100 and the end passed as 300, the left marks fall near 100 and the
        // right ones near 298.
        m.horPos = 100; // the measure's start in view coordinates
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.attach(rec);
        painter._barline(0, m, 300);
        const double t = top(score, 0);
        QStringList got;
        // Operations are read in recording order, so the joined string also checks the order in
        // which the painter draws.
        for (const auto &op : rec.ops) {
            if (op.kind == Kind::line) {
                QCOMPARE(op.from.y(), t);
                // Every line, thin or heavy, spans the full 44 px staff from its top line.
                QCOMPARE(op.to.y() - op.from.y(), 44.0);
                // A stroke width of exactly 2.0 counts as heavy; any other width is written as
                // thin.
                got << QStringLiteral("%1%2").arg(op.paint.strokeWidth == 2.0 ? "H" : "T").arg(op.from.x());
            } else if (op.kind == Kind::image) {
                // Repeat dots are one 4.5 by 18 image starting 13 px below the staff top.
                QCOMPARE(op.imageKey, images.imgRepeat.cacheKey());
                QCOMPARE(op.rect.top(), t + 13);
                QCOMPARE(op.rect.size(), QSizeF(4.5, 18));
                got << QStringLiteral("D%1").arg(op.rect.left());
            } else if (op.kind == Kind::text) {
                // The number of the following measure stands over the bar line.
                QCOMPARE(op.text, QStringLiteral("3"));
                QCOMPARE(op.at, QPointF(294, t - 15));
                got << QStringLiteral("N");
            }
        }
        // The number is recorded first, so N leads every expected string.
        QCOMPARE(got.join(' '), QStringLiteral("N ") + expected);
    }

    // A bar line carries the number of the measure it opens, as the score numbers it (a
    // pick-up measure 0 opens onto 1); the score's last bar line opens none.
    void barNumbersNameTheMeasureTheyOpen()
    {
        // Measure 0 is a pick-up. The two bar lines that open a measure show 1 and 2, and the
        // closing bar line after measure 2 shows nothing.
        Score score;
        readScoreText(score, score_({plainMeasure(0, attributes(1, 4, 4)), plainMeasure(1), plainMeasure(2)}));
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.paint(rec, QSizeF(2000, 300));
        QStringList numbers;
        for (const auto &op : rec.ofKind(Kind::text)) {
            // Compares the whole text style, not only its size, to keep measure numbers apart from
            // other small text.
            if (op.style == ScoreTextStyles::measureNumber) {
                numbers << op.text;
            }
        }
        QCOMPARE(numbers.join(' '), QStringLiteral("1 2"));
    }

    // The 4/4 of measure 1 is not in the scroll painter's output. Restating 4/4 in measure 2 and
    // 3/4 in measure 4 draws nothing, so only measures 3 and 5 show a signature.
    void timeSignatureOnlyWhereItChanges()
    {
        const QString three = typedNote("C", 5, 1, "quarter") + typedNote("C", 5, 1, "quarter") + typedNote("C", 5, 1, "quarter");
        Score score;
        readScoreText(score, score_({plainMeasure(1, attributes(1, 4, 4)), plainMeasure(2, time(4, 4)),
                                   measure(3, time(3, 4) + three), measure(4, time(3, 4) + three),
                                   plainMeasure(5, time(4, 4)), plainMeasure(6)}));
        // A new painter each time, so a second call shows whether results depend on earlier
        // paints. Each signature is written as "digit@x,y", with y relative to the staff top.
        auto paintWindow = [&](int from, int to) {
            ScoreScrollPartPainter painter(score, images);
            painter.window.viewStartMeasureIndex = from;
            painter.window.viewEndMeasureIndex = to;
            RecordingCanvas rec;
            painter.paint(rec, QSizeF(2000, 300));
            QStringList got;
            // Size 20 picks the time-signature digits. The numerator stands at the staff top and
            // the denominator 15 px lower.
            for (const auto &op : textsOf(rec, 20)) {
                got << QStringLiteral("%1@%2,%3").arg(op.text).arg(op.at.x()).arg(op.at.y() - top(score, 0));
            }
            return got.join(' ');
        };
        const Part &part = *score.parts[0];
        // A window starting at measure index 0 has no scroll offset.
        const double vs0 = 0;
        // Each signature starts 10 px left of its measure's horPos, less the window's start.
        const QString expected = QStringLiteral("3@%1,0 4@%1,15 4@%2,0 4@%2,15")
                                     .arg(part.measures[2]->horPos - vs0 - 10)
                                     .arg(part.measures[4]->horPos - vs0 - 10);
        QCOMPARE(paintWindow(0, 5), expected);
        // Painting again gives the same, whatever the last paint left behind.
        QCOMPARE(paintWindow(0, 5), expected);
        // A window that begins inside the 3/4 stretch shows only the change back.
        const double vs3 = part.measureStartPos(3);
        QCOMPARE(paintWindow(3, 5), QStringLiteral("4@%1,0 4@%1,15").arg(part.measures[4]->horPos - vs3 - 10));
    }

    // Rest glyphs are picked by type. A rest of length 0 draws nothing, and a typeless rest
    // filling the measure is drawn as a whole rest.
    void restsByTypeAndEmptyRests()
    {
        Score score;
        readScoreText(score, score_({measure(1, attributes(1, 4, 4) + typedRest(4, "whole")),
                                   measure(2, typedRest(2, "half") + typedRest(1, "quarter") + typedRest(1, "quarter")),
                                   measure(3, typedRest(4, ""))}));
        Part &part = *score.parts[0];
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.attach(rec);
        Note &whole = *part.measures[0]->notes[0];
        painter._placeNote(part, whole);
        // A single operation: the rest draws no ledger lines or other marks.
        QCOMPARE(int(rec.ops.size()), 1);
        QCOMPARE(rec.ops[0].imageKey, images.imgRest1.cacheKey());
        // The whole rest is centred in the note's width: a 15 px glyph starting 8 px left of the
        // centre and 7 px above vertPos.
        QCOMPARE(rec.ops[0].rect, QRectF(whole.horPos + whole.width / 2 - 8, whole.vertPos - 7, 15, 5));

        rec.clear();
        Note &half = *part.measures[1]->notes[0];
        painter._placeNote(part, half);
        QCOMPARE(rec.ops[0].imageKey, images.imgRest2.cacheKey());
        QCOMPARE(rec.ops[0].rect.top(), half.vertPos - 9);

        // A rest of no length draws nothing.
        rec.clear();
        Note &quarter = *part.measures[1]->notes[1];
        // This changes the loaded note; no later check in this test reads it.
        quarter.duration = 0;
        painter._placeNote(part, quarter);
        QVERIFY(rec.ops.empty());

        // A measure rest written without a type is shown as the whole rest it is.
        rec.clear();
        painter._placeNote(part, *part.measures[2]->notes[0]);
        QCOMPARE(int(rec.ops.size()), 1);
        QCOMPARE(rec.ops[0].imageKey, images.imgRest1.cacheKey());
    }

    // With divisions 2, each eighth lasts 1 and the chord note adds no time.
    void chordFollowerGetsOnlyAStemSegment()
    {
        Score score;
        readScoreText(score, score_({measure(1, attributes(2, 4, 4) + typedNote("C", 5, 1, "eighth") +
                                                 typedNote("E", 5, 1, "eighth", "<chord/>") + typedRest(6, "half"))}));
        Part &part = *score.parts[0];
        const Note &head = *part.measures[0]->notes[0];
        const Note &follower = *part.measures[0]->notes[1];
        // The reader links the chord note to the note before it. The painter relies on this link
        // for the stem segment.
        QVERIFY(follower.chordPrevious == &head);
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.attach(rec);
        // The follower draws one filled head and a stem piece reaching the head note, but no flag.
        painter._noteGlyph(follower, follower.horPos, follower.vertPos);
        QCOMPARE(int(rec.ofKind(Kind::oval).size()), 1);
        QVERIFY(rec.ofKind(Kind::path).empty());
        const auto lines = rec.ofKind(Kind::line);
        QCOMPARE(int(lines.size()), 1);
        // The head's centre lies 10 px right of and 6 px above the note's position. The stem
        // stands 6 px to the side given by stemDirection.
        const double hx = follower.horPos + 10, hy = follower.vertPos - 6;
        const int dir = follower.stemDirection;
        QCOMPARE(lines[0].from, QPointF(hx + 6 * dir, hy));
        // The segment runs from the follower's head toward the head note by the difference of
        // their vertPos, so the two heads share one stem.
        QCOMPARE(lines[0].to, QPointF(hx + 6 * dir, hy - (follower.vertPos - head.vertPos)));

        rec.clear();
        painter._noteGlyph(head, head.horPos, head.vertPos);
        // The head note of the chord draws the flag as one path.
        QCOMPARE(int(rec.ofKind(Kind::path).size()), 1); // its flag
    }

    void beamsAreDrawnOnceAtTheirLastNote()
    {
        // Both beam levels begin, continue and end on the same notes, so there is one main beam
        // and one second beam over all four sixteenths.
        const QString b1[] = {"begin", "continue", "continue", "end"};
        QString notes;
        const char *steps[] = {"C", "D", "E", "F"};
        for (int i = 0; i < 4; ++i) {
            notes += typedNote(steps[i], 5, 1, "16th",
                          QStringLiteral("<stem>down</stem><beam number=\"1\">%1</beam><beam number=\"2\">%1</beam>")
                              .arg(b1[i]));
        }
        Score score;
        // Divisions 4 and 1/4 time: four sixteenths of 1 division each fill the measure.
        readScoreText(score, score_({measure(1, attributes(4, 1, 4) + notes)}));
        Part &part = *score.parts[0];
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.attach(rec);
        // Drawing the first three notes must add neither beam paths nor stems; everything comes
        // when the last note is drawn.
        for (int i = 0; i < 3; ++i) {
            const Note &n = *part.measures[0]->notes[size_t(i)];
            painter._noteGlyph(n, n.horPos, n.vertPos);
            QVERIFY2(rec.ofKind(Kind::path).empty(), "nothing before the end of the beam");
            QVERIFY2(rec.ofKind(Kind::line).empty(), "beamed notes get their stems with the beam");
        }
        const Note &last = *part.measures[0]->notes[3];
        painter._noteGlyph(last, last.horPos, last.vertPos);
        const auto paths = rec.ofKind(Kind::path);
        QCOMPARE(int(paths.size()), 2); // main and second beam
        const auto stems = rec.ofKind(Kind::line);
        QCOMPARE(int(stems.size()), 4);

        // beamId indexes part.beams. The beam's parts hold the notes and the y at which the beam
        // meets each stem.
        const Beam &main = *part.beams.at(last.beamPart1->beamId);
        const int dir = -1;
        // Stems are written down, so dir is -1 and the stem x is horPos + 6 × -1 + 10 = horPos +
        // 4.
        const double g = 6 * dir + 10;
        const BeamPart &first = *main.parts.front();
        const BeamPart &end = *main.parts.back();
        const QPainterPath &q = paths[0].path;
        QCOMPARE(QPointF(q.elementAt(0)), QPointF(first.note->horPos + g, first.vertPos - 6));
        QCOMPARE(QPointF(q.elementAt(1)), QPointF(end.note->horPos + g, end.vertPos - 6));
        // The main beam is 4 px thick: its third corner lies 4 px above the end of its top edge.
        QCOMPARE(QPointF(q.elementAt(2)), QPointF(end.note->horPos + g, end.vertPos - 4 - 6));
        const Beam &second = *part.beams.at(last.beamPart2->beamId);
        const QPainterPath &q2 = paths[1].path;
        QCOMPARE(QPointF(q2.elementAt(0)),
                 QPointF(second.parts.front()->note->horPos + g, second.parts.front()->vertPos - 7 - 6));
        QCOMPARE(QPointF(q2.elementAt(3)),
                 QPointF(second.parts.front()->note->horPos + g, second.parts.front()->vertPos - 7 - 2 - 6));
        for (size_t i = 0; i < 4; ++i) {
            const BeamPart &p = *main.parts[i];
            // Stems are drawn in beam order, from where the beam meets each note down to 6 px
            // above the note's position, 1.5 px wide.
            QCOMPARE(stems[i].from, QPointF(p.note->horPos + g, p.vertPos - 6));
            QCOMPARE(stems[i].to, QPointF(p.note->horPos + g, p.note->vertPos - 6));
            QCOMPARE(stems[i].paint.strokeWidth, 1.5);
        }
    }

    // A breve is drawn as a whole note: two ovals for the hollow head and no stem. A 128th is
    // drawn as a 64th.
    void typesWithoutAGlyphUseTheNearestOne()
    {
        // A breve and a 128th are kept as unknown by the reading.
        Score score;
        // Divisions 32: the breve lasts 256 and fills a double-length measure, and the
        // 127-division rest completes the measure after the 1-division 128th.
        readScoreText(score, score_({measure(1, attributes(32, 4, 4) + typedNote("C", 5, 256, "breve")),
                                   measure(2, typedNote("C", 5, 1, "128th") + typedRest(127, "") ) }));
        Part &part = *score.parts[0];
        const Note &breve = *part.measures[0]->notes[0];
        const Note &tiny = *part.measures[1]->notes[0];
        QCOMPARE(drawnNoteType(breve), NoteType::whole);
        QCOMPARE(drawnNoteType(tiny), NoteType::a64th);
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.attach(rec);
        painter._noteGlyph(breve, breve.horPos, breve.vertPos);
        QCOMPARE(int(rec.ofKind(Kind::oval).size()), 2); // a hollow head
        QVERIFY(rec.ofKind(Kind::line).empty());          // and no stem
        rec.clear();
        painter._noteGlyph(tiny, tiny.horPos, tiny.vertPos);
        // Three flag paths, as for a 64th.
        QCOMPARE(int(rec.ofKind(Kind::path).size()), 3);
    }

    // Divisions 16: the 32nd lasts 2 and the 64th lasts 1, and the 61-division rest fills the 4/4
    // measure.
    void sixtyFourthGetsThreeFlagsLikeAThirtySecond()
    {
        Score score;
        readScoreText(score, score_({measure(1, attributes(16, 4, 4) + typedNote("C", 5, 2, "32nd") +
                                                 typedNote("C", 5, 1, "64th") + typedRest(61, ""))}));
        Part &part = *score.parts[0];
        ScoreScrollPartPainter painter(score, images);
        for (int i = 0; i < 2; ++i) {
            RecordingCanvas rec;
            painter.attach(rec);
            const Note &n = *part.measures[0]->notes[size_t(i)];
            painter._noteGlyph(n, n.horPos, n.vertPos);
            // Both types draw three paths, so the two cannot be told apart by flags.
            QCOMPARE(int(rec.ofKind(Kind::path).size()), 3);
        }
    }

    // The fixed column is painted at exactly its computed width, and both parts start their
    // measures at x 135. Clefs stand at x 10. Sharps start at 45 and step by 11. The time
    // signature follows, with its numerator 10 px above and its denominator 15 px below the staff
    // top.
    void fixedColumnPlacesClefKeyAndTime()
    {
        Score score;
        readScoreText(score, musicxml::partwise(
            {{"Soprano", measure(1, attributes(1, 3, 4, 5) +
                                        "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                                        "<per-minute>96</per-minute></metronome></direction-type></direction>" +
                                        typedNote("C", 5, 3, "half", "<dot/>"))},
             {"Bass", measure(1, attributes(1, 3, 4, 5, "F") + typedNote("C", 3, 3, "half", "<dot/>"))}},
            workTitle("Test")));
        ScoreNoScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        const double w = widthClefAndSignatures(score);
        painter.paint(rec, QSizeF(w, 300));
        QCOMPARE(painter.partHorPos, (std::vector<double>{135, 135}));
        // Clefs.
        const auto treble = imagesOf(rec, images.imgTrebleclef);
        const auto bass = imagesOf(rec, images.imgBaseclef);
        QCOMPARE(int(treble.size()), 1);
        QCOMPARE(treble[0].rect, QRectF(10, top(score, 0) - 20, 30, 87));
        QCOMPARE(int(bass.size()), 1);
        QCOMPARE(bass[0].rect, QRectF(10, top(score, 1) - 2, 30, 37));
        // Five sharps each; in the treble F5 (the top line, position 8) first, then C5 (5).
        const auto sharps = imagesOf(rec, images.imgSharp);
        QCOMPARE(int(sharps.size()), 10);
        // Sharp y is the staff top plus (9 - position) × 5.5, minus 20. F5 at position 8 gives top
        // + 5.5 - 20.
        QCOMPARE(sharps[0].rect, QRectF(45, top(score, 0) + (9 - 8) * 5.5 - 20, 11, 27));
        QCOMPARE(sharps[1].rect, QRectF(56, top(score, 0) + (9 - 5) * 5.5 - 20, 11, 27));
        // The fifth sharp starts at 45 + 4 × 11 = 89.
        QCOMPARE(sharps[4].rect.left(), 89.0);
        // The time signature starts at 10 + 35 + 5 x 11 + 5 = 105.
        const auto digits = textsOf(rec, 30);
        QCOMPARE(int(digits.size()), 4);
        QCOMPARE(digits[0].at, QPointF(105, top(score, 0) - 10));
        QCOMPARE(digits[1].at, QPointF(105, top(score, 0) + 15));
        QCOMPARE(digits[0].text, QString("3"));
        // Brace for two parts, system line, tempo mark and voice names.
        QCOMPARE(imagesOf(rec, images.imgGrandstaff)[0].rect, QRectF(0, 25, 10, score.heightSystemParanthese(2)));
        const auto tempo = textsOf(rec, 13);
        QCOMPARE(int(tempo.size()), 1);
        QCOMPARE(tempo[0].text, QString("96"));
        // The first tempo, 96, is drawn in the fixed column in 13 px text.
        QCOMPARE(tempo[0].at, QPointF(67, 10));
        const auto names = textsOf(rec, 10);
        QCOMPARE(int(names.size()), 2);
        // Voice names stand 50 px below their staff top at x 47.
        QCOMPARE(names[1].at, QPointF(47, top(score, 1) + 50));
    }

    void longVoiceNamesFitTheFixedColumn()
    {
        // Beside a key without accidentals the room right of the clef is 32 px.
        // A name that fits stays at (47, top + 50) in 10 px; a longer one moves
        // left up to the clef's tail (35) and is set smaller, down to 7 px, so
        // "Cantus I" and "Cantus II" are read whole and told apart.
        const QStringList names = {"Alto", "Cantus I", "Cantus II", "Soprano 1", "Contratenor altus"};
        // Five parts named as listed, each with one plain 4/4 measure and no key accidentals.
        std::vector<PartXml> parts;
        for (const QString &name : names) {
            parts.push_back({name, plainMeasure(1, attributes(1, 4, 4))});
        }
        Score score;
        readScoreText(score, partwise(parts, workTitle("Test")));
        QCOMPARE(int(score.parts.size()), names.size());
        ScoreNoScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        const double w = widthClefAndSignatures(score);
        // Without accidentals the column is 80 px wide, the right edge the labels must stay
        // inside.
        QCOMPARE(w, 80.0);
        painter.paint(rec, QSizeF(w, 1000));
        std::vector<RecordingCanvas::Op> labels;
        for (const auto &op : rec.ofKind(Kind::text)) {
            // Labels are found as bold texts of at most 10 px whose text is one of the part names.
            if (op.style.bold && op.style.size <= 10 && names.contains(op.text)) {
                labels.push_back(op);
            }
        }
        QCOMPARE(int(labels.size()), names.size());
        // Measures a label with the same family, fallback family and bold weight the check
        // assumes, at the label's size cut to whole pixels.
        const auto width = [](const RecordingCanvas::Op &op) {
            QFont font(scoreFontFamily);
            font.setFamilies({scoreFontFamily, QStringLiteral("DejaVu Sans")});
            font.setPixelSize(int(op.style.size));
            font.setBold(true);
            return QFontMetricsF(font).horizontalAdvance(op.text);
        };
        QCOMPARE(labels[0].at, QPointF(47, top(score, 0) + 50));
        QCOMPARE(labels[0].style.size, 10.0);
        // Every label after "Alto" moves left of 47 but not past 35, and is set between 7 and 10
        // px.
        for (size_t i = 1; i < labels.size(); ++i) {
            const auto &op = labels[i];
            QCOMPARE(op.text, names[int(i)]);
            QCOMPARE(op.at.y(), top(score, int(i)) + 50);
            QVERIFY2(op.at.x() >= 35 && op.at.x() < 47, qPrintable(op.text));
            // Set smaller where moving left is not enough ("Cantus I" just fits in 10 px at the clef's tail).
            QVERIFY2(op.style.size >= 7 && op.style.size <= 10, qPrintable(op.text));
            // The last name is left out of the fit check: even at 7 px and x 35 it is longer than
            // the column.
            if (i + 1 < labels.size()) {
                QVERIFY2(op.at.x() + width(op) <= w, qPrintable(op.text));
            }
        }
        // Too long even at 7 px: it starts at the clef's tail in the smallest size.
        QCOMPARE(labels.back().style.size, 7.0);
        QCOMPARE(labels.back().at.x(), 35.0);
    }

    // Twelve parts of a two-flat 4/4 measure: 12 clefs, 24 flats and 24 digits in the fixed
    // column, and one combined-staff image for the whole system.
    void everyPartIsDrawnBeyondTen()
    {
        std::vector<PartXml> parts;
        for (int i = 0; i < 12; ++i) {
            parts.push_back({"Soprano", plainMeasure(1, attributes(1, 4, 4, -2))});
        }
        Score score;
        readScoreText(score, musicxml::partwise(parts, workTitle("Test")));
        QCOMPARE(int(score.parts.size()), 12);
        ScoreNoScrollPartPainter fixed(score, images);
        RecordingCanvas rec;
        fixed.paint(rec, QSizeF(widthClefAndSignatures(score), 2000));
        QCOMPARE(int(imagesOf(rec, images.imgTrebleclef).size()), 12);
        QCOMPARE(int(imagesOf(rec, images.imgFlat).size()), 24);
        QCOMPARE(int(textsOf(rec, 30).size()), 24);
        QCOMPARE(int(imagesOf(rec, images.imgCombinedStaff).size()), 1);

        ScoreScrollPartPainter scroll(score, images);
        RecordingCanvas rec2;
        scroll.paint(rec2, QSizeF(1000, 2000));
        // Each part has four quarter notes, each drawn as one filled oval.
        QCOMPARE(int(rec2.ofKind(Kind::oval).size()), 12 * 4);
        // The twelfth staff lies where the twelfth part is.
        bool found = false;
        for (const auto &op : rec2.ofKind(Kind::line)) {
            // The twelfth part's staff has a line at its top, starting at x 0.
            found = found || (op.from.y() == top(score, 11) && op.from.x() == 0);
        }
        QVERIFY(found);
    }

    // The three directions come before the first note, so p and dolce attach to the start of the
    // measure. The wedge stop comes before the half note.
    void wordsDynamicsAndHairpins()
    {
        const QString dir = "<direction><direction-type><dynamics><p/></dynamics></direction-type></direction>"
                            "<direction><direction-type><words>dolce</words></direction-type></direction>"
                            "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>";
        const QString stop = "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>";
        Score score;
        readScoreText(score, score_({measure(1, attributes(1, 4, 4) + dir + typedNote("C", 5, 1, "quarter") +
                                                 typedNote("C", 5, 1, "quarter") + stop + typedNote("C", 5, 2, "half"))}));
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.paint(rec, QSizeF(600, 300));
        const double t = top(score, 0);
        const auto dyn = textsOf(rec, 18);
        QCOMPARE(int(dyn.size()), 1);
        QCOMPARE(dyn[0].text, QString("p"));
        // The dynamic is bold italic 18 px text at x 5, 35 px above the staff top.
        QCOMPARE(dyn[0].at, QPointF(5, t - 35));
        QVERIFY(dyn[0].style.bold && dyn[0].style.italic);
        const auto words = textsOf(rec, 8);
        QCOMPARE(int(words.size()), 1);
        // Words are 8 px text at x 0, 50 px above the staff top.
        QCOMPARE(words[0].at, QPointF(0, t - 50));
        // The hairpin opens from the first note to the end of the note where it stops.
        const Note &stopNote = *score.parts[0]->measures[0]->notes[2];
        bool hairpin = false;
        for (const auto &op : rec.ofKind(Kind::line)) {
            // One line of the opening hairpin runs from 5 px before the end of the stop note, at
            // 15 px above the staff, to x 5 at 20 px above it.
            hairpin = hairpin || (op.from == QPointF(stopNote.endHorPos - 5, t - 15) && op.to == QPointF(5, t - 20));
        }
        QVERIFY(hairpin);
    }

    // In the data, ending 1 stops and ending 2 is discontinued. The second bracket therefore has
    // no closing hook.
    void endingBracketsStandOverTheTopStaff()
    {
        // |: 1 [1. 2 :| [2. 3 (open) 4: two parts, brackets only over the first.
        const QString body =
            plainMeasure(1, attributes(1, 4, 4) + "<barline location=\"left\"><repeat direction=\"forward\"/></barline>") +
            measure(2, "<barline location=\"left\"><ending number=\"1\" type=\"start\">1.</ending></barline>" +
                           note("D", 5, 4, "whole") +
                           "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/>"
                           "<repeat direction=\"backward\"/></barline>") +
            measure(3, "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>" +
                           note("E", 5, 4, "whole") +
                           "<barline location=\"right\"><ending number=\"2\" type=\"discontinue\"/></barline>") +
            plainMeasure(4);
        Score score;
        readScoreText(score, partwise({{"Soprano", body}, {"Alto", body}}, workTitle("Test")));
        // The reader finds two endings in the score's play order.
        QCOMPARE(int(score.playOrder.endings.size()), 2);
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.paint(rec, QSizeF(2000, 400));

        const double t = top(score, 0);
        const Measure &m2 = *score.parts[0]->measures[1];
        const Measure &m3 = *score.parts[0]->measures[2];
        const auto labels = textsOf(rec, ScoreTextStyles::endingNumber.size);
        QCOMPARE(int(labels.size()), 2);
        QCOMPARE(labels[0].text, QString("1."));
        // Each label stands 6 px right of its measure's start, 33 px above the staff top. The
        // label without text is named "2." from its number.
        QCOMPARE(labels[0].at, QPointF(m2.horPos + 6, t - 33));
        QCOMPARE(labels[1].text, QString("2.")); // no text written: named by its number
        QCOMPARE(labels[1].at, QPointF(m3.horPos + 6, t - 33));
        const auto hasLine = [&](QPointF a, QPointF b) {
            for (const auto &op : rec.ofKind(Kind::line)) {
                if (op.from == a && op.to == b) {
                    return true;
                }
            }
            return false;
        };
        // The first bracket closes with a hook, the second stays open.
        QVERIFY(hasLine({m2.horPos + 2, t - 34}, {m2.endHorPos - 4, t - 34}));
        QVERIFY(hasLine({m2.horPos + 2, t - 34}, {m2.horPos + 2, t - 24}));
        QVERIFY(hasLine({m2.endHorPos - 4, t - 34}, {m2.endHorPos - 4, t - 24}));
        QVERIFY(hasLine({m3.horPos + 2, t - 34}, {m3.endHorPos - 4, t - 34}));
        QVERIFY(hasLine({m3.horPos + 2, t - 34}, {m3.horPos + 2, t - 24}));
        QVERIFY(!hasLine({m3.endHorPos - 4, t - 34}, {m3.endHorPos - 4, t - 24}));
        // Nothing over the second part.
        const double t2 = top(score, 1);
        // The same bracket line is not drawn over the second part's staff.
        QVERIFY(!hasLine({m2.horPos + 2, t2 - 34}, {m2.endHorPos - 4, t2 - 34}));
    }

    void theVerseOfThePassStandsOut()
    {
        // Measure 1 repeated, then measure 2 once: both carry two verses.
        const QString lyr = "<lyric number=\"1\"><text>one</text></lyric><lyric number=\"2\"><text>two</text></lyric>";
        Score score;
        // A backward repeat at the end of measure 1 gives the play order 1, 1, 2.
        readScoreText(score, score_({measure(1, attributes(1, 4, 4) + typedNote("C", 5, 4, "whole", lyr) +
                                                  "<barline location=\"right\"><repeat direction=\"backward\"/></barline>"),
                                   measure(2, typedNote("D", 5, 4, "whole", lyr))}));
        QCOMPARE(int(score.playOrder.steps.size()), 3); // 1 1 2
        const QRgb dark = ScoreTextStyles::lyrics.color;
        const QRgb light = ScoreTextStyles::lyricsAside.color;
        QVERIFY(dark != light);
        struct Case {
            const char *name;
            VerseEmphasis emphasis;
            std::vector<QRgb> colors; // one, two under measure 1; one, two under measure 2
        };
        // VerseEmphasis holds the play order and the current step. The pass of measure 1 at that
        // step picks the dark verse, and the other verse is drawn light. An empty one draws every
        // verse dark. At step 2, measure 1 keeps the verse of its last pass. Measure 2 is played
        // once and both its verses stay dark.
        const std::vector<Case> cases = {
            {"not playing as written: as always", {}, {dark, dark, dark, dark}},
            {"first pass", {&score.playOrder, 0}, {dark, light, dark, dark}},
            {"second pass", {&score.playOrder, 1}, {light, dark, dark, dark}},
            {"after the repeat the last pass stays", {&score.playOrder, 2}, {light, dark, dark, dark}},
        };
        for (const Case &c : cases) {
            ScoreScrollPartPainter painter(score, images);
            painter.verseEmphasis = c.emphasis;
            RecordingCanvas rec;
            painter.paint(rec, QSizeF(2000, 400));
            const auto lyrics = textsOf(rec, 14);
            QCOMPARE(int(lyrics.size()), 4);
            for (size_t k = 0; k < lyrics.size(); ++k) {
                // Colors are compared in drawing order: verse 1 then verse 2 under measure 1, then
                // the same under measure 2.
                QVERIFY2(lyrics[k].style.color == c.colors[k], c.name);
            }
        }
    }

    // The fermata stands over its note (under it when inverted), tempo marks over their measures,
    // and neither runs into the measure numbers over the staff or the lyrics under it.
    void fermatasAndTempoMarksStandOverTheirNotes()
    {
        // An inverted fermata stands under its note; a plain one stands over it.
        const QString fermata = "<notations><fermata/></notations>";
        const QString inverted = "<notations><fermata type=\"inverted\"/></notations>";
        const QString lyric = "<lyric number=\"1\"><syllabic>single</syllabic><text>Amen</text></lyric>";
        const QString mark120 = "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                                "<per-minute>120</per-minute></metronome></direction-type></direction>";
        const QString mark30dotted = "<direction><direction-type><metronome><beat-unit>half</beat-unit><beat-unit-dot/>"
                                     "<per-minute>30</per-minute></metronome></direction-type></direction>";
        Score score;
        readScoreText(score,
                      musicxml::partwise(
                          {{"Soprano", measure(1, attributes(1, 4, 4) + mark120 + typedNote("C", 5, 2, "half")
                                                      + typedNote("D", 5, 2, "half", fermata + lyric))
                                           + measure(2, typedNote("E", 5, 2, "half") + mark30dotted
                                                            + typedNote("F", 5, 2, "half"))},
                           {"Alto", measure(1, attributes(1, 4, 4) + typedNote("A", 4, 2, "half")
                                                   + typedNote("B", 4, 2, "half", inverted + lyric))
                                        + measure(2, typedNote("C", 5, 4, "whole"))},
                           {"Bass", measure(1, attributes(1, 4, 4, 0, "F") + typedNote("F", 3, 2, "half")
                                                   + typedNote("G", 3, 2, "half", fermata + lyric))
                                        + measure(2, typedNote("C", 3, 4, "whole"))}},
                          workTitle("Test")));
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.paint(rec, QSizeF(2000, 400));
        std::vector<RecordingCanvas::Op> above, below, marks, numbers;
        for (const auto &op : rec.ofKind(Kind::text)) {
            // The two fermata glyphs are drawn as text and told apart by their single code point.
            // Tempo marks are found by their "= " text.
            if (op.text == QString(QChar(0xE4C0))) {
                above.push_back(op);
            } else if (op.text == QString(QChar(0xE4C1))) {
                below.push_back(op);
            } else if (op.text.startsWith("= ")) {
                marks.push_back(op);
            } else if (op.style == ScoreTextStyles::measureNumber) {
                numbers.push_back(op);
            }
        }
        // The checks add this offset to a fermata's text y to get the y its placement is measured
        // by.
        const double fermataBaseline = 0.928 * ScoreTextStyles::musicSymbol.size;
        // Over the soprano's D5, centred on its head, standing above the staff and the measure numbers.
        QCOMPARE(int(above.size()), 2);
        const Note &d5 = *score.parts[0]->measures[0]->notes[1];
        // The glyph's x plus 13 equals the head centre, horPos + 10, so the glyph is centred on
        // the head.
        QCOMPARE(above[0].at.x() + 13, d5.horPos + 10);
        const double aboveBottom = above[0].at.y() + fermataBaseline;
        // Over the staff, at least 16 px above its top, clear of the measure numbers, and above
        // the note.
        QVERIFY(aboveBottom <= top(score, 0) - 16);
        QVERIFY(aboveBottom < d5.vertPos - 12);
        // Under the alto's B4, below its staff and clear of its lyrics.
        QCOMPARE(int(below.size()), 1);
        const Note &b4 = *score.parts[1]->measures[0]->notes[1];
        QCOMPARE(below[0].at.x() + 13, b4.horPos + 10);
        const double belowTop = below[0].at.y() + fermataBaseline;
        QVERIFY(belowTop >= top(score, 1) + 44);
        const double altoLyricsTop = top(score, 1) + 44 + score.maxSpaceAbove;
        // The fermata, taken as 14 px high, either ends before the alto's lyric line starts or
        // starts after that 13 px line.
        QVERIFY(belowTop + 14 <= altoLyricsTop || belowTop >= altoLyricsTop + 13);
        // The fermata over the bass staff stands under the alto's lyrics: there is room for it.
        QCOMPARE(above[1].at.x() + 13, score.parts[2]->measures[0]->notes[1]->horPos + 10);
        // The bass fermata's top stays at least 4 px under the alto's 13 px lyric line.
        QVERIFY(above[1].at.y() + fermataBaseline - 14 >= altoLyricsTop + 13 + 4);
        // One tempo mark: the change in measure 2 (the first tempo stands in the fixed column),
        // over the top staff, right of the measure number at its bar line, its number as written.
        QCOMPARE(int(marks.size()), 1);
        QCOMPARE(marks[0].text, QString("= 30"));
        const Measure &second = *score.parts[0]->measures[1];
        const Note &f5 = *second.notes[1];
        QVERIFY(marks[0].at.x() > f5.horPos && marks[0].at.x() < f5.endHorPos);
        QVERIFY(marks[0].at.y() + 13 <= top(score, 0));
        for (const auto &n : numbers) {
            // Each measure number either stands below the mark's 13 px line, or ends, taken as 12
            // px wide, at least 17 px left of the mark's text.
            const bool apart = n.at.y() >= marks[0].at.y() + 13 || n.at.x() + 12 <= marks[0].at.x() - 17;
            QVERIFY2(apart, qPrintable(n.text));
            QVERIFY(n.at.y() >= aboveBottom || std::abs(n.at.x() - above[0].at.x()) > 30);
        }
        // A dotted half of 30 is 90 quarters a minute.
        QCOMPARE(score.tempo().tempoChanges.size(), std::size_t(2));
        QCOMPARE(score.tempo().tempoChanges[0].quartersPerMinute, 120.0);
        // A dotted half is three quarters: 30 × 3 = 90 quarters a minute.
        QCOMPARE(score.tempo().tempoChanges[1].quartersPerMinute, 90.0);
    }

    // The syllables of a word are joined by hyphens, a held last syllable by a line to the end of the
    // notes it is held over; syllables measured as drawn never run into each other.
    void hyphensAndExtendersJoinTheSyllables()
    {
        // Builds one verse-1 lyric; extend adds an extender, marking the syllable as held.
        const auto syl = [](const QString &kind, const QString &text, bool extend = false) {
            return "<lyric number=\"1\"><syllabic>" + kind + "</syllabic><text>" + text + "</text>"
                   + (extend ? "<extend/>" : "") + "</lyric>";
        };
        Score score;
        // Divisions 2: four eighths and two quarters fill 4/4. The last syllable, "fore", is held
        // over the A5, which has no lyric.
        readScoreText(score, score_({measure(1, attributes(2, 4, 4) + typedNote("C", 5, 1, "eighth", syl("begin", "Heart")) +
                                                typedNote("D", 5, 1, "eighth", syl("end", "sun")) +
                                                typedNote("E", 5, 1, "eighth", syl("begin", "flow'rs")) +
                                                typedNote("F", 5, 1, "eighth", syl("end", "be")) +
                                                typedNote("G", 5, 2, "quarter", syl("single", "fore", true)) +
                                                typedNote("A", 5, 2, "quarter"))}));
        ScoreScrollPartPainter painter(score, images);
        RecordingCanvas rec;
        painter.paint(rec, QSizeF(2000, 400));
        std::vector<RecordingCanvas::Op> words, hyphens;
        for (const auto &op : textsOf(rec, 14)) {
            (op.text == "-" ? hyphens : words).push_back(op);
        }
        QCOMPARE(int(words.size()), 5);
        for (std::size_t k = 1; k < words.size(); ++k) {
            // Each syllable starts at least 8 px after the drawn end of the one before.
            const double end = words[k - 1].at.x() + scoreTextWidth(words[k - 1].text, ScoreTextStyles::lyrics);
            QVERIFY2(words[k].at.x() >= end + 8, qPrintable(words[k - 1].text + " " + words[k].text));
        }
        // Heart-sun, flow'rs-be: each hyphen between its two syllables.
        QCOMPARE(int(hyphens.size()), 2);
        for (int h = 0; h < 2; ++h) {
            const auto &before = words[std::size_t(2 * h)];
            const auto &after = words[std::size_t(2 * h + 1)];
            // Each hyphen starts after the end of the first syllable and ends before the second
            // begins.
            QVERIFY(hyphens[std::size_t(h)].at.x() > before.at.x() + scoreTextWidth(before.text, ScoreTextStyles::lyrics));
            QVERIFY(hyphens[std::size_t(h)].at.x() + scoreTextWidth("-", ScoreTextStyles::lyrics) < after.at.x());
        }
        // "fore" is held over the A5: its line runs from after it to the A5's head, on the lyrics' baseline.
        const Note &a5 = *score.parts[0]->measures[0]->notes[5];
        const double fore = words[4].at.x() + scoreTextWidth("fore", ScoreTextStyles::lyrics);
        int extenders = 0;
        for (const auto &op : rec.ofKind(Kind::line)) {
            // An extender is a level line at the lyric's y plus 13; the tolerance allows for
            // rounding.
            if (op.from.y() == op.to.y() && std::abs(op.from.y() - (words[4].at.y() + 13)) < 1e-9) {
                ++extenders;
                QCOMPARE(op.from.x(), fore + 2);
                // The extender starts 2 px after "fore" and ends 16 px right of the A5's position.
                QCOMPARE(op.to.x(), a5.horPos + 16);
            }
        }
        QCOMPARE(extenders, 1);
    }

    void theTenorsTrebleClefCarriesItsEight()
    {
        struct Case {
            const char *name;
            QString clef;
            bool eight;
        };
        const Case cases[] = {
            {"treble with an 8 below", "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>", true},
            {"treble", "<clef><sign>G</sign><line>2</line></clef>", false},
            {"bass", "<clef><sign>F</sign><line>4</line></clef>", false},
        };
        for (const Case &c : cases) {
            Score score;
            // The attributes hold only divisions and the clef under test, so the clef decides
            // whether the 8 is drawn.
            readScoreText(score, musicxml::partwise({{"Alto", measure(1, "<attributes><divisions>1</divisions>" + c.clef
                                                                              + "</attributes>" + typedNote("C", 4, 4, "whole"))}},
                                                    workTitle("Test")));
            ScoreNoScrollPartPainter painter(score, images);
            RecordingCanvas rec;
            painter.paint(rec, QSizeF(widthClefAndSignatures(score), 300));
            int eights = 0;
            for (const auto &op : rec.ofKind(Kind::text)) {
                if (op.text == "8" && op.style == ScoreTextStyles::clefOctave) {
                    ++eights;
                    QVERIFY(op.at.y() > top(score, 0) + 44); // under the clef's tail, below the staff
                }
            }
            // Only the clef with an octave change of -1 draws the 8, in the clefOctave style.
            QVERIFY2(eights == (c.eight ? 1 : 0), c.name);
        }
        // A tenor part reads its treble clef an octave lower, with or without the 8 written.
        Score tenor;
        readScoreText(tenor, musicxml::partwise({{"Tenor", measure(1, attributes(1) + typedNote("C", 4, 4, "whole"))}},
                                                workTitle("Test")));
        // The check reads the clef stored for the loaded part, not the drawing.
        QCOMPARE(tenor.parts[0]->partParameters->clef, Clef::trebleTenor);
    }

private:
    // Joins the measure strings as they are into one part named "Soprano", in a work titled
    // "Test".
    static QString score_(const QStringList &measures)
    {
        return musicxml::partwise({{"Soprano", measures.join("")}}, workTitle("Test"));
    }
};

UI_TEST_MAIN(ScorePainterTest, "score_painter_test")
#include "score_painter_test.moc"
