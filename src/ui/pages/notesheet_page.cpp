/*
 * Shows a score as a note sheet: a title, the score in a scroll area, a row of controls, a play
 * row, and floating panels for a number keypad, saved measure numbers, speed and volume sliders, a
 * sing-along summary and a short message. The page keeps its state in plain fields (typed number,
 * saved numbers, which panel is open, loop ends, transpose, count-in, metronome). Each action
 * changes those fields and then calls rebuild, which pushes them all to the widgets and the
 * playback and places the panels again. Keys work at window level, and the buttons take no focus
 * so that Space and the arrows reach the shortcuts. Singing along keeps a SingAlongRun that
 * follows the playback, and practice tracks are written on a thread of their own.
 */
#include "ui/pages/notesheet_page.h"
#include "ui/pages/singalong_summary.h"

#include "ui/kit/fields.h"
#include "core/base/logging.h"
#include "core/render/material_icons.h"
#include "core/model/music_model.h"
#include "ui/view/score_view.h"
#include "core/settings/settings.h"
#include "core/audio/playback/playback.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/export/practice_tracks.h"
#include "core/audio/singing/singalong_run.h"
#include "core/audio/playback/transpose.h"
#include "ui/kit/text_page.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHideEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QShortcut>
#include <QThread>
#include <QSpinBox>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Icons of the play row and the control row that the shared icon table has no name for.
constexpr char16_t iconGoBackToNumber = 0xe8ba; // a circular arrow around a dot
constexpr char16_t iconArrowLeft = 0xe5de;
constexpr char16_t iconArrowRight = 0xe5df;
constexpr char16_t iconFastForward = 0xe01f;
constexpr char16_t iconRepeat = 0xe040;       // the order of play as written
constexpr char16_t iconStraight = 0xe8e4;     // a flat arrow: straight through

// How long a message stays under the title.
constexpr int messageMs = 8000;

const QString asWrittenText = QStringLiteral("as written");
const QString straightThroughText = QStringLiteral("straight through");

const QString noScoreTitle = QStringLiteral("ingen XML lest inn, eller ingen korstemmer identifisert");
const QString noScoreText = QStringLiteral("(.musicXMl og .mxl)");

// Heights of the page's rows; the score area gets what is left (the page height - 124).
constexpr int titleHeight = 24;
// Row sizes in pixels; the panel sizes below derive from keyCell and border.
constexpr int controlRowHeight = 36;
constexpr int rowGap = 10;
constexpr int scoreAreaShortfall = 80 + 24 + 20;
constexpr int controlRowWidth = 660;
// The panels stand on a line this far above the page's bottom.
constexpr int panelBottomGap = 100;
// The keypad's cells are square, keyCell pixels a side.
constexpr int keyCell = 60;
constexpr int border = 2;
constexpr int keyboardWidth = 3 * keyCell + 2 * border; // 184
constexpr int savedNumbersWidth = 130;
constexpr int savedNumberRow = 48;
// Above this height the saved numbers panel stops growing and scrolls.
constexpr int savedNumbersMaxHeight = 480;
constexpr int slidersWidth = 300;
constexpr int slidersHeight = 100;
constexpr int controlIconSize = 24;

// The play row, left to right.
enum PlayRowButton { firstPage, arrowLeft, playPause, fastForward, arrowRight, lastPage };

// withKey("Pause", "Mellomrom") gives "Pause (Mellomrom)".
QString withKey(const QString &text, const QString &key) { return text + QStringLiteral(" (") + key + QLatin1Char(')'); }

const QString playTip = withKey(QStringLiteral("Spill av"), QStringLiteral("Mellomrom"));
const QString pauseTip = withKey(QStringLiteral("Pause"), QStringLiteral("Mellomrom"));

// An empty tip leaves the button without a tooltip.
QToolButton *iconButton(QWidget *parent, const QString &name, const QIcon &icon, int size, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    // The page's keys (Space, arrows) must reach the page, not press the button with focus.
    button->setFocusPolicy(Qt::NoFocus);
    if (!tip.isEmpty()) {
        button->setToolTip(tip);
    }
    return button;
}

// The style sheet selects the frame by its object name, so the white fill and black border do not
// pass to the widgets inside. The frame starts hidden; rebuild shows it.
QFrame *panel(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: white; border: %2px solid black; }").arg(name).arg(border));
    frame->setAutoFillBackground(true);
    frame->hide();
    return frame;
}

} // namespace

