#include "app/my_home_page.h"

#include "app/first_start.h"

#include "ui/pages/image_page.h"
#include "ui/pages/musicstore_page.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/pages/piano_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/xmleditor_page.h"
#include "core/files/failure_words.h"
#include "core/files/file_handling.h"
#include "core/files/web_address.h"
#include "ui/kit/dialogs.h"
#include "core/base/logging.h"
#include "core/settings/preferences_file.h"
#include "core/render/material_icons.h"
#include "ui/kit/qt_texts.h"
#include "ui/kit/text_page.h"
#include "core/files/score_loading.h"
#include "core/base/read_problem.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QPromise>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <stdexcept>

namespace {

// The content area's margins and the menu line below it.
const int sideMargin = 20;
const int topBottomMargin = 8;
const int menuLineHeight = 70;

const QString startPicture = QStringLiteral("pict/Tarvel.jpeg");
const QString startTitle = QStringLiteral("Tarvel");

const QString readErrorPrefix = QStringLiteral("Feil ved innlesing av XML-fil: ");

// The score file or address of a drop; "" when it carries none.
QString droppedScore(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) {
        return {};
    }
    const QUrl url = mime->urls().constFirst();
    const QString location = url.isLocalFile() ? url.toLocalFile() : url.toString();
    const QString lower = location.toLower();
    if (lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".musicxml"))
        || lower.endsWith(QLatin1String(".mxl"))) {
        return location;
    }
    return {};
}

} // namespace

MyHomePage::MyHomePage(QWidget *parent)
    : QWidget(parent), _stack(new QStackedLayout(this)), _progress(new ProgressIndicator),
      _scroll(new QScrollArea), _body(new QWidget), _contentBox(new QWidget(_body))
{
    setWindowTitle(Dictionary().appTitle());
    setAcceptDrops(true);

    // The samples load in the background, one per turn of the event loop.
    QElapsedTimer started;
    started.start();
    soundsLoaded = soundPlayer.initSoundPlayer().then(this, [started] {
        logLine(QStringLiteral("initSoundPlayer: %1 samples ready after %2 ms")
                    .arg(soundCacheKeys().size())
                    .arg(started.elapsed()));
    });

    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addWidget(_progress, 0, Qt::AlignCenter);
    _stack->addWidget(waiting);

    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _scroll->setWidget(_body);
    _stack->addWidget(_scroll);
    _stack->setCurrentIndex(0);

    // The settings cannot be written: the singer is told why, once for each cause, in the language shown.
    connect(&userSettings, &UserSettings::changesNotKept, this, [this](const PreferencesWriteProblem &problem) {
        _afterLoading([this, problem] {
            popUpError(this, changesNotKeptSentence(shownDictionary(), problem), problem.detail);
        });
    });

    // Ctrl+1 .. Ctrl+6 do what the menu icons do, left to right.
    for (int i = 0; i < 6; ++i) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        connect(shortcut, &QShortcut::activated, this, [this, i] {
            if (_menuLine && i < _menuLine->items().size()) {
                _menuLine->items()[i].action();
            }
        });
    }
}

MyHomePage::~MyHomePage()
{
    // The pages hold references to the shared objects, which are members and would go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void MyHomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_loadStarted) {
        return;
    }
    _loadStarted = true;
    // loadUserSettings always finishes with settings in place, also when the store was unreadable.
    userSettings.loadUserSettings().then(this, [this] { _loaded(); });
}

