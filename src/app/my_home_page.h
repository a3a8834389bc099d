#pragma once
// The home page: owns the objects that live as long as the program, reads the
// stored settings before it shows anything, and shows one content page at a
// time (chosen by its AppPage) above the menu line.
#include "core/model/music_model.h"
#include "core/render/score_canvas.h"
#include "core/settings/settings.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/playback.h"
#include "ui/pages/app_page.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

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
    PreloadedCanvasElements preloadedCanvasElements;
    // Finishes when the samples have loaded (at once when there is no sound output).
    QFuture<void> soundsLoaded;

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
    // Reads a score file or web address and shows it on the note sheet, remembered as the last score
    // unless remember is false. Gives "" when it is shown; otherwise the error text, which the
    // someError alert shows, and the score shown before stays. While the stored settings are still
    // being read, the note sheet becomes the first page shown.
    QFuture<QString> openScore(const QString &location, bool remember = true);

    QWidget *contentPage() const { return _contentPage; }
    MenuLine *menuLine() const { return _menuLine; }
    ProgressIndicator *progressIndicator() const { return _progress; }

signals:
    // The content page has been replaced or rebuilt (after the load, after each switch).
    void contentPageChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _loaded();
    // Shows a score read aside (null: nothing could be read at location) on the note sheet.
    void _showNewScore(const QString &location, const std::shared_ptr<Score> &fresh, bool remember);
    void _rememberLastScore(const QString &location);
    void _showPage(AppPage page);
    void _showServerSettings();
    void _placeContent();
    QSize _contentSize() const;

    bool _loadStarted = false;
    int _switches = 0; // a later switch wins over a slower earlier one
    QStackedLayout *_stack;
    ProgressIndicator *_progress;
    QScrollArea *_scroll;
    QWidget *_body;
    QWidget *_contentBox;
    QPointer<QWidget> _contentPage;
    MenuLine *_menuLine = nullptr;
};
