#pragma once
// The home page: owns the objects that live as long as the program, reads the
// stored settings before it shows anything, and shows one content page at a
// time (chosen by its AppPage) above the menu line.
#include "core/model/music_model.h"
#include "core/render/score_canvas.h"
#include "core/files/score_fetch.h"
#include "core/settings/settings.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/playback.h"
#include "core/audio/playback/practice_memory.h"
#include "ui/pages/app_page.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <functional>
#include <vector>

class FirstStartQuestion;
class MenuLine;
class ProgressIndicator;
class QScrollArea;
class QStackedLayout;
struct MenuItem;

class MyHomePage : public QWidget {
    Q_OBJECT
public:
    explicit MyHomePage(QWidget *parent = nullptr);
    ~MyHomePage() override;

    AppPage contentPageKey = AppPage::start;
    bool isLoading = true;

    // The shared objects, made in this order; pages get them by reference.
    UserSettings userSettings;
    Score score;
    SoundPlayer soundPlayer;
    // The practice session's playback: the transport (where playing stands, speed, volume, loop,
    // count-in, metronome) lives here, so it stays while the singer visits other pages.
    Playback playback{score, soundPlayer};
    // What was set for each score practised in this run (speed, loop, transposition, voices),
    // put back when that score is opened again.
    PracticeMemory practiceMemory;
    // Where the score shown was read from (the bundled example's resource path too); "" without one.
    QString scoreLocation;
    PreloadedCanvasElements preloadedCanvasElements;
    // Finishes when the samples have loaded (at once when there is no sound output).
    QFuture<void> soundsLoaded;
    // The score being fetched for openScore: the store shows it and offers to cancel it.
    ScoreFetch scoreFetch;

    // The score the note sheet shows when nothing was shown before.
    static QString exampleScoreLocation();

    // The one way to change the page (menu, settings page, music store page). For the note sheet
    // with an empty score it first loads the score shown last; if that fails the page stays and the
    // error is logged. A page that wants to keep its state when it is chosen again is a
    // RebuildablePage; any other page is made anew.
    QFuture<void> _setContentPage(AppPage page);
    // A new content page for the current key, exactly height x width.
    QWidget *_selectContentPage(int height, int width);
    // A menu entry under the page's title that switches to it.
    MenuItem _actionButton(char16_t icon, AppPage page);
    // Reads a score file or web address and shows it on the page showOn (the note sheet, or the
    // text page that asked), remembered as the last score unless remember is false. Every way in
    // (command line, drop, music store, text page) comes here. Gives "" when it is shown;
    // otherwise the error text, which the someError alert shows, and the score shown before
    // stays; with no score shown before, the bundled example takes its place. While the stored
    // settings are still being read, the note sheet becomes the first page shown. When the
    // MusicXML text has unsaved edits, a score read well is only shown after the user agreed to
    // discard them; otherwise nothing changes and it gives a line for the log. A score that comes
    // after the singer went on to another page becomes the score shown without taking them there;
    // a later call (or scoreFetch.cancel()) drops an earlier one still under way, which then gives
    // a line for the log and shows nothing.
    QFuture<QString> openScore(const QString &location, bool remember = true, AppPage showOn = AppPage::noteSheet);
    // With no score in place, reads the bundled example into the shared score (not remembered as
    // the last score); finishes at once when a score is there. Never fails (a failure is logged).
    QFuture<void> readExampleIfEmpty();

    // Whether the MusicXML text has edits that are not saved: on the text page shown, or kept from
    // it while another page is shown (the text page shows them again when it comes back).
    bool hasUnsavedTextEdits() const;

    QWidget *contentPage() const { return _contentPage; }
    MenuLine *menuLine() const { return _menuLine; }
    ProgressIndicator *progressIndicator() const { return _progress; }
    // The first start's question over the start page; null once answered, and on later starts.
    FirstStartQuestion *firstStartQuestion() const;

signals:
    // The content page has been replaced or rebuilt (after the load, after each switch).
    void contentPageChanged();

protected:
    void showEvent(QShowEvent *event) override;
    // With unsaved edits of the MusicXML text the window asks before it closes.
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _loaded();
    // Runs tell now, or once the settings are in place (their language, the score shown last).
    void _afterLoading(std::function<void()> tell);
    // Makes a score read aside the one shown (null: nothing could be read at location) and shows
    // the page showOn; with stayOnPage the page shown stays (the note sheet made anew with it).
    void _showNewScore(const QString &location, const std::shared_ptr<Score> &fresh, bool remember, AppPage showOn,
                       bool stayOnPage = false);
    // Whether the singer has gone on from the page askedOn to another one since.
    bool _movedOnFrom(AppPage askedOn) const;
    void _rememberLastScore(const QString &location);
    // The shared score was replaced by the one read from location: the session starts it afresh,
    // with what was set for it before when it was practised earlier in this run.
    void _scoreAdopted(const QString &location);
    // Swaps fresh into the shared score (nothing may show the score) and starts the session on it.
    void _adopt(const QString &location, Score &fresh);
    void _showPage(AppPage page);
    // Keeps the unsaved edits of the text page that is about to go.
    void _keepTextEdits();
    // Gives true at once without unsaved edits of the MusicXML text; else asks whether they may go,
    // and on yes they are gone.
    QFuture<bool> _mayDropTextEdits();
    void _showServerSettings();
    // Shows the note sheet made anew for the score now in place (or makes it the first page shown).
    void _showNoteSheetAnew();
    void _placeContent();
    QSize _contentSize() const;
    // The pages the first start's question stands over until it is answered.
    static bool _asksFirstStartOver(AppPage key);

    bool _loadStarted = false;
    std::vector<std::function<void()>> _toldAfterLoading;
    int _switches = 0; // a later switch wins over a slower earlier one
    QStackedLayout *_stack;
    ProgressIndicator *_progress;
    QScrollArea *_scroll;
    QWidget *_body;
    QWidget *_contentBox;
    QPointer<QWidget> _contentPage;
    MenuLine *_menuLine = nullptr;
    QPointer<FirstStartQuestion> _firstStart;
    bool _askFirstStart = false;
    QFuture<void> _exampleReading;
    // The text page's unsaved edits while another page is shown: the file they are edits of (the
    // text page comes back with it) and the text as it was left.
    struct TextEdits {
        QString location;
        QString text;
    };
    std::optional<TextEdits> _textEdits;
    bool _askingToClose = false;
    // The menu's icons say what they open, in the language shown.
    void _nameMenuIcons();
    // The menu marks the icon of the page shown.
    void _markPageShown();
};