void MyHomePage::_loaded()
{
    isLoading = false;
    _menuLine = new MenuLine({_actionButton(MaterialIcons::home, AppPage::start),
                              _actionButton(MaterialIcons::settings, AppPage::settings),
                              _actionButton(MaterialIcons::folder_open, AppPage::musicStore),
                              _actionButton(MaterialIcons::music_note, AppPage::noteSheet),
                              _actionButton(MaterialIcons::queue_music, AppPage::xmlEditor),
                              _actionButton(MaterialIcons::piano, AppPage::piano)},
                             _body);
    _stack->setCurrentWidget(_scroll);
    // Nothing stored yet: a first start. The singer's part decides what the first score sounds like.
    _askFirstStart = !userSettings.userSettingsJson;
    _showPage(contentPageKey);
    QTimer::singleShot(0, this, &SettingsPage::preloadPictures);
    // A preferences file that could not be read whole was kept aside at the load: said once, here.
    const QString kept = takeKeptPreferencesNotice();
    if (!kept.isEmpty()) {
        popUpAlert(this, shownDictionary().someError(), shownDictionary().preferencesKeptAside() + kept);
    }
    // Stored values that could not be read were set back at the load: said once, here, naming the parts.
    const SettingsResets resets = userSettings.takeReadResets();
    if (!resets.parts.isEmpty()) {
        popUpError(this, settingsResetSentence(shownDictionary(), resets.parts), resets.details.join(QLatin1Char('\n')));
    }
    for (const auto &tell : std::exchange(_toldAfterLoading, {})) {
        tell();
    }
}

void MyHomePage::_afterLoading(std::function<void()> tell)
{
    if (isLoading) {
        _toldAfterLoading.push_back(std::move(tell));
    } else {
        tell();
    }
}

MenuItem MyHomePage::_actionButton(char16_t icon, AppPage page)
{
    return MenuItem{icon, pageTitle(page), [this, page] { _setContentPage(page); }};
}

QFuture<void> MyHomePage::_setContentPage(AppPage key)
{
    const int serial = ++_switches;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto show = [this, key, serial, promise] {
        if (serial == _switches) {
            _showPage(key);
        }
        promise->finish();
    };
    if (key == AppPage::noteSheet && score.parts.empty()) {
        // The note sheet is never empty: the score shown last, or else the bundled example.
        const QString last =
            userSettings.musicStoreSettings ? userSettings.musicStoreSettings->lastFileLocation : QString();
        if (last.isEmpty()) {
            readExampleIfEmpty().then(this, show);
            return promise->future();
        }
        readScoreFrom(last)
            .then(this,
                  [this, last, show](const std::shared_ptr<Score> &fresh) {
                      if (!fresh) {
                          throw std::runtime_error(
                              (readErrorPrefix + QStringLiteral("kunne ikke lese MusicXML fra ") + last).toStdString());
                      }
                      if (score.parts.empty()) {
                          _adopt(last, *fresh);
                      }
                      show();
                  })
            .onFailed(this, [this, show](const std::exception &e) {
                // The singer is told why the last score did not open, and practises the example meanwhile.
                const Dictionary dictionary = userSettings.settings ? userSettings.settings->dictionary : Dictionary();
                const QString message = QString::fromUtf8(e.what());
                logLine(QStringLiteral("_setContentPage: %1").arg(message));
                // A problem of the score itself is told in the singer's language; the loader's chain
                // behind "Details" and in the log.
                popUpError(this,
                           dynamic_cast<const ReadProblemError *>(&e) ? dictionary.readProblem(e)
                                                                      : scoreFailureSentence(message),
                           message);
                readExampleIfEmpty().then(this, show);
            });
        return promise->future();
    }
    // Switched on the next turn of the event loop: the caller may be a widget of the page being replaced.
    QTimer::singleShot(0, this, show);
    return promise->future();
}

QFuture<void> MyHomePage::readExampleIfEmpty()
{
    if (!score.parts.empty()) {
        return QtFuture::makeReadyFuture();
    }
    if (_exampleReading.isRunning()) {
        return _exampleReading; // read once, however many ask meanwhile
    }
    const QString example = exampleScoreLocation();
    _exampleReading = readScoreFrom(example)
        .then(this,
              [this, example](const std::shared_ptr<Score> &fresh) {
                  // A score opened meanwhile wins: the note sheet may already show it.
                  if (fresh && score.parts.empty()) {
                      _adopt(example, *fresh);
                  }
              })
        .onFailed(this, [](const std::exception &e) {
            logLine(QStringLiteral("the example score: ") + QString::fromUtf8(e.what()));
        });
    return _exampleReading;
}

