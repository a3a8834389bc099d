// The piano page and its keyboard, offscreen, through the real keys: the keys
// shown, their layout and scrollbar, the samples they play (through a
// recording engine, and on the home page through the real one), the computer
// keyboard, and that opening the page leaves the engine and its samples alone.
#include "app/my_home_page.h"
#include "core/audio/engine/sound.h"
#include "core/piano/note_range.h"
#include "core/render/material_icons.h"
#include "core/sound_recording_engine.h"
#include "dialog_helpers.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/text_page.h"
#include "ui/pages/image_page.h"
#include "ui/pages/piano_page.h"
#include "ui/piano/interactive_piano.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

// The piano's own letters, clefs and accidentals, apart from the score model's of the same names.
using piano::NotePosition;
using piano::NoteRange;
using PNote = piano::Note;
using PClef = piano::Clef;
using PAccidental = piano::Accidental;
using testsupport::IsolatedHome;
using testsupport::LogCapture;

namespace {

NotePosition white(PNote n, int octave) { return {n, octave, PAccidental::none}; }
NotePosition sharp(PNote n, int octave) { return {n, octave, PAccidental::sharp}; }

// A point on the key that only this key covers: low on a white key, the middle of a black one.
QPoint touchPoint(const PianoKey *key)
{
    const QRectF surface = key->surface();
    return QPointF(surface.center().x(), key->position.isBlack() ? surface.center().y() : surface.bottom() - 20)
        .toPoint();
}

void pressKey(PianoKey *key) { QTest::mousePress(key, Qt::LeftButton, {}, touchPoint(key)); }
void release(PianoKey *key) { QTest::mouseRelease(key, Qt::LeftButton, {}, touchPoint(key)); }

// A recording engine with the samples loaded, as the home page leaves the real one at start.
struct LoadedEngine {
    LoadedEngine()
    {
        engine.initialise();
        QFuture<void> loading = preloadSounds(engine, QStringLiteral("piano/"));
        if (!QTest::qWaitFor([&] { return loading.isFinished(); }, 10000)) {
            qWarning("the samples did not load");
        }
    }
    RecordingEngine engine;
};

// The page on its own window, exactly the home page's content area.
std::unique_ptr<PianoPage> shownPage(AudioEngine &engine, QSize size = {960, 614})
{
    auto page = std::make_unique<PianoPage>(engine);
    page->setFixedSize(size);
    dialogs::showActive(page.get());
    return page;
}

QStringList keyNames(const InteractivePiano &piano, bool black)
{
    QStringList out;
    for (const PianoKey *k : piano.keys()) {
        if (k->position.isBlack() == black) {
            out << k->position.name();
        }
    }
    return out;
}

// The key's rectangle in the coordinates of the scroll area's viewport (what the singer sees).
QRect inView(const InteractivePiano &piano, const PianoKey *key)
{
    return QRect(key->mapTo(piano.scrollArea()->viewport(), QPoint(0, 0)), key->size());
}

} // namespace