// The height comes before the width here, unlike the other sizes of this page.
NoteSheetPage::NoteSheetPage(double height, double width, UserSettings &us, Score &s, SoundPlayer &sp,
                             const PreloadedCanvasElements &images, QWidget *parent)
    : QWidget(parent),
      userSettings(us),
      score(s),
      soundPlayer(sp),
      preloadedCanvasElements(images),
      _height(height),
      _width(width)
{
    setObjectName(QStringLiteral("NoteArk"));
    resize(int(width), int(height));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setFixedHeight(titleHeight);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    column->addWidget(_title);

    _scoreArea = new QScrollArea(this);
    _scoreArea->setObjectName(QStringLiteral("scoreArea"));
    _scoreArea->setFrameShape(QFrame::NoFrame);
    _scoreArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scoreArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The score view keeps its own size and the area scrolls it; the hint for an empty page
    // switches this on below so that it fills the area.
    _scoreArea->setWidgetResizable(false);
    _scoreArea->setFocusPolicy(Qt::NoFocus);
    // The clamp keeps a short window from giving a negative height: a page 100 px high gets a
    // score area of 0.
    _scoreArea->setFixedSize(int(width), std::max(0, int(height) - scoreAreaShortfall));
    // Only a score with parts gets a view; without one, _scoreView stays null and every action
    // below checks for that.
    if (!score.parts.empty()) {
        _scoreView = new ScoreView(score, preloadedCanvasElements, width, soundIconsVisible);
        _scoreView->attachSoundPlayer(soundPlayer);
        _scoreView->setPlayAsWritten(_settings().playAsWritten);
        _scoreView->applyPreset(_settings().selectedPreset());
        _scoreArea->setWidget(_scoreView);
        if (_scoreView->height() > _scoreArea->height()) {
            // Many parts: the vertical scroll bar takes its width from the score, not from its end.
            _scoreView->setAvailableWidth(width - _scoreArea->verticalScrollBar()->sizeHint().width());
        }
        // The play button follows playing also when it stops by itself at the end of the score.
        connect(_scoreView, &ScoreView::playingChanged, this, [this](bool playing) {
            // A stopped playback drops the pass text, so the number box goes back to the typed
            // number.
            if (!playing) {
                _passText.clear();
            }
            rebuild();
        });
        // While a repeated measure is heard, the measure box tells which time it is.
        connect(_scoreView->playback(), &Playback::stepStarted, this, [this](int, int measure, int pass, int startsInMs) {
            const Playback *playback = _scoreView ? _scoreView->playback() : nullptr;
            if (!playback) {
                return;
            }
            const auto &measures = score.parts.front()->measures;
            QString text;
            // Text is made only for a measure played more than once in the current order and
            // present in the first part; otherwise the text is empty and clears a pass shown
            // before.
            if (playback->order().timesPlayed(measure) > 1 && measure < int(measures.size())) {
                text = QStringLiteral("%1 (%2 time)")
                           .arg(measures[size_t(measure)]->numberValue)
                           .arg(passOrdinal(pass));
            }
            QTimer::singleShot(startsInMs, this, [this, text] {
                // Between the signal and the timer the playback may have stopped, and the text may
                // already be shown; both cases skip the rebuild.
                if (isPlaying() && _passText != text) {
                    _passText = text;
                    rebuild();
                }
            });
        });
        // The filter on the view's content catches its first paint, which eventFilter turns into
        // scorePainted.
        if (QWidget *content = _scoreView->scrollArea()->widget()) {
            content->installEventFilter(this);
        }
    } else {
        auto *hint = new QLabel(noScoreText);
        hint->setObjectName(QStringLiteral("noScoreText"));
        hint->setAlignment(Qt::AlignCenter);
        _scoreArea->setWidget(hint);
        _scoreArea->setWidgetResizable(true);
    }
    column->addWidget(_scoreArea);

    _buildControlRow(column);
    column->addSpacing(rowGap);
    _buildPlayRow(column);
    // The stretch keeps the rows at the top when the page is taller than they need.
    column->addStretch(1);

    // The panels are children of the page but not in the layout; _placePanels sets their positions
    // by hand.
    _buildKeyboard();
    _buildSavedNumbers();
    _buildSliders();
    _buildShortcuts();

    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setStyleSheet(QStringLiteral(
        "#message { background: #fff4c2; border: 1px solid #c9a400; padding: 4px 10px; font-size: 14px; }"));
    _message->hide();
    // A single shot timer that each message restarts, so the latest message gets its full time.
    _messageTimer = new QTimer(this);
    _messageTimer->setSingleShot(true);
    connect(_messageTimer, &QTimer::timeout, _message, &QWidget::hide);
    // The first rebuild fills in the title, the button states and the panel places.
    rebuild();
}

NoteSheetPage::~NoteSheetPage()
{
    // The microphone closes before the playback it follows goes.
    _singAlong.reset();
    // An export under way stops at its next block (its track leaves no file) before the page goes.
    if (_exportThread) {
        if (_job) {
            _job->cancel();
        }
        // wait blocks until the thread's run has returned, so the job no longer works on the score
        // when the page goes.
        _exportThread->quit();
        _exportThread->wait();
        delete _job.data();
    }
}

Settings &NoteSheetPage::_settings() { return userSettings.settingsOrDefaults(); }

ScoreView *NoteSheetPage::scoreView() const { return _scoreView; }

bool NoteSheetPage::isPlaying() const { return _scoreView && _scoreView->isPlaying; }

// The play row's buttons follow PlayRowButton order; with fewer than three elements there is no
// play button and this gives null.
QToolButton *NoteSheetPage::playButton() const
{
    const auto elements = _playRow->elements();
    return elements.size() > playPause ? elements[playPause]->button() : nullptr;
}

// ---------------------------------------------------------------- building

