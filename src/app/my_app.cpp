/*
 * Sets up and runs the graphical program. MyApp names the application, registers the bundled
 * fonts, applies a fixed light Fusion palette and creates the home window. startFromCommandLine
 * parses the window's arguments: with no score it arranges for the bundled example, and with one
 * it opens the score, then presses play after both the open and the sample loading finish. runApp
 * ties these together and enters the event loop. It returns 2 for a bad command line; with
 * --quit-at-end the event loop exits with 0 after playback or 1 when the score fails.
 */
#include "app/my_app.h"

#include "core/base/logging.h"
#include "core/render/material_icons.h"
#include "app/my_home_page.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/view/score_view.h"
#include "core/files/score_loading.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// A light theme around the standard blue, whatever the desktop's own theme is.
void useLightTheme(QApplication &app)
{
    // Fusion is used when the style factory has it; otherwise the platform style stays and only
    // the palette changes.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion);
    }
    QPalette palette;
    const QColor blue(0x21, 0x96, 0xf3);
    palette.setColor(QPalette::Window, QColor(0xfa, 0xfa, 0xfa));
    palette.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    palette.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Button, QColor(0xf5, 0xf5, 0xf5));
    palette.setColor(QPalette::ButtonText, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x75, 0x75, 0x75));
    palette.setColor(QPalette::Highlight, blue);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x19, 0x76, 0xd2));
    // The two-argument setColor calls above apply to every color group; only these three text
    // roles get a separate grey for disabled widgets.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9e, 0x9e, 0x9e));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9e, 0x9e, 0x9e));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9e, 0x9e, 0x9e));
    app.setPalette(palette);
}

// After the last measure has been handed over, its notes still sound this long.
constexpr int lastNotesMs = 300;

// Presses play on the note sheet; with quitAtEnd the program ends after the last measure.
void pressPlay(MyHomePage &home, bool quitAtEnd)
{
    auto *page = qobject_cast<NoteSheetPage *>(home.contentPage());
    // Without a note sheet that has a score view there is nothing to play. With quitAtEnd the
    // program exits with 1 instead of waiting forever.
    if (!page || !page->scoreView()) {
        logLine(QStringLiteral("autoplay: the note sheet shows no score"));
        if (quitAtEnd) {
            QCoreApplication::exit(1);
        }
        return;
    }
    if (quitAtEnd) {
        // The exit waits lastNotesMs (300 ms) after playbackEnded so the final notes still sound.
        // The connection is made before play is pressed.
        QObject::connect(page->scoreView(), &ScoreView::playbackEnded, QCoreApplication::instance(), [] {
            QTimer::singleShot(lastNotesMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        });
    }
    // Play is toggled only when stopped, because playOrPause on a playing sheet would pause it.
    if (!page->isPlaying()) {
        page->playOrPause();
    }
}

} // namespace

MyApp::MyApp(QApplication &app)
{
    // These names place the preferences store: <config>/choir-trainer/choir-trainer.ini.
    QCoreApplication::setOrganizationName(QStringLiteral("choir-trainer"));
    QCoreApplication::setApplicationName(QStringLiteral("choir-trainer"));
    // A font failure is only logged; the window still starts.
    if (!registerBundledFonts()) {
        logLine(QStringLiteral("MyApp: the bundled fonts could not all be registered"));
    }
    useLightTheme(app);
    _home = std::make_unique<MyHomePage>();
    // The home page is created at 1000×700 but stays hidden until runApp shows it.
    _home->resize(1000, 700);
}

MyApp::~MyApp() = default;