void MyHomePage::_adopt(const QString &location, Score &fresh)
{
    score.adopt(std::move(fresh));
    _scoreAdopted(location);
}

void MyHomePage::_scoreAdopted(const QString &location)
{
    playback.scoreReplaced();
    scoreLocation = location;
    practiceMemory.restore(location, playback);
}

void MyHomePage::_showPage(AppPage key)
{
    if (isLoading) {
        contentPageKey = key;
        return;
    }
    const bool sameKey = key == contentPageKey && _contentPage;
    contentPageKey = key;
    if (userSettings.settings) {
        // Every page, dialog and core result speaks the language the settings name, and so
        // do Qt's own file dialogs and buttons.
        shownDictionary() = userSettings.settings->dictionary;
        followLanguageInQtTexts(shownDictionary().languageIndex);
    }
    setWindowTitle(shownDictionary().appTitle());
    _nameMenuIcons();
    _markPageShown();
    if (_firstStart) {
        _firstStart->hide();
        _firstStart->deleteLater();
        _firstStart = nullptr;
    }
    if (_askFirstStart && _asksFirstStartOver(key)) {
        // Made each time the start page or the note sheet shows, in the language chosen meanwhile
        // (a first start given a score opens on the sheet).
        _firstStart = new FirstStartQuestion(
            [this](int preset) {
                _askFirstStart = false;
                if (userSettings.settings && preset >= 0 && preset < userSettings.settings->presets.size()) {
                    userSettings.settings->currentPreset = preset;
                }
                // Stored also when closed unanswered, so the question is not asked again.
                userSettings.saveSettings();
                if (contentPageKey == AppPage::noteSheet) {
                    // The sheet shown is made anew, sounding the part just chosen.
                    QTimer::singleShot(0, this, [this] {
                        if (contentPageKey == AppPage::noteSheet) {
                            _showNoteSheetAnew();
                        }
                    });
                }
            },
            _body);
    }
    if (auto *page = dynamic_cast<RebuildablePage *>(_contentPage.data()); sameKey && page) {
        page->rebuild();
    } else {
        if (_contentPage) {
            _keepTextEdits();
            _contentPage->hide();
            _contentPage->deleteLater();
        }
        const QSize size = _contentSize();
        _contentPage = _selectContentPage(size.height(), size.width());
        _contentPage->setParent(_contentBox);
        _contentPage->move(0, 0);
        _contentPage->show();
    }
    _placeContent();
    emit contentPageChanged();
}

QWidget *MyHomePage::_selectContentPage(int height, int width)
{
    const Dictionary dictionary = userSettings.settings ? userSettings.settings->dictionary : Dictionary();
    QWidget *page = nullptr;
    switch (contentPageKey) {
    case AppPage::start:
        page = new ImagePage(startPicture, startTitle, dictionary.appTitle(), dictionary.about());
        break;
    case AppPage::noteSheet: {
        auto *sheet = new NoteSheetPage(height, width, userSettings, score, playback, preloadedCanvasElements);
        sheet->scoreLocation = scoreLocation;
        page = sheet;
        break;
    }
    case AppPage::musicStore:
        // Every score opened is the one score of the program, and is remembered for the next start.
        page = new MusicStorePage(width, height, userSettings,
                                  [this](const QString &location, bool) { return openScore(location); });
        static_cast<MusicStorePage *>(page)->openServerSettings = [this] { _showServerSettings(); };
        static_cast<MusicStorePage *>(page)->followScoreFetch(&scoreFetch);
        break;
    case AppPage::settings:
        page = new SettingsPage(width, height, userSettings, [this](AppPage next) { _setContentPage(next); });
        break;
    case AppPage::xmlEditor: {
        // The text of the score shown; before any, the last one or the example. Edits left unsaved
        // on the page come back with the file they were made in.
        const QString last =
            userSettings.musicStoreSettings ? userSettings.musicStoreSettings->lastFileLocation : QString();
        const std::optional<TextEdits> edits = std::exchange(_textEdits, std::nullopt);
        auto *text = new XmlEditorPage(width, height, userSettings,
                                       edits                    ? edits->location
                                       : !scoreLocation.isEmpty() ? scoreLocation
                                       : last.isEmpty()           ? exampleScoreLocation()
                                                                  : QString());
        if (edits) {
            text->restoreEdits(edits->text);
        }
        text->openScore = [this](const QString &location) {
            return openScore(location, true, AppPage::xmlEditor);
        };
        page = text;
        break;
    }
    case AppPage::piano:
        page = new PianoPage(soundPlayer.audioEngine); // the running engine and the samples loaded at start
        break;
    }
    page->setFixedSize(width, height);
    return page;
}