void NoteSheetPage::_buildControlRow(QVBoxLayout *column)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("controlRow"));
    // 500 px, or the page's width in a narrower window (the items then stand closer).
    row->setFixedHeight(controlRowHeight);
    row->setMaximumWidth(controlRowWidth);
    row->setMinimumWidth(0);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *soundIcons = iconButton(row, QStringLiteral("soundIconsButton"),
                                  QIcon(QStringLiteral(":/assets/icons/sound123.png")), 25, QString());
    connect(soundIcons, &QToolButton::clicked, this, &NoteSheetPage::toggleSoundIcons);

    auto *sliders = iconButton(row, QStringLiteral("slidersButton"), materialIcon(MaterialIcons::signal_cellular_alt),
                               controlIconSize, QStringLiteral("Vis regulering av hastighet og volum"));
    connect(sliders, &QToolButton::clicked, this, &NoteSheetPage::toggleSliders);

    _numberBox = new QPushButton(row);
    _numberBox->setObjectName(QStringLiteral("numberBox"));
    _numberBox->setFixedSize(50, 25);
    _numberBox->setFocusPolicy(Qt::NoFocus);
    _numberBox->setStyleSheet(QStringLiteral(
        "#numberBox { border: 2px solid black; background: white; color: black; font-size: 16px; padding: 0; }"));
    connect(_numberBox, &QPushButton::clicked, this, &NoteSheetPage::tapNumberBox);

    auto *goTo = iconButton(row, QStringLiteral("goToNumberButton"), materialIcon(iconGoBackToNumber),
                            controlIconSize, QStringLiteral("Gå tilbake til tallet"));
    connect(goTo, &QToolButton::clicked, this, &NoteSheetPage::enter);

    auto *save = iconButton(row, QStringLiteral("saveNumberButton"), materialIcon(MaterialIcons::bookmark_add),
                            controlIconSize, QStringLiteral("Lagre tallet"));
    connect(save, &QToolButton::clicked, this, &NoteSheetPage::saveNumber);

    auto *saved = iconButton(row, QStringLiteral("savedNumbersButton"), materialIcon(MaterialIcons::bookmark),
                             controlIconSize, QStringLiteral("Vis lagrede tall"));
    connect(saved, &QToolButton::clicked, this, &NoteSheetPage::toggleSavedNumbers);

    // The play order button gets its icon and text from rebuild, which follows playAsWritten.
    _playOrderButton = iconButton(row, QStringLiteral("playOrderButton"), materialIcon(iconRepeat), 20, QString());
    _playOrderButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _playOrderButton->setStyleSheet(QStringLiteral("#playOrderButton { font-size: 12px; }"));
    connect(_playOrderButton, &QToolButton::clicked, this, &NoteSheetPage::togglePlayOrder);

    _transposeBox = new QSpinBox(row);
    _transposeBox->setObjectName(QStringLiteral("transposeBox"));
    // The box and setTranspose share the same range, so a typed value and a set value agree.
    _transposeBox->setRange(-maxTranspose, maxTranspose);
    _transposeBox->setValue(_transpose);
    _transposeBox->setFocusPolicy(Qt::NoFocus);
    _transposeBox->setToolTip(QStringLiteral("Transponer lyden (halvtoner); notene står som skrevet"));
    // rebuild sets the box only when it differs from _transpose, which keeps value changes from
    // running in a circle.
    connect(_transposeBox, &QSpinBox::valueChanged, this, &NoteSheetPage::setTranspose);

    const auto textButton = [row](const QString &name, const QString &text, const QString &tip) {
        auto *button = new QToolButton(row);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { font-size: 16px; font-weight: bold; padding: 0 4px; }"
                                             "QToolButton:checked { background: #ffe9a8; }"));
        return button;
    };
    // The loop buttons react to clicked, not toggled: their check marks are set by rebuild from
    // the loop ends, so the click only acts and rebuild shows the result.
    _loopStartButton = textButton(QStringLiteral("loopStartButton"), QStringLiteral("["),
                                  withKey(QStringLiteral("Løkke fra denne takten"), QStringLiteral("[")));
    _loopStartButton->setCheckable(true);
    connect(_loopStartButton, &QToolButton::clicked, this, &NoteSheetPage::setLoopStart);
    _loopEndButton = textButton(QStringLiteral("loopEndButton"), QStringLiteral("]"),
                                withKey(QStringLiteral("Løkke til og med denne takten"), QStringLiteral("]")));
    _loopEndButton->setCheckable(true);
    connect(_loopEndButton, &QToolButton::clicked, this, &NoteSheetPage::setLoopEnd);
    _countInButton = textButton(QStringLiteral("countInButton"), QStringLiteral("1 2 3"),
                                QStringLiteral("Tell inn én takt før avspillingen"));
    _countInButton->setCheckable(true);
    // Count-in and metronome react to toggled; rebuild changes their check marks only when they
    // differ from the fields.
    connect(_countInButton, &QToolButton::toggled, this, &NoteSheetPage::setCountIn);
    _metronomeButton = textButton(QStringLiteral("metronomeButton"), QStringLiteral("♩"),
                                  QStringLiteral("Metronom: et klikk på hvert slag mens musikken spiller"));
    _metronomeButton->setCheckable(true);
    connect(_metronomeButton, &QToolButton::toggled, this, &NoteSheetPage::setMetronome);

    _micButton = iconButton(row, QStringLiteral("micButton"), materialIcon(MaterialIcons::mic_off), controlIconSize, QString());
    _micButton->setCheckable(true);
    _micButton->setStyleSheet(QStringLiteral("QToolButton:checked { background: #c8f0d0; }"));
    // rebuild sets the microphone button's check mark from whether the run actually listens, so a
    // start that fails shows it unchecked again.
    connect(_micButton, &QToolButton::clicked, this, &NoteSheetPage::toggleSingAlong);

    auto *tracks = textButton(QStringLiteral("practiceTracksButton"), QStringLiteral("Practice tracks…"),
                              QStringLiteral("Skriv øvespor: hver stemme fremhevet, og alle stemmer"));
    tracks->setStyleSheet(QStringLiteral("QToolButton { font-size: 12px; padding: 0 4px; }"));
    connect(tracks, &QToolButton::clicked, this, &NoteSheetPage::choosePracticeTracksFolder);

    // Equal space around every item.
    layout->addStretch(1);
    // A stretch before each item and after it gives the same space around all fourteen items.
    for (QWidget *w : {static_cast<QWidget *>(soundIcons), static_cast<QWidget *>(sliders),
                       static_cast<QWidget *>(_numberBox), static_cast<QWidget *>(goTo), static_cast<QWidget *>(save),
                       static_cast<QWidget *>(saved), static_cast<QWidget *>(_playOrderButton),
                       static_cast<QWidget *>(_transposeBox), static_cast<QWidget *>(_loopStartButton),
                       static_cast<QWidget *>(_loopEndButton), static_cast<QWidget *>(_countInButton),
                       static_cast<QWidget *>(_metronomeButton), static_cast<QWidget *>(_micButton),
                       static_cast<QWidget *>(tracks)}) {
        layout->addWidget(w, 0, Qt::AlignVCenter);
        layout->addStretch(1);
    }
    column->addWidget(row, 0, Qt::AlignHCenter);
}

void NoteSheetPage::_buildPlayRow(QVBoxLayout *column)
{
    // The order of the six entries matches the PlayRowButton enum, which playButton relies on to
    // find the play button.
    _playRow = new ButtonLine({{MaterialIcons::first_page, [this] { moveLineToStart(); }},
                               {iconArrowLeft, [this] { moveLineBackward(); }},
                               {MaterialIcons::play_arrow, [this] { playOrPause(); }},
                               {iconFastForward, [this] { skipMeasures(); }},
                               {iconArrowRight, [this] { moveLineForward(); }},
                               {MaterialIcons::last_page, [this] { moveLineToEnd(); }}},
                              this);
    _playRow->setObjectName(QStringLiteral("playRow"));
    const QStringList names{QStringLiteral("firstPageButton"),   QStringLiteral("backwardButton"),
                            QStringLiteral("playButton"),        QStringLiteral("skipButton"),
                            QStringLiteral("forwardButton"),     QStringLiteral("lastPageButton")};
    const QStringList tips{withKey(QStringLiteral("Til første takt"), QStringLiteral("Home")),
                           withKey(QStringLiteral("Én takt tilbake"), QStringLiteral("Venstre pil")),
                           playTip,
                           QStringLiteral("Hopp til neste takt med noter"),
                           withKey(QStringLiteral("Én takt fram"), QStringLiteral("Høyre pil")),
                           withKey(QStringLiteral("Til siste takt"), QStringLiteral("End"))};
    const auto elements = _playRow->elements();
    // Names and tips are given to as many buttons as both lists cover.
    for (int i = 0; i < elements.size() && i < names.size(); ++i) {
        elements[i]->button()->setObjectName(names[i]);
        elements[i]->button()->setToolTip(tips[i]);
        elements[i]->button()->setFocusPolicy(Qt::NoFocus);
    }
    column->addWidget(_playRow);
}

