// The drawing primitives, checked through the recording canvas: what is drawn,
// where, and what is left out.
#include "core/render/score_canvas.h"
#include "core/files/score_loading.h"
#include "musicxml_builder.h"
#include "ui_test_registry.h"

#include <QtTest>
#include <cmath>

using namespace scorepaint;
using Kind = RecordingCanvas::Kind;

namespace {

// The quadratic control point of a path drawn with quadTo (QPainterPath keeps
// it as a cubic: c1 = p0 + 2/3 (q - p0)).
QPointF quadControl(const QPainterPath &path, int segment)
{
    // A path drawn with moveTo and then quadTo holds element 0 as the start, and each segment
    // after it as three elements (two cubic controls and the end). So segment s has its first
    // control at 1 + 3s and its start just before it. For example, segment 1 reads element 4 as c1
    // and element 3, the end of segment 0, as p0.
    const int i = 1 + 3 * segment;
    const QPointF p0 = path.elementAt(i - 1);
    const QPointF c1 = path.elementAt(i);
    // Solving c1 = p0 + 2/3 (q - p0) for q gives q = p0 + 3/2 (c1 - p0). This is the quadratic
    // control the drawing code passed to quadTo.
    return p0 + 1.5 * (c1 - p0);
}

// The end of segment s is the last of its three cubic elements, 3 + 3s. For segment 0 that is
// element 3.
QPointF quadEnd(const QPainterPath &path, int segment) { return path.elementAt(3 + 3 * segment); }

// Uses a strict absolute tolerance. The default 1e-6 absorbs the rounding from the quad-to-cubic
// conversion and back.
bool near(double a, double b, double eps = 1e-6) { return std::abs(a - b) < eps; }

bool nearPoint(QPointF a, QPointF b, double eps = 1e-6) { return near(a.x(), b.x(), eps) && near(a.y(), b.y(), eps); }

} // namespace