void MyHomePage::_keepTextEdits()
{
    auto *text = qobject_cast<XmlEditorPage *>(_contentPage.data());
    if (text && text->hasUnsavedEdits()) {
        _textEdits = TextEdits{text->location, text->xmlField.text()};
    }
}

bool MyHomePage::hasUnsavedTextEdits() const
{
    auto *text = qobject_cast<XmlEditorPage *>(_contentPage.data());
    return _textEdits || (text && text->hasUnsavedEdits());
}

QFuture<bool> MyHomePage::_mayDropTextEdits()
{
    if (!hasUnsavedTextEdits()) {
        return QtFuture::makeReadyFuture(true);
    }
    return askToDiscardTextEdits(this).then(this, [this](bool discard) {
        if (discard) {
            _textEdits.reset();
            if (auto *text = qobject_cast<XmlEditorPage *>(_contentPage.data())) {
                text->discardEdits();
            }
        }
        return discard;
    });
}

void MyHomePage::closeEvent(QCloseEvent *event)
{
    if (!hasUnsavedTextEdits()) {
        QWidget::closeEvent(event);
        return;
    }
    // The window stays until the user has answered; a second close meanwhile asks nothing more.
    event->ignore();
    if (_askingToClose) {
        return;
    }
    _askingToClose = true;
    _mayDropTextEdits().then(this, [this](bool dropped) {
        _askingToClose = false;
        if (dropped) {
            close();
        }
    });
}

QSize MyHomePage::_contentSize() const
{
    return {std::max(0, width() - 2 * sideMargin), std::max(0, height() - 2 * topBottomMargin - menuLineHeight)};
}

void MyHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeContent();
}

void MyHomePage::_placeContent()
{
    const QSize content = _contentSize();
    // The column is as high as the window unless the window is too low for the menu line; then it scrolls.
    const int bodyHeight = content.height() + 2 * topBottomMargin + menuLineHeight;
    _body->setFixedSize(width(), bodyHeight);
    _contentBox->setGeometry(sideMargin, topBottomMargin, content.width(), content.height());
    if (_contentPage) {
        _contentPage->setFixedSize(content);
    }
    if (_menuLine) {
        _menuLine->setGeometry(0, bodyHeight - menuLineHeight, width(), menuLineHeight);
        _menuLine->show();
    }
    if (_firstStart) {
        // Over the top of the start page, clear of the menu line.
        const int w = std::min(content.width(), 640);
        _firstStart->setFixedWidth(w);
        _firstStart->adjustSize();
        _firstStart->move(sideMargin + (content.width() - w) / 2, topBottomMargin + 12);
        _firstStart->setVisible(_asksFirstStartOver(contentPageKey) && !isLoading);
        _firstStart->raise();
    }
}

FirstStartQuestion *MyHomePage::firstStartQuestion() const { return _firstStart.data(); }

bool MyHomePage::_asksFirstStartOver(AppPage key) { return key == AppPage::start || key == AppPage::noteSheet; }

void MyHomePage::_nameMenuIcons()
{
    if (!_menuLine) {
        return;
    }
    static constexpr TextKey names[] = {TextKey::menuStart,     TextKey::menuSettings, TextKey::menuMusicStore,
                                        TextKey::menuNoteSheet, TextKey::menuXmlText,  TextKey::menuPiano};
    const auto elements = _menuLine->elements();
    for (int i = 0; i < elements.size() && i < int(std::size(names)); ++i) {
        QToolButton *button = elements[i]->button();
        const QString name = shownText(names[i]);
        button->setToolTip(shownText(TextKey::withKey).arg(name, shownText(TextKey::keyCtrlPlus).arg(i + 1)));
        button->setAccessibleDescription(name);
    }
}