class PianoPageTest : public QObject {
    Q_OBJECT

private slots:
    void fifteenWhiteAndTenBlackKeysFromMiddleC()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        InteractivePiano *piano = page->piano();
        QCOMPARE(keyNames(*piano, false),
                 QString("C4 D4 E4 F4 G4 A4 B4 C5 D5 E5 F5 G5 A5 B5 C6").split(' '));
        QCOMPARE(keyNames(*piano, true), QString::fromUtf8("C♯4 D♯4 F♯4 G♯4 A♯4 C♯5 D♯5 F♯5 G♯5 A♯5").split(' '));
        // Groups end where two white keys meet.
        QList<qsizetype> sizes;
        for (const auto &group : piano->noteGroups()) {
            sizes << group.size();
        }
        QCOMPARE(sizes, (QList<qsizetype>{5, 7, 5, 7, 1}));
        // The picture above takes four tenths of the height, the keyboard the rest.
        QTRY_VERIFY(!page->pictureView()->picture().isNull());
        QVERIFY(page->pictureView()->isVisible());
        QVERIFY(std::abs(page->pictureView()->height() - 0.4 * 614) <= 1);
        QVERIFY(std::abs(piano->height() - 0.6 * 614) <= 1);
        QCOMPARE(piano->mapTo(page.get(), QPoint(0, 0)).y(), page->pictureView()->height());
        // C3 is highlighted but lies outside the range: every key has its plain colour.
        QCOMPARE(piano->highlightedNotePositions(), QList<NotePosition>{white(PNote::C, 3)});
        for (const PianoKey *k : piano->keys()) {
            QCOMPARE(k->color(), k->position.isBlack() ? QColor(Qt::black) : QColor(Qt::white));
        }
        // Each key is a button named by its position.
        QCOMPARE(piano->key(sharp(PNote::F, 5))->accessibleDescription(), QString::fromUtf8("F♯5"));
        QCOMPARE(piano->key(sharp(PNote::F, 5))->text(), QString::fromUtf8("F♯5"));
    }

    void theScrollbarShowsWhenTheKeysDoNotFit()
    {
        struct Case {
            int width;
            bool bar;
        };
        for (const Case c : {Case{960, true}, Case{1049, true}, Case{1050, false}, Case{1300, false}}) {
            LoadedEngine loaded;
            auto page = shownPage(loaded.engine, {c.width, 614});
            InteractivePiano *piano = page->piano();
            const QString at = QString::number(c.width);
            QVERIFY2(piano->scrollbarShown() == c.bar, qPrintable(at));
            QTRY_VERIFY2(piano->scrollControl()->isVisible() == c.bar, qPrintable(at));
            QCOMPARE(piano->availableWidth(), double(c.width));
            // 2 px above and 10 below the keys; the scrollbar's band of 24 px under them when it shows.
            const PianoKey *c4 = piano->key(NotePosition::middleC());
            const QRect c4InPiano(c4->mapTo(piano, QPoint(0, 0)), c4->size());
            QCOMPARE(c4InPiano.top(), 2);
            QCOMPARE(piano->height() - 1 - c4InPiano.bottom(), 10 + (c.bar ? 24 : 0));
            if (c.bar) {
                QCOMPARE(piano->scrollControl()->height(), 24);
                QCOMPARE(piano->scrollControl()->maximum(), 1050 - c.width);
            } else {
                // The keyboard stands in the middle of a wider view.
                QCOMPARE(inView(*piano, c4).left(), (c.width - 1050) / 2);
            }
        }
    }

    void keysArePlacedInGroups()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        InteractivePiano *piano = page->piano();
        const int keysHeight = piano->key(white(PNote::C, 4))->height();
        struct Case {
            NotePosition position;
            int x;
        };
        // White keys side by side; black keys half a key and 2 % of a key in from their group's left edge.
        for (const Case c : {Case{white(PNote::C, 4), 0}, Case{white(PNote::F, 4), 210}, Case{white(PNote::C, 6), 980},
                             Case{sharp(PNote::C, 4), 36}, Case{sharp(PNote::D, 4), 106}, Case{sharp(PNote::F, 4), 246},
                             Case{sharp(PNote::A, 5), 876}}) {
            const PianoKey *k = piano->key(c.position);
            QVERIFY(k);
            QCOMPARE(k->x(), c.x);
            QCOMPARE(k->width(), 70);
            QCOMPARE(k->height(), c.position.isBlack() ? qRound(0.55 * keysHeight) : keysHeight);
            // 2 px free at each side of a white key, 3 px at each side of a black one.
            QCOMPARE(k->surface().left(), c.position.isBlack() ? 3.0 : 2.0);
            QCOMPARE(k->surface().width(), c.position.isBlack() ? 64.0 : 66.0);
            // Black keys lie over the white ones.
            QCOMPARE(piano->scrollArea()->widget()->childAt(k->geometry().center()), k);
        }
        // Labels are 20 px text with their bottom a third of a key above the key's bottom.
        const PianoKey *e4 = piano->key(white(PNote::E, 4));
        QVERIFY(std::abs(e4->labelBox().bottom() - (e4->surface().bottom() - 70.0 / 3)) < 0.01);
    }

    void keysPlayTheirSamplesWhenTheMouseGoesDown()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        InteractivePiano *piano = page->piano();
        struct Case {
            NotePosition position;
            const char *sample;
        };
        for (const Case c : {Case{sharp(PNote::C, 4), "piano/C4sharp"}, Case{white(PNote::C, 6), "piano/C6"},
                             Case{white(PNote::C, 4), "piano/C4"}, Case{white(PNote::E, 4), "piano/E4"},
                             Case{sharp(PNote::A, 5), "piano/A5sharp"}, Case{white(PNote::B, 5), "piano/B5"}}) {
            PianoKey *k = piano->key(c.position);
            QVERIFY(k);
            piano->scrollArea()->ensureWidgetVisible(k);
            loaded.engine.voices.clear();
            pressKey(k);
            // Sounding already while the button is held, at full volume, to the sample's end.
            QCOMPARE(loaded.engine.voices.size(), std::size_t(1));
            QCOMPARE(loaded.engine.voices[0].sample, QString(c.sample));
            QCOMPARE(loaded.engine.voices[0].volume, 1.0);
            QCOMPARE(loaded.engine.voices[0].start, nowFrame);
            QCOMPARE(loaded.engine.voices[0].stop, AudioFrame(-2));
            // Held down, the key is drawn pressed.
            QVERIFY(k->isDown());
            release(k);
            QVERIFY(!k->isDown());
            QCOMPARE(loaded.engine.voices.size(), std::size_t(1));
        }
    }

    void aPressBesideABlackKeysSurfacePlaysTheWhiteKeyBeneath()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        InteractivePiano *piano = page->piano();
        QWidget *keyboard = piano->scrollArea()->widget();
        const PianoKey *cSharp = piano->key(sharp(PNote::C, 4));
        // C♯4 spans 36..105; its surface begins 3 px in. Just left of it lies C4, just inside it C♯4.
        struct Case {
            int x;
            const char *sample;
        };
        for (const Case c : {Case{37, "piano/C4"}, Case{40, "piano/C4sharp"}, Case{103, "piano/D4"}}) {
            loaded.engine.voices.clear();
            // Through the window, so that the toolkit finds the key under the pointer.
            const QPoint at = keyboard->mapTo(page->window(), QPoint(c.x, cSharp->height() / 2));
            QTest::mousePress(page->windowHandle(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(page->windowHandle(), Qt::LeftButton, {}, at);
            QCOMPARE(loaded.engine.voices.size(), std::size_t(1));
            QCOMPARE(loaded.engine.voices[0].sample, QString(c.sample));
        }
    }

    void twoQuickPressesSoundTogether()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        PianoKey *g4 = page->piano()->key(white(PNote::G, 4));
        loaded.engine.voices.clear();
        pressKey(g4);
        release(g4);
        pressKey(g4);
        release(g4);
        const auto &voices = loaded.engine.voices;
        QCOMPARE(voices.size(), std::size_t(2));
        QVERIFY(voices[0].handle != voices[1].handle);
        for (const auto &v : voices) {
            QCOMPARE(v.sample, QStringLiteral("piano/G4"));
            // Neither voice is stopped: the first rings on under the second.
            QCOMPARE(v.stop, AudioFrame(-2));
        }
    }

    void middleCHasAWhiteLabelOnARedCircle()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        InteractivePiano *piano = page->piano();
        for (const PianoKey *k : piano->keys()) {
            const bool middleC = k->position == NotePosition::middleC();
            QCOMPARE(k->labelColor(), middleC || k->position.isBlack() ? QColor(Qt::white) : QColor(Qt::black));
            QCOMPARE(k->labelCircle().has_value(), middleC);
        }
        QCOMPARE(*piano->key(NotePosition::middleC())->labelCircle(), QColor(Qt::red));
        // And so it is drawn: red around C4's label, white at the same place on D4.
        for (const auto &[position, expected] :
             {std::pair{NotePosition::middleC(), QColor(Qt::red)}, std::pair{white(PNote::D, 4), QColor(Qt::white)}}) {
            PianoKey *k = piano->key(position);
            const QImage shot = k->grab().toImage();
            const QRectF box = k->labelBox();
            const double r = (std::max(box.width(), box.height()) + 4) / 2;
            const QPoint edge = (box.center() + QPointF(0, r - 2)).toPoint() * shot.devicePixelRatio();
            QCOMPARE(shot.pixelColor(edge).rgb(), expected.rgb());
        }
    }

    void theComputerKeyboardPlaysTheOctaveFromMiddleC()
    {
        LoadedEngine loaded;
        auto page = shownPage(loaded.engine);
        InteractivePiano *piano = page->piano();
        // The page hands the keyboard's focus to the piano as it shows.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(piano));
        struct Case {
            Qt::Key key;
            NotePosition position;
            const char *sample;
            const char *tip;
        };
        const Case cases[] = {
            {Qt::Key_A, white(PNote::C, 4), "piano/C4", "C4 (key A)"},
            {Qt::Key_W, sharp(PNote::C, 4), "piano/C4sharp", "C♯4 (key W)"},
            {Qt::Key_S, white(PNote::D, 4), "piano/D4", "D4 (key S)"},
            {Qt::Key_E, sharp(PNote::D, 4), "piano/D4sharp", "D♯4 (key E)"},
            {Qt::Key_D, white(PNote::E, 4), "piano/E4", "E4 (key D)"},
            {Qt::Key_F, white(PNote::F, 4), "piano/F4", "F4 (key F)"},
            {Qt::Key_T, sharp(PNote::F, 4), "piano/F4sharp", "F♯4 (key T)"},
            {Qt::Key_G, white(PNote::G, 4), "piano/G4", "G4 (key G)"},
            {Qt::Key_Y, sharp(PNote::G, 4), "piano/G4sharp", "G♯4 (key Y)"},
            {Qt::Key_H, white(PNote::A, 4), "piano/A4", "A4 (key H)"},
            {Qt::Key_U, sharp(PNote::A, 4), "piano/A4sharp", "A♯4 (key U)"},
            {Qt::Key_J, white(PNote::B, 4), "piano/B4", "B4 (key J)"},
            {Qt::Key_K, white(PNote::C, 5), "piano/C5", "C5 (key K)"},
        };
        for (const Case &c : cases) {
            PianoKey *k = piano->key(c.position);
            QVERIFY(k);
            QCOMPARE(k->toolTip(), QString::fromUtf8(c.tip));
            loaded.engine.voices.clear();
            QTest::keyPress(piano, c.key);
            QCOMPARE(loaded.engine.voices.size(), std::size_t(1));
            QCOMPARE(loaded.engine.voices[0].sample, QString(c.sample));
            QVERIFY(k->isDown());
            // A key held down repeats its press; the note sounds once.
            QKeyEvent repeat(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(piano, &repeat);
            QCOMPARE(loaded.engine.voices.size(), std::size_t(1));
            QTest::keyRelease(piano, c.key);
            QVERIFY(!k->isDown());
        }
        // Keys without a piano key, and with Ctrl (the page switches), play nothing.
        loaded.engine.voices.clear();
        QTest::keyClick(piano, Qt::Key_Q);
        QTest::keyClick(piano, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(loaded.engine.voices.size(), std::size_t(0));
        QCOMPARE(piano->key(white(PNote::C, 6))->toolTip(), QStringLiteral("C6"));

        // A key held while the focus leaves is let go.
        QTest::keyPress(piano, Qt::Key_G);
        QVERIFY(piano->key(white(PNote::G, 4))->isDown());
        piano->clearFocus();
        QVERIFY(!piano->key(white(PNote::G, 4))->isDown());
    }

    void openingThePageAgainLoadsNothingAndKeepsTheEngine()
    {
        LoadedEngine loaded;
        const int initialised = loaded.engine.initialiseCalls;
        const qsizetype loads = loaded.engine.loaded.size();
        QCOMPARE(loads, qsizetype(72));
        // A score note started before the page opens.
        const VoiceHandle scoreVoice = loaded.engine.play(getSound("piano/A3"), 0.5);
        for (int round = 0; round < 2; ++round) {
            LogCapture log;
            auto page = shownPage(loaded.engine);
            // The picture is decoded once a run: the second page has it from the start.
            if (round == 1) {
                QVERIFY(!page->pictureView()->picture().isNull());
            }
            QTRY_VERIFY(!page->pictureView()->picture().isNull());
            QTest::qWait(20); // anything the page might start on the event loop would run now
            QCOMPARE(loaded.engine.initialiseCalls, initialised);
            QCOMPARE(loaded.engine.loaded.size(), loads);
            pressKey(page->piano()->key(white(PNote::A, 4)));
            QCOMPARE(loaded.engine.voices.back().sample, QStringLiteral("piano/A4"));
            QVERIFY2(!log.contains("playSingleSound"), qPrintable(log.lines().join('\n')));
        }
        // The note of the score was never cut, and the samples loaded at start still play.
        QCOMPARE(loaded.engine.voices[std::size_t(scoreVoice - 1)].stop, AudioFrame(-2));
        loaded.engine.play(getSound("piano/C5"), 1.0);
    }

    void anEngineNotYetRunningIsStartedForTheKeys()
    {
        RecordingEngine engine;
        auto page = shownPage(engine);
        QCOMPARE(engine.initialiseCalls, 1);
        QTRY_COMPARE(engine.loaded.size(), qsizetype(72));
        pressKey(page->piano()->key(sharp(PNote::D, 5)));
        QCOMPARE(engine.voices.back().sample, QStringLiteral("piano/D5sharp"));
    }

    void aKeyThatCannotSoundIsLogged()
    {
        LoadedEngine loaded;
        loaded.engine.initialise(); // every sample loaded before is released
        LogCapture log;
        auto page = shownPage(loaded.engine);
        pressKey(page->piano()->key(white(PNote::F, 4)));
        QVERIFY(loaded.engine.voices.empty());
        QVERIFY(log.contains("playSingleSound - AudioPlayer2 - Feil under avspilling av F4"));
    }

    void middleCIsCentredAtTheFirstLayout()
    {
        struct Case {
            QList<PClef> clefs;
            int width;
            int offset;
        };
        // C2..C6: C4 is white key 14, 14 * 70 + 35 - 300 = 715. C2..C4 would need 715 too but ends at 450.
        for (const Case &c : {Case{{PClef::bass, PClef::treble}, 600, 715}, Case{{PClef::bass}, 600, 450},
                              Case{{PClef::treble}, 600, 0}, Case{{PClef::alto}, 400, 325},
                              Case{{PClef::bass, PClef::treble}, 2100, 0}}) {
            InteractivePiano piano(NoteRange::forClefs(c.clefs));
            piano.resize(c.width, 300);
            piano.show();
            QVERIFY(QTest::qWaitForWindowExposed(&piano));
            QCOMPARE(piano.scrollControl()->value(), c.offset);
            const QRect c4 = inView(piano, piano.key(NotePosition::middleC()));
            if (c.offset > 0 && c.offset < piano.scrollControl()->maximum()) {
                QCOMPARE(c4.left() + c4.width() / 2, c.width / 2); // the middle of C4 in the middle of the view
            }
            // A later resize keeps the singer's place.
            piano.scrollControl()->setValue(c.offset / 2);
            piano.resize(c.width - 10, 300);
            QCOMPARE(piano.scrollControl()->value(), c.offset / 2);
        }
        // Key width and range given before the keyboard is placed: centred for the size it is shown at.
        {
            QWidget window;
            auto *piano = new InteractivePiano(NoteRange::forClefs({PClef::treble}), &window);
            piano->setNoteRange(NoteRange::forClefs({PClef::bass, PClef::treble}));
            piano->setKeyWidth(60);
            piano->setGeometry(0, 0, 600, 300);
            window.resize(600, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(piano->scrollControl()->value(), 14 * 60 + 30 - 300);
            // A turn of an ordinary mouse wheel moves the keyboard sideways.
            const QPoint at(300, 100);
            QWheelEvent wheel(at, piano->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(piano->scrollArea()->viewport(), &wheel);
            QVERIFY(piano->scrollControl()->value() > 14 * 60 + 30 - 300);
        }
        // The rule itself, at its edges.
        const NoteRange treble = NoteRange::forClefs({PClef::treble});
        QCOMPARE(InteractivePiano::initialScrollOffset(treble, 70, 0), 0.0);
        QCOMPARE(InteractivePiano::initialScrollOffset(treble, 0, 600), 0.0);
        QCOMPARE(InteractivePiano::initialScrollOffset(treble, 70, 600), -265.0);
        QCOMPARE(InteractivePiano::initialScrollOffset(NoteRange(white(PNote::C, 5), white(PNote::C, 7)), 70, 600), 0.0);
    }

    void anotherRangeRebuildsTheKeysAndTheSameRangeKeepsThem()
    {
        InteractivePiano piano(NoteRange::forClefs({PClef::treble}));
        piano.resize(800, 300);
        piano.show();
        QVERIFY(QTest::qWaitForWindowExposed(&piano));
        QPointer<PianoKey> c4 = piano.key(NotePosition::middleC());
        piano.setNoteRange(NoteRange::forClefs({PClef::treble}));
        QCOMPARE(piano.key(NotePosition::middleC()), c4.data());

        QList<NotePosition> tapped;
        piano.onNotePositionTapped = [&](const NotePosition &p) { tapped << p; };
        piano.setNoteRange(NoteRange(white(PNote::A, 2), white(PNote::E, 3)));
        QTRY_VERIFY(!c4);
        QCOMPARE(piano.keys().size(), 8);
        QList<qsizetype> sizes;
        for (const auto &group : piano.noteGroups()) {
            sizes << group.size();
        }
        QCOMPARE(sizes, (QList<qsizetype>{3, 5}));
        QVERIFY(!piano.scrollbarShown());
        PianoKey *d3 = piano.key(sharp(PNote::D, 3));
        QVERIFY(d3 && d3->isVisible());
        pressKey(d3);
        QCOMPARE(tapped, QList<NotePosition>{sharp(PNote::D, 3)});
    }

    void aHighlightedKeyIsMixedWithTheHighlightColour()
    {
        InteractivePiano piano(NoteRange::forClefs({PClef::alto}));
        piano.setHighlightedNotePositions({white(PNote::C, 3), sharp(PNote::G, 4)});
        piano.setHighlightColor(QColor(0, 0, 255));
        const QColor c3 = piano.key(white(PNote::C, 3))->color();
        const QColor g4 = piano.key(sharp(PNote::G, 4))->color();
        QCOMPARE(QList<int>({c3.red(), c3.green(), c3.blue()}), QList<int>({128, 128, 255}));
        QCOMPARE(QList<int>({g4.red(), g4.green(), g4.blue()}), QList<int>({0, 0, 128}));
        QCOMPARE(piano.key(white(PNote::D, 3))->color(), QColor(Qt::white));
        piano.setHighlightedNotePositions({});
        QCOMPARE(piano.key(white(PNote::C, 3))->color(), QColor(Qt::white));
    }

    void thePianoIconOpensThePageWithTheSamplesOfTheStart()
    {
        IsolatedHome home;
        MyHomePage page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading && page.contentPage(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page.soundsLoaded.isFinished(), 20000);
        QVERIFY(page.soundPlayer.audioEngine.isInitialised());

        // The sixth icon, at the end of the menu line.
        const QList<MenuItem> items = page.menuLine()->items();
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.last().label, QStringLiteral("Piano"));
        QCOMPARE(items.last().icon, MaterialIcons::piano);
        const AudioSample c4 = getSound("piano/C4");
        for (int round = 0; round < 2; ++round) {
            auto *button = page.findChild<QToolButton *>(QStringLiteral("menu:Piano"));
            QVERIFY(button);
            QSignalSpy changed(&page, &MyHomePage::contentPageChanged);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(!changed.isEmpty());
            auto *piano = qobject_cast<PianoPage *>(page.contentPage());
            QVERIFY(piano);
            QCOMPARE(piano->size(), QSize(960, 614));
            QCOMPARE(&piano->soundPlayer().audioEngine, &page.soundPlayer.audioEngine);
            LogCapture log;
            pressKey(piano->piano()->key(white(PNote::C, 4)));
            release(piano->piano()->key(white(PNote::C, 4)));
            QVERIFY2(!log.contains("playSingleSound"), qPrintable(log.lines().join('\n')));
            // The same decoded sample as at start: nothing was loaded again.
            QCOMPARE(getSound("piano/C4").data.get(), c4.data.get());
            QCOMPARE(getSound("piano/C4").generation, c4.generation);
            QCOMPARE(soundCacheKeys().size(), qsizetype(72));
            QVERIFY(choose(page, "Tarvel"));
        }
        // Ctrl+6 does what the sixth icon does.
        QSignalSpy changed(&page, &MyHomePage::contentPageChanged);
        QTest::keyClick(&page, Qt::Key_6, Qt::ControlModifier);
        QVERIFY(changed.wait(5000));
        QVERIFY(qobject_cast<PianoPage *>(page.contentPage()));
    }

private:
    static bool choose(MyHomePage &page, const QString &key)
    {
        auto *button = page.findChild<QToolButton *>(QStringLiteral("menu:") + key);
        if (!button) {
            return false;
        }
        QSignalSpy changed(&page, &MyHomePage::contentPageChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000) && pageTitle(page.contentPageKey) == key;
    }
};

UI_TEST_MAIN(PianoPageTest, "piano_page_test")
#include "piano_page_test.moc"