void NoteSheetPage::_buildKeyboard()
{
    _keyboard = panel(this, QStringLiteral("numberKeyboard"));
    auto *grid = new QGridLayout(_keyboard);
    // The frame's border already keeps the cells inside it.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const QString cellStyle = QStringLiteral(
        "QToolButton { border: 1px solid lightgrey; background: white; color: black; font-size: 24px; }"
        "QToolButton:pressed { background: #e0e0e0; }");
    const auto cell = [&](const QString &name) {
        auto *button = new QToolButton(_keyboard);
        button->setObjectName(name);
        button->setFixedSize(keyCell, keyCell);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(cellStyle);
        return button;
    };
    // Digits 1 to 9 fill three rows of three and 0 takes the fourth row's first cell: digit 5 has
    // position 4, row 1 column 1; digit 0 has position 9, row 3 column 0.
    for (int digit = 0; digit <= 9; ++digit) {
        auto *button = cell(QStringLiteral("key") + QString::number(digit));
        button->setText(QString::number(digit));
        connect(button, &QToolButton::clicked, this, [this, digit] { typeDigit(digit); });
        const int position = digit == 0 ? 9 : digit - 1;
        grid->addWidget(button, position / 3, position % 3);
    }
    auto *back = cell(QStringLiteral("keyBackspace"));
    back->setIcon(materialIcon(MaterialIcons::backspace));
    back->setIconSize(QSize(24, 24));
    connect(back, &QToolButton::clicked, this, &NoteSheetPage::backspace);
    // Backspace and check fill the rest of the fourth row, beside 0.
    grid->addWidget(back, 3, 1);
    auto *check = cell(QStringLiteral("keyCheck"));
    check->setIcon(materialIcon(MaterialIcons::check));
    check->setIconSize(QSize(24, 24));
    connect(check, &QToolButton::clicked, this, &NoteSheetPage::enter);
    grid->addWidget(check, 3, 2);
    // Four rows of cells plus the border on both sides: 4 * 60 + 4 = 244 px high.
    _keyboard->setFixedSize(keyboardWidth, 4 * keyCell + 2 * border);
}

void NoteSheetPage::_buildSavedNumbers()
{
    _savedPanel = panel(this, QStringLiteral("savedNumbersPanel"));
    auto *layout = new QVBoxLayout(_savedPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list's rows are made anew by rebuild each time the panel is open.
    _savedList = new QScrollArea(_savedPanel);
    _savedList->setObjectName(QStringLiteral("savedNumbersList"));
    _savedList->setFrameShape(QFrame::NoFrame);
    _savedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _savedList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _savedList->setWidgetResizable(true);
    _savedList->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_savedList);
}

void NoteSheetPage::_buildSliders()
{
    _slidersPanel = panel(this, QStringLiteral("slidersPanel"));
    // The sliders themselves are added by rebuild when the panel is first shown.
    _slidersPanel->setFixedSize(slidersWidth, slidersHeight);
    auto *layout = new QVBoxLayout(_slidersPanel);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
}

// Pressing while both ends are set, or without a playback, clears the loop, so a third press
// starts a new one. The end is the current step of the play order, not a measure: a repeated
// measure has one step per time it is played.
void NoteSheetPage::setLoopStart()
{
    Playback *playback = _scoreView ? _scoreView->playback() : nullptr;
    if (!playback || (_loopStart >= 0 && _loopEnd >= 0)) {
        clearLoop();
        return;
    }
    _loopStart = playback->currentStep();
    // The ends are kept in order: with the end at step 7, a start set at step 10 gives start 7 and
    // end 10.
    if (_loopEnd >= 0 && _loopEnd < _loopStart) {
        std::swap(_loopStart, _loopEnd);
    }
    _applyLoop();
}

// Works like setLoopStart with the two ends exchanged.
void NoteSheetPage::setLoopEnd()
{
    Playback *playback = _scoreView ? _scoreView->playback() : nullptr;
    if (!playback || (_loopStart >= 0 && _loopEnd >= 0)) {
        clearLoop();
        return;
    }
    _loopEnd = playback->currentStep();
    if (_loopStart >= 0 && _loopEnd < _loopStart) {
        std::swap(_loopStart, _loopEnd);
    }
    _applyLoop();
}

void NoteSheetPage::clearLoop()
{
    _loopStart = _loopEnd = -1;
    _applyLoop();
}

// Brings the playback and the score view's marked measures in line with _loopStart and _loopEnd,
// then rebuilds.
void NoteSheetPage::_applyLoop()
{
    Playback *playback = _scoreView ? _scoreView->playback() : nullptr;
    // Without a playback there are no steps, so both ends fall back to -1 below.
    const int steps = playback ? int(playback->order().steps.size()) : 0;
    // A step past the end (the line after the last measure) is no place for a loop.
    if (_loopStart >= steps) {
        _loopStart = -1;
    }
    if (_loopEnd >= steps) {
        _loopEnd = -1;
    }
    std::vector<int> band;
    if (playback) {
        if (_loopStart >= 0 && _loopEnd >= 0) {
            playback->setLoop(_loopStart, _loopEnd);
            // The band lists the measure of each step in the loop, in play order, so a measure
            // heard twice in the loop is listed twice.
            for (int s = _loopStart; s <= _loopEnd; ++s) {
                band.push_back(playback->order().steps[std::size_t(s)].measure);
            }
        } else {
            // Until both ends are set, the playback plays without a loop.
            playback->clearLoop();
            // One end set so far: its measure shows where the loop will begin or end.
            const int one = _loopStart >= 0 ? _loopStart : _loopEnd;
            if (one >= 0) {
                band.push_back(playback->order().steps[std::size_t(one)].measure);
            }
        }
    }
    if (_scoreView) {
        _scoreView->setLoopMeasures(std::move(band));
    }
    rebuild();
}

// Gives the dialog held in _progress, or null when the handle holds none.
QProgressDialog *NoteSheetPage::practiceTracksProgress() const { return _progress.data(); }

void NoteSheetPage::choosePracticeTracksFolder()
{
    // An empty folder means the dialog was cancelled, so nothing is written.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Practice tracks…"));
    if (!folder.isEmpty()) {
        exportPracticeTracks(folder);
    }
}