// Each slot draws through a primitive onto a RecordingCanvas and asserts on the recorded ops:
// their kind, geometry, paint and transform.
class ScoreCanvasTest : public QObject {
    Q_OBJECT

private slots:
    // Whole and half heads are hollow: a black oval with a white one over it, so two ovals.
    // Quarter and 16th heads are a single filled oval.
    void noteheadIsATiltedOvalHollowForLongValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("ovals");
        QTest::newRow("whole") << int(NoteType::whole) << 2;
        QTest::newRow("half") << int(NoteType::half) << 2;
        QTest::newRow("quarter") << int(NoteType::quarter) << 1;
        QTest::newRow("16th") << int(NoteType::a16th) << 1;
    }
    void noteheadIsATiltedOvalHollowForLongValues()
    {
        QFETCH(int, type);
        QFETCH(int, ovals);
        RecordingCanvas rec;
        _paintNotehead(rec, NoteType(type), 50, 60);
        const auto ops = rec.ofKind(Kind::oval);
        QCOMPARE(int(ops.size()), ovals);
        QCOMPARE(ops[0].rect, QRectF(-6, -4.5, 12, 9));
        QVERIFY(ops[0].paint.fill && ops[0].paint.color == QColor(Qt::black));
        // The oval is recorded in local coordinates around the origin, and the transform carries
        // that origin to the head position (50, 60).
        QCOMPARE(ops[0].transform.map(QPointF(0, 0)), QPointF(50, 60));
        // Tilted so that the right end is higher.
        QVERIFY(near(std::atan2(ops[0].transform.m12(), ops[0].transform.m11()), -0.34904444444444443, 1e-9));
        // The 9 by 5 white oval sits inside the 12 by 9 black one, leaving a black ring.
        if (ovals == 2) {
            QCOMPARE(ops[1].rect, QRectF(-4.5, -2.5, 9, 5));
            QCOMPARE(ops[1].paint.color, QColor(Qt::white));
        }
        // The canvas state is restored afterwards.
        rec.clear();
        // A plain line drawn after the head must carry an identity transform. Otherwise the
        // notehead's translation and tilt would leak into later drawing.
        rec.drawLine({0, 0}, {1, 0}, _paint);
        QVERIFY(rec.ops[0].transform.isIdentity());
    }

    void stemsRunFromTheHeadOnTheirSide()
    {
        RecordingCanvas rec;
        _paintStem(rec, 1, 100, 50);
        _paintStem(rec, -1, 100, 50);
        // The chord stem gets an extra 11 that sets where it ends: y 39, which is 11 above the
        // head's 50, instead of the usual 13.
        _paintChordStem(rec, 1, 100, 50, 11);
        // An up stem (direction 1) stands 6 right of the head, at 106, and runs 37 up. A down stem
        // (direction -1) stands 6 left, at 94, and runs 37 down to 87.
        QCOMPARE(rec.ops[0].from, QPointF(106, 50));
        QCOMPARE(rec.ops[0].to, QPointF(106, 13));
        QCOMPARE(rec.ops[1].from, QPointF(94, 50));
        QCOMPARE(rec.ops[1].to, QPointF(94, 87));
        QCOMPARE(rec.ops[2].to, QPointF(106, 39));
        QCOMPARE(rec.ops[0].paint.strokeWidth, 1.5);
    }

    void smallNoteIsScaledButPlacedAtTheFullSizeHead()
    {
        RecordingCanvas rec;
        // Scale 0.5 halves the 12 by 9 head to 6 by 4.5.
        _noteMiniGlyph(rec, NoteType::quarter, 40, 30, 0.5);
        const auto ovals = rec.ofKind(Kind::oval);
        QCOMPARE(int(ovals.size()), 1);
        QCOMPARE(ovals[0].rect.size(), QSizeF(6, 4.5));
        QCOMPARE(ovals[0].transform.map(QPointF(0, 0)), QPointF(50, 24));
        const auto lines = rec.ofKind(Kind::line);
        QCOMPARE(int(lines.size()), 1);
        // The stem stands at the head position (50, 24) plus the half-width 3, so x 53. It rises
        // 18.5 and is drawn 1 wide.
        QCOMPARE(lines[0].from, QPointF(53, 24));
        QCOMPARE(lines[0].to, QPointF(53, 24 - 18.5));
        QCOMPARE(lines[0].paint.strokeWidth, 1.0);
        // A quarter has a stem but no flag, so no paths.
        QVERIFY(rec.ofKind(Kind::path).empty());

        rec.clear();
        _noteMiniGlyph(rec, NoteType::a16th, 40, 30, 0.65);
        // A 16th draws two flag paths.
        QCOMPARE(int(rec.ofKind(Kind::path).size()), 2);
        rec.clear();
        _noteMiniGlyph(rec, NoteType::whole, 40, 30, 0.65);
        // A whole note draws no stem line.
        QVERIFY(rec.ofKind(Kind::line).empty());
    }

    void flagsFollowTheTableAndMirrorForDownStems()
    {
        Score score;
        using namespace musicxml;
        readScoreText(score, musicxml::partwise(
            {{"Soprano", measure(1, attributes(4, 4, 4) + typedNote("C", 5, 2, "eighth", "<stem>up</stem>") +
                                        typedNote("C", 5, 2, "eighth", "<stem>down</stem>") +
                                        typedNote("C", 5, 1, "16th") + typedNote("C", 5, 1, "16th") +
                                        typedNote("C", 5, 4, "quarter") + typedNote("C", 5, 4, "quarter"))}},
            workTitle("Test")));
        // Only the first two notes are drawn here, as the stem-up and stem-down eighths.
        const Note &up = *score.parts[0]->measures[0]->notes[0];
        const Note &down = *score.parts[0]->measures[0]->notes[1];
        RecordingCanvas rec;
        _paintNoteFlag(rec, up, 1, 100, 50);
        _paintNoteFlag(rec, down, -1, 100, 50);
        _paintNoteFlag2(rec, up, 1, 100, 50);
        _paintNoteFlag3(rec, up, 1, 100, 50);
        const auto paths = rec.ofKind(Kind::path);
        QCOMPARE(int(paths.size()), 4);
        // First flag up: from (106, 16) through (2.5,3)->(5,5), (10,10)->(9,20), (5,4)->(0,7).
        const QPainterPath &f1 = paths[0].path;
        // The first up flag starts 34 above the head on the stem at x 106. Each point checked is
        // the start plus the offset listed above, e.g. (2.5, 3) gives (108.5, 19).
        QVERIFY(nearPoint(f1.elementAt(0), QPointF(106, 16)));
        QVERIFY(nearPoint(quadControl(f1, 0), QPointF(108.5, 19)));
        QVERIFY(nearPoint(quadEnd(f1, 0), QPointF(111, 21)));
        QVERIFY(nearPoint(quadControl(f1, 1), QPointF(116, 26)));
        QVERIFY(nearPoint(quadEnd(f1, 1), QPointF(115, 36)));
        // The last segment returns to the stem at offset (0, 7), closing a filled shape.
        QVERIFY(nearPoint(quadEnd(f1, 2), QPointF(106, 23)));
        QVERIFY(paths[0].paint.fill);
        // Stem down: same flag opening right, mirrored upwards from (94, 84).
        const QPainterPath &fd = paths[1].path;
        // For the down stem the start is 34 below the head on the left stem (94, 84) and the y
        // offsets are negated. So (9, 20) becomes (103, 64).
        QVERIFY(nearPoint(fd.elementAt(0), QPointF(94, 84)));
        QVERIFY(nearPoint(quadEnd(fd, 1), QPointF(103, 64)));
        // Second and third flags start 24 and 14 above the head.
        QVERIFY(nearPoint(paths[2].path.elementAt(0), QPointF(106, 26)));
        QVERIFY(nearPoint(quadEnd(paths[2].path, 1), QPointF(114, 46)));
        QVERIFY(nearPoint(paths[3].path.elementAt(0), QPointF(106, 36)));
        QVERIFY(nearPoint(quadEnd(paths[3].path, 0), QPointF(110, 41)));
    }

    void slurCurveOffsets_data()
    {
        // x2 is the second note's x (the first is at 100). number is the slur or tie number,
        // offset is the expected vertical shift of both ends, and bend is the expected control
        // point's distance from the chord midpoint.
        QTest::addColumn<double>("x2");
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<int>("number");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("bend");
        // Span from 109 to x2 + 9. At x2 = 140 the span is 40, an eighth is 5, and the bend is
        // raised to the minimum 12. At 1100 it is 1000, whose eighth of 125 is capped at 60. At
        // 300 it is 200, so 25. At 40 it is -60 and the magnitude is again held at 12.
        QTest::newRow("short, under: minimum bend") << 140.0 << "under" << 0 << -1.0 << 12.0;
        // Over slurs bend upwards (negative y) and under ones downwards. The over offsets drop by
        // 2 per number: -11, -13, -15 for numbers 0, 1, 2.
        QTest::newRow("long, over: maximum bend") << 1100.0 << "over" << 0 << -11.0 << -60.0;
        QTest::newRow("middle: an eighth of the span, truncated") << 300.0 << "over" << 1 << -13.0 << -25.0;
        QTest::newRow("second note left of the first") << 40.0 << "over" << 2 << -15.0 << -12.0;
        // An orientation that is neither over nor under is expected to bend downward, by the
        // positive 12 that the under row also gets.
        QTest::newRow("written as neither over nor under") << 140.0 << "above" << 1 << 1.0 << 12.0;
    }
    void slurCurveOffsets()
    {
        QFETCH(double, x2);
        QFETCH(QString, orientation);
        QFETCH(int, number);
        QFETCH(double, offset);
        QFETCH(double, bend);
        Part part;
        Note a, b;
        a.horPos = 100;
        a.vertPos = 60;
        b.horPos = x2;
        b.vertPos = 71;
        SlurOrTiePart start, stop;
        start.note = &a;
        start.number = number;
        stop.note = &b;
        stop.number = number;
        auto slur = std::make_unique<Slur>();
        // The slur and the tie share the same two parts, so both paths must have identical
        // geometry, and the loop checks them with one set of expectations.
        slur->parts = {&start, &stop};
        slur->orientation = orientation;
        part.slurs[3] = std::move(slur);
        auto tie = std::make_unique<Tie>();
        tie->parts = {&start, &stop};
        tie->orientation = orientation;
        part.ties[4] = std::move(tie);

        RecordingCanvas rec;
        paintSlur(rec, part, 3);
        paintTie(rec, part, 4);
        QCOMPARE(int(rec.ops.size()), 2);
        for (const auto &op : rec.ops) {
            QCOMPARE(op.kind, Kind::path);
            QCOMPARE(op.paint.strokeWidth, 1.5);
            QVERIFY(!op.paint.fill);
            // Both ends sit 9 right of their note's horizontal position: 100 + 9 at the start.
            QVERIFY(nearPoint(op.path.elementAt(0), QPointF(109, 60 + offset)));
            QVERIFY(nearPoint(quadEnd(op.path, 0), QPointF(x2 + 9, 71 + offset)));
            const QPointF c = quadControl(op.path, 0);
            // The quadratic control lies at the midpoint of the two shifted ends, moved vertically
            // by the bend.
            QVERIFY2(nearPoint(c, QPointF((109 + x2 + 9) / 2, (60 + 71 + 2 * offset) / 2 + bend), 1e-6),
                     qPrintable(QStringLiteral("control %1,%2").arg(c.x()).arg(c.y())));
        }
    }

    void aMissingSlurKeyDrawsNothing()
    {
        Part part;
        RecordingCanvas rec;
        // Keys 9 are absent from the empty part's maps. Each painter must then record nothing,
        // rather than fail.
        paintSlur(rec, part, 9);
        paintTie(rec, part, 9);
        paintBeam(rec, part, 9, 1);
        QVERIFY(rec.ops.empty());
    }

    void hairpinPointsWhereItGrows()
    {
        Score score;
        readScoreText(score, musicxml::partwise({{"Soprano", musicxml::plainMeasure(1, musicxml::attributes(1, 4, 4))}},
                                           musicxml::workTitle("Test")));
        Part &part = *score.parts[0];
        part.wedgeStart = {"crescendo", 100};
        part.wedgeEnd = {"", 200};
        RecordingCanvas rec;
        paintWedge(rec, part);
        // Both lines are inset 5 from each end (105 and 195) around the centre y 20, with ±5 at
        // the open end. A crescendo opens on the right, at 195.
        QCOMPARE(rec.ops[0].from, QPointF(195, 25));
        QCOMPARE(rec.ops[0].to, QPointF(105, 20));
        QCOMPARE(rec.ops[1].to, QPointF(195, 15));
        rec.clear();
        part.wedgeStart.type = "diminuendo";
        paintWedge(rec, part);
        // A diminuendo swaps the ends: it is open on the left at 105 and closes to the point at
        // 195.
        QCOMPARE(rec.ops[0].from, QPointF(105, 25));
        QCOMPARE(rec.ops[0].to, QPointF(195, 20));
    }

    void keySignatureTable_data()
    {
        QTest::addColumn<int>("clef");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");
        const int treble = int(Clef::treble), tenor = int(Clef::trebleTenor), bass = int(Clef::bass);
        for (int c : {treble, tenor, bass}) {
            // A scale with no accidentals gives an empty string for every clef.
            QTest::addRow("C major, clef %d", c) << c << int(Scale::cMajor) << "";
        }
        QTest::newRow("G treble") << treble << int(Scale::gMajor) << "#F5";
        // The B major rows show that the same order of sharps is moved by clef. The treble and
        // tenor rows are an octave apart throughout, while the bass row places its last sharp at
        // A3 rather than an octave under the treble's.
        QTest::newRow("B treble") << treble << int(Scale::bMajor) << "#F5 #C5 #G5 #D5 #A4";
        QTest::newRow("B tenor") << tenor << int(Scale::bMajor) << "#F4 #C4 #G4 #D4 #A3";
        QTest::newRow("B bass") << bass << int(Scale::bMajor) << "#F3 #C3 #G3 #D3 #A3";
        QTest::newRow("F treble") << treble << int(Scale::fMajor) << "bB4";
        QTest::newRow("E flat bass") << bass << int(Scale::dSharpMajor) << "bB2 bE3 bA2";
        QTest::newRow("G flat treble") << treble << int(Scale::fSharpMajor) << "bB4 bE5 bA4 bD5 bG4 bC5";
        QTest::newRow("G flat tenor") << tenor << int(Scale::fSharpMajor) << "bB3 bE4 bA3 bD4 bG3 bC4";
        QTest::newRow("D flat bass") << bass << int(Scale::cSharpMajor) << "bB2 bE3 bA2 bD3 bG3";
    }
    void keySignatureTable()
    {
        QFETCH(int, clef);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        QStringList got;
        // Each accidental is written as # or b plus the base tone's name from strBaseTone, e.g.
        // "#F5". The list is joined with spaces for a single comparison.
        for (const SignatureAccidental &a : getScaleSignature(Clef(clef), Scale(scale))) {
            got << (a.accidental == Accidental::sharp ? "#" : "b") +
                       QString::fromLatin1(strBaseTone[size_t(a.baseTone)]);
        }
        QCOMPARE(got.join(' '), expected);
    }

    void fixedColumnWidthGrowsTenPixelsPerAccidental_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<double>("width");
        // The width is 80 plus 10 per accidental, whatever the sign of fifths: -3 gives 110 and 5
        // gives 130.
        QTest::newRow("none") << 0 << 80.0;
        QTest::newRow("three flats") << -3 << 110.0;
        QTest::newRow("five sharps") << 5 << 130.0;
    }
    void fixedColumnWidthGrowsTenPixelsPerAccidental()
    {
        QFETCH(int, fifths);
        QFETCH(double, width);
        Score score;
        readScoreText(score, musicxml::partwise({{"Soprano", musicxml::plainMeasure(1, musicxml::attributes(1, 4, 4, fifths))}},
                                              musicxml::workTitle("Test")));
        QCOMPARE(widthClefAndSignatures(score), width);
    }

    void absentImagesAreNotDrawn()
    {
        RecordingCanvas rec;
        // A null image records no op.
        _placeStretchedImage(rec, QImage(), 0, 0, 10, 10);
        QVERIFY(rec.ops.empty());
        QImage image(4, 4, QImage::Format_ARGB32);
        _placeStretchedImage(rec, image, 1, 2, 30, 10);
        // The call gave 30 then 10, and the recorded rect is 10 wide and 30 high. So the first
        // size argument is the height.
        QCOMPARE(rec.ops[0].rect, QRectF(1, 2, 10, 30));
        // The image is recorded by its cacheKey rather than by pixels.
        QCOMPARE(rec.ops[0].imageKey, image.cacheKey());
    }

    void imagesLoadInTheBackgroundFromTheBundle()
    {
        PreloadedCanvasElements images;
        // Loading starts only once the event loop runs, so the images are still null right after
        // construction.
        QVERIFY(images.imgSharp.isNull()); // nothing before the event loop runs
        QSignalSpy done(&images, &PreloadedCanvasElements::loadingFinished);
        // QSignalSpy::wait runs the event loop for up to 5 s. The single argument of
        // loadingFinished must then be true.
        QVERIFY(done.wait(5000));
        QCOMPARE(done.first().first().toBool(), true);
        for (const QImage *img : {&images.imgGrandstaff, &images.imgTrebleclef, &images.imgRest64, &images.imgUnknown}) {
            QVERIFY(!img->isNull());
        }
        // A resource path that does not exist makes _loadImage throw std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 PreloadedCanvasElements::_loadImage(":/assets/images/score/none.png"));
    }
};

UI_TEST_MAIN(ScoreCanvasTest, "score_canvas_test")
#include "score_canvas_test.moc"