void MyHomePage::_markPageShown()
{
    if (!_menuLine) {
        return;
    }
    // The menu's order, left to right; the mark follows the page shown however it came.
    static constexpr AppPage order[] = {AppPage::start,     AppPage::settings,  AppPage::musicStore,
                                        AppPage::noteSheet, AppPage::xmlEditor, AppPage::piano};
    const auto at = std::find(std::begin(order), std::end(order), contentPageKey);
    _menuLine->setCurrent(at == std::end(order) ? -1 : int(at - std::begin(order)));
}

QString MyHomePage::exampleScoreLocation() { return QStringLiteral(":/assets/scores/joyful-joyful.musicxml"); }

QFuture<QString> MyHomePage::openScore(const QString &given, bool remember, AppPage showOn)
{
    const QString location = normalisedScoreLocation(given);
    // The page the singer asked on: a score that comes after they went elsewhere is theirs,
    // but does not take them away from where they are now.
    const AppPage askedOn = contentPageKey;
    ScoreFetch::Started started = scoreFetch.start(location);
    const int fetch = started.number;
    const auto dropped = [location] {
        const QString line =
            QStringLiteral("openScore: %1 dropped: cancelled, or another score was asked for since").arg(location);
        logLine(line);
        return line;
    };
    return started.reading
        .then(this,
              [this, location, remember, showOn, askedOn, fetch, dropped](const std::shared_ptr<Score> &fresh)
                  -> QFuture<QString> {
                  if (!scoreFetch.isCurrent(fetch)) {
                      return QtFuture::makeReadyFuture(dropped());
                  }
                  scoreFetch.finish(fetch);
                  if (!fresh || !hasUnsavedTextEdits()) {
                      _showNewScore(location, fresh, remember, showOn, _movedOnFrom(askedOn));
                      return QtFuture::makeReadyFuture(QString());
                  }
                  // The score read well; showing it would take the text page's edits with it.
                  return _mayDropTextEdits().then(
                      this, [this, location, fresh, remember, showOn, askedOn, fetch, dropped](bool drop) {
                          if (!drop) {
                              const QString kept = QStringLiteral("openScore: %1 not shown, the MusicXML text's "
                                                                  "unsaved edits were kept")
                                                       .arg(location);
                              logLine(kept);
                              return kept;
                          }
                          if (!scoreFetch.isCurrent(fetch)) {
                              return dropped(); // asked for another meanwhile
                          }
                          _showNewScore(location, fresh, remember, showOn, _movedOnFrom(askedOn));
                          return QString();
                      });
              })
        .unwrap()
        .onFailed(this, [this, location, fetch, dropped](const std::exception &e) {
            if (!scoreFetch.isCurrent(fetch)) {
                // No news for the singer: they cancelled it, or asked for another score since.
                return dropped();
            }
            scoreFetch.finish(fetch);
            const auto *thrown = dynamic_cast<const ReadProblemError *>(&e);
            const std::optional<ReadProblemError> problem =
                thrown ? std::optional<ReadProblemError>(*thrown) : std::nullopt;
            const QString detail = QString::fromUtf8(e.what());
            // A problem of the score is told in the singer's language (known once the settings are).
            const auto worded = [this, problem, detail] {
                if (problem) {
                    return (userSettings.settings ? userSettings.settings->dictionary : Dictionary())
                        .readProblem(*problem);
                }
                return detail.startsWith(readErrorPrefix) ? detail : readErrorPrefix + detail;
            };
            const QString message = worded();
            logLine(QStringLiteral("openScore: %1 : %2").arg(location, message));
            const bool atStart = isLoading;
            // Told once the settings are in place, in their language.
            _afterLoading([this, location, problem, detail, worded, atStart] {
                if (score.parts.empty() && (atStart || !_contentPage || contentPageKey == AppPage::noteSheet)) {
                    // Asked for at the start (or with the sheet empty): the sheet shows the score shown
                    // last, or else the example, rather than nothing, with the error over it.
                    const QString last =
                        userSettings.musicStoreSettings ? userSettings.musicStoreSettings->lastFileLocation : QString();
                    if (!last.isEmpty() && normalisedScoreLocation(last) != location) {
                        _setContentPage(AppPage::noteSheet);
                    } else {
                        readExampleIfEmpty().then(this, [this] { _showNoteSheetAnew(); });
                    }
                } else if (!_contentPage) {
                    _showPage(contentPageKey);
                }
                // One sentence for the singer; the loader's chain behind "Details" and in the log.
                popUpError(this, problem ? worded() : scoreFailureSentence(detail), detail);
            });
            return message;
        });
}