void NoteSheetPage::exportPracticeTracks(const QString &folder)
{
    // A set _exportThread rejects a second export, and a page without parts has nothing to write.
    if (_exportThread || score.parts.empty()) {
        return; // one export at a time, and only of a score
    }
    // The job reads the score itself from this location; a score without one of its own falls back
    // to the last file the music store opened.
    QString location = scoreLocation;
    if (location.isEmpty() && userSettings.musicStoreSettings) {
        location = userSettings.musicStoreSettings->lastFileLocation;
    }
    Settings &settings = _settings();
    PracticeTrackOptions options;
    options.asWritten = settings.playAsWritten;
    options.transpose = _transpose;
    settings.checkPresetsAndInstruments();
    // The presets are checked before index 4 is read; with fewer than five presets, value() gives
    // the selected preset.
    options.preset = settings.presets.value(4, settings.selectedPreset()); // the choir preset: all voices
    // Speed and volume are taken from the score's current parameters, the ones the sliders change.
    auto *job = new PracticeTrackExport(location, folder, options, score.parameters().speedPercent,
                                        score.parameters().volumePercent);
    auto *thread = new QThread(this);
    _exportThread = thread;
    _job = job;
    // The job is made without a parent so that it can move; from here on its slots run on the
    // export thread.
    job->moveToThread(thread);

    // The range 0 to 1000 matches the permille values that progressed reports.
    _progress = new QProgressDialog(QStringLiteral("Practice tracks…"), QStringLiteral("Avbryt"), 0, 1000, this);
    _progress->setObjectName(QStringLiteral("practiceTracksProgress"));
    _progress->setWindowTitle(QStringLiteral("Practice tracks…"));
    _progress->setMinimumDuration(0);
    // With auto close and auto reset off, reaching 1000 leaves the dialog up; only the finished
    // handler closes it.
    _progress->setAutoClose(false);
    _progress->setAutoReset(false);
    _progress->setValue(0);
    // Direct connection: the export thread is busy inside run, so cancel is called at once from
    // the dialog's thread rather than queued behind it.
    connect(_progress, &QProgressDialog::canceled, job, [job] { job->cancel(); }, Qt::DirectConnection);
    connect(job, &PracticeTrackExport::progressed, this, [this](int permille, const QString &track) {
        if (_progress) {
            _progress->setValue(permille);
            _progress->setLabelText(QStringLiteral("Practice tracks… ") + track);
        }
    });
    connect(job, &PracticeTrackExport::finished, this,
            [this, thread](const QStringList &written, const QStringList &errors, bool cancelled) {
                if (_progress) {
                    _progress->close();
                    _progress->deleteLater();
                }
                // Quitting ends the thread's loop, and its finished signal then deletes the job
                // and the thread.
                thread->quit();
                if (!errors.isEmpty() && !cancelled) {
                    logLine(QStringLiteral("practice tracks - ") + errors.join(QStringLiteral("; ")));
                    // Told without holding the window: the box closes on its own OK.
                    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Practice tracks…"),
                                                errors.join('\n'), QMessageBox::Ok, this);
                    box->setObjectName(QStringLiteral("practiceTracksError"));
                    box->setAttribute(Qt::WA_DeleteOnClose);
                    // open() shows the box without a loop of its own, and WA_DeleteOnClose removes
                    // it once it is closed.
                    box->open();
                }
                emit practiceTracksDone(written, errors, cancelled);
            });
    // run starts only once the thread's event loop is running, after every connection is in place.
    connect(thread, &QThread::started, job, &PracticeTrackExport::run);
    connect(thread, &QThread::finished, job, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void NoteSheetPage::setCountIn(bool on)
{
    // The playback takes the new value in rebuild.
    _countIn = on;
    rebuild();
}

void NoteSheetPage::setMetronome(bool on)
{
    _metronome = on;
    rebuild();
}

void NoteSheetPage::setTranspose(int semitones)
{
    // The clamp keeps a value set from code within the transpose box's range.
    _transpose = std::clamp(semitones, -maxTranspose, maxTranspose);
    // A sing-along under way hears the new transpose at once.
    if (_singAlong) {
        _singAlong->setTranspose(_transpose);
    }
    rebuild();
}

void NoteSheetPage::_buildShortcuts()
{
    const auto add = [this](Qt::Key key, void (NoteSheetPage::*action)()) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // WindowShortcut makes the keys work wherever the focus is in the window; sliders keep
        // their own keys through eventFilter.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(Qt::Key_Space, &NoteSheetPage::playOrPause);
    add(Qt::Key_Left, &NoteSheetPage::moveLineBackward);
    add(Qt::Key_Right, &NoteSheetPage::moveLineForward);
    add(Qt::Key_Home, &NoteSheetPage::moveLineToStart);
    add(Qt::Key_End, &NoteSheetPage::moveLineToEnd);
    add(Qt::Key_BracketLeft, &NoteSheetPage::setLoopStart);
    add(Qt::Key_BracketRight, &NoteSheetPage::setLoopEnd);
    add(Qt::Key_M, &NoteSheetPage::toggleSingAlong);
    // Escape only hides the summary; it leaves the microphone as it is.
    add(Qt::Key_Escape, &NoteSheetPage::closeSingAlongSummary);
}

void NoteSheetPage::toggleSingAlong() { setSingAlong(!singAlong()); }

// ---------------------------------------------------------------- drawing the state

void NoteSheetPage::rebuild()
{
    // The title tells that the sound is moved: "Deilig er jorden  +2".
    const QString moved = transposeText(_transpose);
    _title->setText(score.parts.empty() ? noScoreTitle : moved.isEmpty() ? score.title : score.title + "  " + moved);
    // The box is set only when it differs, which covers a transpose changed by code rather than by
    // the box.
    if (_transposeBox->value() != _transpose) {
        _transposeBox->setValue(_transpose);
    }
    if (_scoreView && _scoreView->playback()) {
        // Transpose, count-in and metronome go to the playback on each rebuild, so a playback
        // started later also gets them.
        _scoreView->playback()->builder.transpose = _transpose;
        _scoreView->playback()->setCountIn(_countIn);
        _scoreView->playback()->setMetronome(_metronome);
    }
    _loopStartButton->setChecked(_loopStart >= 0);
    _loopEndButton->setChecked(_loopEnd >= 0);
    if (_countInButton->isChecked() != _countIn) {
        _countInButton->setChecked(_countIn);
    }
    if (_metronomeButton->isChecked() != _metronome) {
        _metronomeButton->setChecked(_metronome);
    }
    {
        const bool listening = singAlong();
        _micButton->setChecked(listening);
        _micButton->setIcon(materialIcon(listening ? MaterialIcons::mic : MaterialIcons::mic_off));
        const Preset &preset = _settings().selectedPreset();
        // A negative mic voice means the selected preset names no voice for the microphone, and
        // the tooltip then points to the setup.
        const int micVoice = preset.micVoice();
        const QString voice = micVoice >= 0 ? preset.instruments[micVoice].instrumentName : QString();
        _micButton->setToolTip(withKey(listening ? QStringLiteral("Syng med: mikrofonen følger %1 (slå av)").arg(voice)
                                       : voice.isEmpty()
                                           ? QStringLiteral("Syng med: velg stemmen med mikrofonbryteren under Oppsett")
                                           : QStringLiteral("Syng med %1: mikrofonen følger stemmen din").arg(voice),
                                       QStringLiteral("M")));
    }
    const QString boxText = numberBoxText();
    _numberBox->setText(boxText);
    // The box grows for a pass ("5 (2nd time)") and is 50 px wide otherwise.
    _numberBox->setFixedWidth(std::max(50, _numberBox->fontMetrics().horizontalAdvance(boxText) + 14));
    const bool asWritten = _settings().playAsWritten;
    _playOrderButton->setIcon(materialIcon(asWritten ? iconRepeat : iconStraight));
    _playOrderButton->setText(asWritten ? asWrittenText : straightThroughText);
    // Only a score with repeats or jumps has two orders to choose between.
    _playOrderButton->setEnabled(_scoreView && score.playOrder.hasRepeats());
    if (_scoreView && _scoreView->showSoundIcons() != soundIconsVisible) {
        _scoreView->setShowSoundIcons(soundIconsVisible);
    }
    if (QToolButton *play = playButton()) {
        const bool playing = isPlaying();
        play->setIcon(materialIcon(playing ? MaterialIcons::pause : MaterialIcons::play_arrow));
        play->setToolTip(playing ? pauseTip : playTip);
    }

    _keyboard->setVisible(keyboardVisible);

    // The rows are made anew each time, so a number saved meanwhile shows up at once.
    if (numberListVisible) {
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("savedNumberRows"));
        rows->setStyleSheet(QStringLiteral("#savedNumberRows { background: white; }"));
        auto *layout = new QVBoxLayout(rows);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < savedNumbers.size(); ++i) {
            auto *row = new QPushButton(savedNumbers[i], rows);
            row->setObjectName(QStringLiteral("savedNumber") + QString::number(i));
            row->setFixedHeight(savedNumberRow);
            row->setFocusPolicy(Qt::NoFocus);
            // The last row has no line under it, since the panel's border closes the list.
            const bool last = i == savedNumbers.size() - 1;
            row->setStyleSheet(QStringLiteral("QPushButton { border: none; %1 background: white; color: black; "
                                              "font-size: 18px; padding: 10px 0; }")
                                   .arg(last ? QString() : QStringLiteral("border-bottom: 1px solid lightgrey;")));
            connect(row, &QPushButton::clicked, this, [this, i] { chooseSavedNumber(i); });
            layout->addWidget(row);
        }
        layout->addStretch(1);
        _savedList->setWidget(rows); // the rows shown before go with their old holder
        const int rowsHeight = int(savedNumbers.size()) * savedNumberRow;
        // Up to nine numbers the panel grows; beyond that it stays 480 px high and scrolls.
        const int height = savedNumbers.size() > 9 ? savedNumbersMaxHeight : rowsHeight + 2 * border;
        _savedPanel->setFixedSize(savedNumbersWidth, height);
        _savedPanel->show();
    } else {
        _savedPanel->hide();
    }

    if (slidersVisible) {
        // The slider items are made when the panel first opens and dropped when it closes; each
        // writes its value straight into the score's parameters (speed 0 to 200 %, volume 0 to 100
        // %).
        if (!speedControl) {
            ScoreCurrentParameters &parameters = score.parameters();
            speedControl = std::make_unique<SliderItem>(parameters.speedPercent, 0, 200,
                                                        materialIcon(MaterialIcons::speed), QStringLiteral("%"),
                                                        [this](double value) { score.parameters().speedPercent = value; });
            soundVolumeControl = std::make_unique<SliderItem>(
                parameters.volumePercent, 0, 100, materialIcon(MaterialIcons::volume_up), QStringLiteral("%"),
                [this](double value) { score.parameters().volumePercent = value; });
            QWidget *speedRow = speedControl->showSlider(_slidersPanel);
            speedRow->setObjectName(QStringLiteral("speedSlider"));
            QWidget *volumeRow = soundVolumeControl->showSlider(_slidersPanel);
            volumeRow->setObjectName(QStringLiteral("volumeSlider"));
            _slidersPanel->layout()->addWidget(speedRow);
            _slidersPanel->layout()->addWidget(volumeRow);
            // A slider with the focus keeps its own keys (arrows, Home, End) from the page's shortcuts.
            for (QSlider *slider : _slidersPanel->findChildren<QSlider *>()) {
                slider->installEventFilter(this);
            }
        }
        _slidersPanel->show();
    } else if (speedControl || !_slidersPanel->isHidden()) {
        _slidersPanel->hide();
        // Only the direct child widgets, the rows made by showSlider, are deleted; the panel's
        // layout is not a widget and stays for the next opening.
        qDeleteAll(_slidersPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        speedControl.reset();
        soundVolumeControl.reset();
    }
    _placePanels();
}