bool startFromCommandLine(MyHomePage &home, const QStringList &args, QString *error)
{
    QString location;
    bool autoplay = false;
    bool quitAtEnd = false;
    // fail writes the reason only when error is non-null and always returns false, so each check
    // can simply return fail(...).
    const auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // For example, "--autoplay song.mxl" sets autoplay and location; "a.xml b.xml" fails on b.xml;
    // "--autoplay" alone fails below for lack of a location.
    for (const QString &arg : args) {
        if (arg == QLatin1String("--autoplay")) {
            autoplay = true;
        } else if (arg == QLatin1String("--quit-at-end")) {
            quitAtEnd = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        } else if (location.isEmpty()) {
            location = arg;
        } else {
            return fail(QStringLiteral("one score at a time, not also %1").arg(arg));
        }
    }
    if ((autoplay || quitAtEnd) && location.isEmpty()) {
        return fail(QStringLiteral("--autoplay and --quit-at-end need a score file or web address"));
    }
    if (quitAtEnd && !autoplay) {
        return fail(QStringLiteral("--quit-at-end goes with --autoplay"));
    }
    // guard becomes null if home is destroyed before the asynchronous callbacks run, so each
    // callback checks it before use.
    QPointer<MyHomePage> guard(&home);
    if (location.isEmpty()) {
        // On a first start the note sheet has no last score: the bundled example waits there,
        // so a new singer hears music at once.
        QObject::connect(
            &home, &MyHomePage::contentPageChanged, &home,
            [guard] {
                // This runs once, on the first page change. The example is read only when the
                // settings exist and name no last score, no score is loaded, and the page shown is
                // not the note sheet.
                if (!guard || !guard->userSettings.musicStoreSettings
                    || !guard->userSettings.musicStoreSettings->lastFileLocation.isEmpty()
                    || !guard->score.parts.empty() || guard->contentPageKey == AppPage::noteSheet) {
                    return;
                }
                guard->readExampleIfEmpty();
            },
            Qt::SingleShotConnection);
        return true;
    }
    // openScore's future carries an empty string on success or the failure text; the continuation
    // runs in home's context.
    home.openScore(location).then(&home, [guard, autoplay, quitAtEnd, location](const QString &failure) {
        if (!failure.isEmpty()) {
            // Without quitAtEnd the failure is left to openScore's own alert and the window stays
            // open.
            if (quitAtEnd) {
                // Nobody is there to read the alert.
                std::fprintf(stderr, "choir-trainer: %s: %s\n", qPrintable(location), qPrintable(failure));
                // A local file is read before the event loop runs: leave it once it does.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); },
                                          Qt::QueuedConnection);
            }
            return;
        }
        // When home has already gone, autoplay does nothing.
        if (autoplay && guard) {
            // Play waits for the samples, or the first measures would be silent.
            guard->soundsLoaded.then(guard, [guard, quitAtEnd] {
                if (guard) {
                    pressPlay(*guard, quitAtEnd);
                }
            });
        }
    });
    return true;
}

int runApp(QApplication &app, const QStringList &args)
{
    // The clock starts before MyApp is built, so the measured time includes the toolkit setup.
    QElapsedTimer clock;
    clock.start();
    MyApp myApp(app);
    MyHomePage *home = myApp.home();
    QString error;
    // A bad command line returns 2 before the window shows or the event loop runs.
    if (!startFromCommandLine(*home, args, &error)) {
        std::fprintf(stderr, "choir-trainer: %s\n", qPrintable(error));
        return 2;
    }
    // For measuring the start: end as soon as the note sheet has painted its score.
    if (qEnvironmentVariable("CHOIR_TRAINER_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1")) {
        // watched holds the page that is already connected and is shared by every call of the
        // lambda. A page change that keeps the same page therefore adds no second connection.
        auto watched = std::make_shared<QPointer<NoteSheetPage>>();
        QObject::connect(home, &MyHomePage::contentPageChanged, home, [home, &clock, watched] {
            auto *page = qobject_cast<NoteSheetPage *>(home->contentPage());
            if (page && page->scoreView() && *watched != page) {
                *watched = page;
                // clock is captured by reference; it lives in runApp's frame, which lasts until
                // app.exec() returns and so outlives every call of this slot.
                QObject::connect(page, &NoteSheetPage::scorePainted, home, [&clock] {
                    std::fprintf(stderr, "choir-trainer: note sheet painted after %lld ms\n",
                                 static_cast<long long>(clock.elapsed()));
                    // exit(0) makes app.exec() below return, so the process ends right after
                    // reporting the first paint.
                    QCoreApplication::exit(0);
                });
            }
        });
    }
    home->show();
    return app.exec();
}