void MyHomePage::_showNoteSheetAnew()
{
    if (isLoading) {
        contentPageKey = AppPage::noteSheet;
        return;
    }
    if (_contentPage && contentPageKey == AppPage::noteSheet) {
        // A sheet made before the score was there has no view to rebuild: it is made anew.
        QWidget *old = _contentPage;
        old->hide();
        old->deleteLater();
        _contentPage = nullptr;
    }
    ++_switches;
    _showPage(AppPage::noteSheet);
}

void MyHomePage::_showNewScore(const QString &location, const std::shared_ptr<Score> &fresh, bool remember,
                               AppPage showOn, bool stayOnPage)
{
    if (!fresh) {
        throw std::runtime_error((readErrorPrefix + QStringLiteral("kunne ikke lese MusicXML fra ") + location).toStdString());
    }
    // What was set for the score shown so far comes back when it is opened again.
    practiceMemory.keep(scoreLocation, playback);
    // The new score was read aside and read well. The note sheet's view and its
    // playback point into the score shown: they go before it is swapped. Any other page the
    // singer went on to stays as it is (what is typed or read on it too; the text page shows
    // the new score's text the next time it is opened).
    const bool remake = _contentPage && !isLoading && (!stayOnPage || contentPageKey == AppPage::noteSheet);
    if (remake) {
        QWidget *old = _contentPage;
        old->hide();
        delete old;
    }
    score.adopt(std::move(*fresh));
    _scoreAdopted(location);
    if (isLoading) {
        // Opened while the stored settings are still being read (the command line): the first page
        // shown is the note sheet, and the location is kept once the settings are there.
        contentPageKey = AppPage::noteSheet;
        if (remember) {
            connect(
                this, &MyHomePage::contentPageChanged, this, [this, location] { _rememberLastScore(location); },
                Qt::SingleShotConnection);
        }
        return;
    }
    if (remember) {
        _rememberLastScore(location);
    }
    if (stayOnPage) {
        // The singer went on to another page while the score came: it is the score now (on the
        // note sheet at once when that is the page shown), and the singer stays where they are.
        logLine(QStringLiteral("openScore: %1 came while another page was shown; the page stays").arg(location));
        if (remake) {
            _showPage(contentPageKey);
        }
        return;
    }
    ++_switches; // a switch still waiting from before must not take the note sheet away
    _showPage(showOn);
}

bool MyHomePage::_movedOnFrom(AppPage askedOn) const
{
    return !isLoading && _contentPage && contentPageKey != askedOn;
}

void MyHomePage::_rememberLastScore(const QString &location)
{
    if (userSettings.musicStoreSettings) {
        userSettings.musicStoreSettings->lastFileLocation = location;
        userSettings.saveSettings();
    }
}

void MyHomePage::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedScore(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MyHomePage::dropEvent(QDropEvent *event)
{
    const QString location = droppedScore(event->mimeData());
    if (location.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    openScore(location);
}

void MyHomePage::_showServerSettings()
{
    _setContentPage(AppPage::settings).then(this, [this] {
        if (auto *settings = qobject_cast<SettingsPage *>(_contentPage.data())) {
            settings->focusServerField();
        }
    });
}