// The panels are placed against the window's width but clamped to the page's own width.
int NoteSheetPage::_windowWidth() const
{
    const QWidget *w = window();
    return w ? w->width() : width();
}

void NoteSheetPage::_placePanels()
{
    const int ww = _windowWidth();
    const int bottom = height() - panelBottomGap;
    // The left edge is clamped between 0 and the page width less the panel width; the panel's
    // bottom stands on the line panelBottomGap above the page's bottom.
    const auto place = [&](QWidget *panelWidget, int left) {
        left = std::max(0, std::min(left, width() - panelWidget->width()));
        panelWidget->move(left, std::max(0, bottom - panelWidget->height()));
        panelWidget->raise();
    };
    // In a window 1000 px wide the keypad starts at 500; in one 350 px wide it starts at min(110,
    // 166) = 110.
    place(_keyboard, std::min(ww > 400 ? ww / 2 : ww - 240, ww - keyboardWidth));
    // In a window 1000 px wide the saved numbers start at 540; in one 350 px wide they start at
    // 160.
    place(_savedPanel, ww > 400 ? ww / 2 + 40 : ww - 190);
    place(_slidersPanel, ww - 400);
    if (_summaryPanel) {
        place(_summaryPanel, 20);
    }
    if (_message) {
        const int w = std::min(width() - 20, 560);
        _message->setFixedWidth(std::max(0, w));
        _message->adjustSize();
        // The message is centred across the page, 6 px under the title.
        _message->move((width() - _message->width()) / 2, titleHeight + 6);
        _message->raise();
    }
}

void NoteSheetPage::hideEvent(QHideEvent *event)
{
    // Leaving the page closes the microphone; a minimised window keeps listening.
    if (!event->spontaneous()) {
        // A hide event that is not spontaneous comes from the application, such as a change of
        // page; a minimised window sends a spontaneous one.
        setSingAlong(false);
    }
    QWidget::hideEvent(event);
}

void NoteSheetPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placePanels();
}

bool NoteSheetPage::eventFilter(QObject *watched, QEvent *event)
{
    // Accepting the shortcut override hands these keys to the slider instead of the window
    // shortcuts.
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QSlider *>(watched)) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return true;
        default:
            break;
        }
    }
    // The first paint of the score's content, and not of a slider, sets _painted so that
    // scorePainted is sent once.
    if (event->type() == QEvent::Paint && !_painted && !qobject_cast<QSlider *>(watched)) {
        _painted = true;
        // Told once the frame is done, not while it is being painted.
        QTimer::singleShot(0, this, [this] { emit scorePainted(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- actions

void NoteSheetPage::_closePanels()
{
    keyboardVisible = false;
    numberListVisible = false;
    slidersVisible = false;
}

void NoteSheetPage::toggleSoundIcons()
{
    soundIconsVisible = !soundIconsVisible;
    rebuild();
}

void NoteSheetPage::toggleSliders()
{
    const bool open = !slidersVisible;
    _closePanels();
    slidersVisible = open;
    rebuild();
}

void NoteSheetPage::tapNumberBox()
{
    const bool open = !keyboardVisible;
    _closePanels();
    // Opening or closing the keypad clears the typed number, so typing starts afresh.
    numberText.clear();
    keyboardVisible = open;
    rebuild();
}

void NoteSheetPage::toggleSavedNumbers()
{
    const bool open = !numberListVisible;
    _closePanels();
    numberListVisible = open;
    rebuild();
}

void NoteSheetPage::typeDigit(int digit)
{
    // At most four digits are kept; a fifth digit is ignored, but the page still rebuilds.
    if (digit >= 0 && digit <= 9 && numberText.size() < 4) {
        numberText += QString::number(digit);
    }
    rebuild();
}

void NoteSheetPage::backspace()
{
    // chop on an empty text leaves it empty.
    numberText.chop(1);
    rebuild();
}

std::optional<QString> NoteSheetPage::currentMeasureNumber() const
{
    if (score.parts.empty() || score.parts.front()->measures.empty()) {
        return std::nullopt;
    }
    const auto &measures = score.parts.front()->measures;
    // After the end of the score the line stands behind the last measure: that one is meant.
    const int index = std::clamp(score.parameters().currentMeasureIndex, 0, int(measures.size()) - 1);
    return QString::number(measures[size_t(index)]->numberValue);
}

// A typed number moves the line to that measure; with nothing typed, the box shows the current
// measure's number. Both need a score view, and the keypad closes either way.
void NoteSheetPage::enter()
{
    keyboardVisible = false;
    if (_scoreView) {
        if (!numberText.isEmpty()) {
            moveToTargetMeasure();
        } else if (const auto number = currentMeasureNumber()) {
            numberText = *number;
        }
    }
    rebuild();
}

void NoteSheetPage::saveNumber()
{
    if (!_scoreView) {
        return;
    }
    if (const auto number = currentMeasureNumber()) {
        numberText = *number;
        // A number saved twice is kept once, in the order of first saving.
        if (!savedNumbers.contains(*number)) {
            savedNumbers.append(*number);
        }
    }
    rebuild();
}

void NoteSheetPage::chooseSavedNumber(int index)
{
    // An index outside the list, or a page without a score view, changes nothing.
    if (!_scoreView || index < 0 || index >= savedNumbers.size()) {
        return;
    }
    numberListVisible = false;
    numberText = savedNumbers[index];
    moveToTargetMeasure();
    rebuild();
}

void NoteSheetPage::moveToTargetMeasure()
{
    if (!_scoreView || score.parts.empty()) {
        return;
    }
    // The typed text is looked up among the first part's measure numbers.
    _scoreView->movePositionsToMeasure(score.parts.front()->measureIndex(numberText));
}

void NoteSheetPage::moveLineToStart()
{
    if (_scoreView) {
        _scoreView->moveLineToStart();
    }
    rebuild();
}

void NoteSheetPage::moveLineBackward()
{
    if (_scoreView) {
        _scoreView->moveLineBackward();
    }
    rebuild();
}

void NoteSheetPage::playOrPause()
{
    if (_scoreView) {
        if (_scoreView->isPlaying) {
            _scoreView->pauseMusic();
        } else {
            // Playing starts with the selected preset, read anew at each start.
            _scoreView->playMusic(_settings().selectedPreset());
        }
    }
    rebuild();
}

void NoteSheetPage::skipMeasures()
{
    if (_scoreView) {
        _scoreView->skipMeasures();
    }
    rebuild();
}

void NoteSheetPage::moveLineForward()
{
    if (_scoreView) {
        _scoreView->moveLineForward();
    }
    rebuild();
}

// While playing, a pass text such as "5 (2nd time)" stands in for the typed number; with nothing
// typed the box shows a single space.
QString NoteSheetPage::numberBoxText() const
{
    if (isPlaying() && !_passText.isEmpty()) {
        return _passText;
    }
    return numberText.isEmpty() ? QStringLiteral(" ") : numberText;
}

void NoteSheetPage::togglePlayOrder()
{
    Settings &settings = _settings();
    settings.playAsWritten = !settings.playAsWritten;
    if (_scoreView) {
        _scoreView->setPlayAsWritten(settings.playAsWritten);
    }
    // The loop's steps belong to the other order: the playback has let it go, and so does the page.
    _loopStart = _loopEnd = -1;
    if (_scoreView) {
        _scoreView->setLoopMeasures({});
    }
    _passText.clear();
    // Only settings that exist are saved; the defaults are not written.
    if (userSettings.settings) {
        userSettings.saveSettings(); // not waited for: the choice is kept for the next start
    }
    rebuild();
}

void NoteSheetPage::moveLineToEnd()
{
    if (_scoreView) {
        _scoreView->moveLineToEnd();
    }
    rebuild();
}

// ---------------------------------------------------------------- singing along

bool NoteSheetPage::singAlong() const { return _singAlong && _singAlong->isListening(); }

// An empty text hides the message; any other text shows it and restarts the timer.
void NoteSheetPage::_showMessage(const QString &text)
{
    _message->setText(text);
    _message->setVisible(!text.isEmpty());
    _placePanels();
    if (!text.isEmpty()) {
        _messageTimer->start(messageMs);
    }
}

void NoteSheetPage::setSingAlong(bool on)
{
    // Turning off resets the run and hides its summary, and the page rebuilds also when no run
    // existed.
    if (!on) {
        if (_singAlong) {
            _singAlong.reset(); // closes the microphone; the take goes with it
            closeSingAlongSummary();
        }
        rebuild();
        return;
    }
    if (singAlong()) {
        return;
    }
    Playback *playback = _scoreView ? _scoreView->playback() : nullptr;
    if (!playback) {
        _showMessage(QStringLiteral("Ingen noter å synge med"));
        rebuild();
        return;
    }
    const Preset &preset = _settings().selectedPreset();
    const int voice = preset.micVoice();
    auto run = std::make_unique<SingAlongRun>(score, *playback, soundPlayer.audioEngine);
    // start gives an empty text on success, or the reason it could not start; on failure the run
    // goes out of scope here and is discarded.
    const QString why = run->start(voice, _settings().micOffsetMs, _transpose);
    if (!why.isEmpty()) {
        // Nothing else changes: what plays goes on playing.
        _showMessage(why);
        rebuild();
        return;
    }
    // The connections use the run as their context, so they end when the run is reset.
    connect(run.get(), &SingAlongRun::pointsAdded, this, [this](int partIndex, const std::vector<SungPoint> &points) {
        if (_scoreView) {
            _scoreView->addSungPoints(partIndex, points);
        }
    });
    connect(run.get(), &SingAlongRun::runEnded, this, &NoteSheetPage::showSingAlongSummary);
    // Starting to play again hides the summary of the last run.
    connect(playback, &Playback::playStarted, run.get(), [this] { closeSingAlongSummary(); });
    _singAlong = std::move(run);
    // The line sung in an earlier run is cleared before this one draws.
    _scoreView->clearSungLine();
    _showMessage(QStringLiteral("Mikrofonen lytter: syng %1 mens musikken spiller")
                     .arg(preset.instruments[voice].instrumentName));
    rebuild();
}

void NoteSheetPage::closeSingAlongSummary()
{
    if (_summaryPanel) {
        _summaryPanel->hide();
    }
}

// Replaces any earlier summary with one built from the run's result. The measure numbers are
// listed in the first part's order, so an index sent back by jumpTo names the same measure.
void NoteSheetPage::showSingAlongSummary()
{
    if (!_singAlong) {
        return;
    }
    delete _summaryPanel;
    QStringList numbers;
    if (!score.parts.empty()) {
        for (const auto &m : score.parts.front()->measures) {
            numbers << m->number;
        }
    }
    auto *summary = new SingAlongSummary(_singAlong->result(), numbers, this);
    _summaryPanel = summary;
    connect(summary, &SingAlongSummary::jumpTo, this, &NoteSheetPage::jumpToMeasure);
    connect(summary, &SingAlongSummary::saveTakeAsked, this, &NoteSheetPage::chooseTakeFile);
    connect(summary, &SingAlongSummary::closeAsked, this, &NoteSheetPage::closeSingAlongSummary);
    summary->show();
    _placePanels();
}

void NoteSheetPage::jumpToMeasure(int index, bool loop)
{
    // An index outside the first part's measures, or a page without a score view, changes nothing.
    if (!_scoreView || score.parts.empty() || index < 0 || std::size_t(index) >= score.parts.front()->measures.size()) {
        return;
    }
    _scoreView->movePositionsToMeasure(index);
    numberText = score.parts.front()->measures[std::size_t(index)]->number;
    if (loop) {
        if (Playback *playback = _scoreView->playback()) {
            // Both ends at the current step give a loop of that one step.
            _loopStart = _loopEnd = playback->currentStep();
            _applyLoop();
        }
    }
    rebuild();
}

void NoteSheetPage::chooseTakeFile()
{
    // Names the file after the score, the part and, for a passage, its first measure: for example
    // "Title - Part - fra takt 12.wav".
    QString name = score.title.isEmpty() ? QStringLiteral("Opptak") : score.title;
    if (_singAlong) {
        if (const auto result = _singAlong->result()) {
            name += QStringLiteral(" - ") + result->partName;
        }
        // A take of a passage says where it begins (--grade --from-measure reads it from there).
        const int first = _singAlong->runFirstMeasure();
        // A run from the first measure (index 0) does not name a measure.
        if (first > 0 && !score.parts.empty() && std::size_t(first) < score.parts.front()->measures.size()) {
            name += QStringLiteral(" - fra takt ") + score.parts.front()->measures[std::size_t(first)]->number;
        }
    }
    // A slash would be read as a folder in the path, so it becomes a dash.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString suggested = QDir::home().filePath(name + QStringLiteral(".wav"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Lagre opptaket"), suggested,
                                                QStringLiteral("WAV (*.wav)"));
    if (path.isEmpty()) {
        return;
    }
    // A name typed without the .wav ending gets it.
    if (!path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        path += QLatin1String(".wav");
    }
    saveTake(path);
}

// Gives an empty text when the take was saved, otherwise the reason; the message under the title
// tells the user either way.
QString NoteSheetPage::saveTake(const QString &path)
{
    const QString why = _singAlong ? _singAlong->saveTake(path)
                                   : QStringLiteral("Ingenting å lagre: mikrofonen er slått av");
    _showMessage(why.isEmpty() ? QStringLiteral("Opptaket er lagret: %1").arg(QFileInfo(path).fileName())
                               : QStringLiteral("Opptaket ble ikke lagret: %1").arg(why));
    return why;
}
