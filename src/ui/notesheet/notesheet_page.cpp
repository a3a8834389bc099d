/*
 * Builds the note sheet page, with the title, the scrollable score view, the control row, the play
 * row and floating panels, and keeps its widgets in step with the playback and the user's
 * settings. The page's state (the loop's ends, count-in, metronome, transposition, which panel is
 * open) lives in fields: every action changes these fields or the playback and then calls rebuild,
 * which redraws the buttons, the number box and the panels from them and ends by placing the
 * panels. The constructor takes over the practice state the Playback keeps across page visits and
 * connects the score view's and the playback's signals to rebuild and _showNumberBox. eventFilter
 * serves the controls, the sliders and the list of keys, and tells once that the score has been
 * painted.
 */
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/notesheet_parts.h"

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
#include "ui/notesheet/progress_panel.h"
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

using namespace notesheet;

NoteSheetPage::NoteSheetPage(double height, double width, UserSettings &us, Score &s, Playback &pb,
                             const PreloadedCanvasElements &images, QWidget *parent)
    : QWidget(parent),
      userSettings(us),
      score(s),
      playback(pb),
      soundPlayer(pb.soundPlayer),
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
    _scoreArea->setWidgetResizable(false);
    _scoreArea->setFocusPolicy(Qt::NoFocus);
    // The score area takes the page's height less scoreAreaShortfall, never less than zero, and
    // the whole width.
    _scoreArea->setFixedSize(int(width), std::max(0, int(height) - scoreAreaShortfall));
    // The practice state belongs to the session, not to the page: a loop, the count-in, the
    // metronome and the transposition set on an earlier visit are still in force.
    _countIn = playback.countIn();
    _metronome = playback.metronome();
    _transpose = playback.builder.transpose;
    if (playback.hasLoop()) {
        _loopStart = playback.loopFirst();
        _loopEnd = playback.loopLast();
    }
    // Without parts no ScoreView is made; the actions then check _scoreView and leave the playback
    // alone.
    if (!score.parts.empty()) {
        _scoreView = new ScoreView(score, preloadedCanvasElements, width, soundIconsVisible);
        // The playback takes the play order and the fermata choice from the settings before the
        // view follows it.
        playback.setPlayAsWritten(_settings().playAsWritten);
        playback.setHoldFermatas(_settings().holdFermatas);
        _scoreView->follow(playback);
        // The voices and the accompaniment switched on the sheet stay through page visits; a preset
        // chosen or changed since sets them anew.
        const std::array<bool, 4> voices = _settings().selectedPreset().pianoSwitches();
        const std::array<bool, 5> switches = {voices[0], voices[1], voices[2], voices[3],
                                              _settings().selectedPreset().accompaniment.piano};
        // The preset is applied to the view only when its switches differ from those the playback
        // took last; otherwise the voices set with toggleVoice on an earlier visit stay.
        if (playback.voicesFromPreset != switches) {
            _scoreView->applyPreset(_settings().selectedPreset());
            playback.voicesFromPreset = switches;
        }
        // The accompaniment's level moved under the sound icons is the preset's, heard while playing.
        connect(_scoreView, &ScoreView::accompanimentLevelChanged, this, [this](double level) {
            _settings().selectedPreset().accompaniment.soundLevel = level;
            userSettings.saveSettings();
            playback.setAccompanimentLevel(level);
        });
        // The practice session goes on where the singer left it on an earlier visit.
        _scoreView->placeAtMeasure(playback.currentMeasure());
        _scoreArea->setWidget(_scoreView);
        // Only a score taller than the area gets the scroll bar's width taken off and the
        // scrolling by staves.
        if (_scoreView->height() > _scoreArea->height()) {
            // Many parts: the vertical scroll bar takes its width from the score, not from its end.
            _scoreView->setAvailableWidth(width - _scoreArea->verticalScrollBar()->sizeHint().width());
            _scrollByStaves();
        }
        // The play button follows playing also when it stops by itself at the end of the score.
        connect(_scoreView, &ScoreView::playingChanged, this, [this](bool playing) {
            if (!playing) {
                _passText.clear();
            }
            rebuild();
        });
        // The measure box shows where the line was moved to (once the move is done).
        connect(&playback, &Playback::moveToMeasure, this, [this] { _showNumberBox(); }, Qt::QueuedConnection);
        // While a repeated measure is heard, the measure box tells which time it is.
        connect(&playback, &Playback::stepStarted, this, [this](int, int measure, int pass, int startsInMs) {
            if (score.parts.empty()) {
                return;
            }
            const auto &measures = score.parts.front()->measures;
            QString text;
            // Only a measure heard more than once gets a pass text; for any other the text stays
            // empty, and applying it clears a pass text still shown.
            if (playback.order().timesPlayed(measure) > 1 && measure < int(measures.size())) {
                // English says "2nd time"; the other languages put the number in their own words.
                const bool english = shownDictionary().languageIndex == 0;
                text = shownText(TextKey::measurePass)
                           .arg(measures[size_t(measure)]->numberValue)
                           .arg(english ? passOrdinal(pass) : QString::number(pass));
            }
            // The text is applied when the step starts sounding, startsInMs later, not when it is
            // handed to the playback. The else branch also runs when the text is unchanged, so the
            // box still follows the measure heard.
            QTimer::singleShot(startsInMs, this, [this, text] {
                if (isPlaying() && _passText != text) {
                    _passText = text;
                    rebuild();
                } else {
                    _showNumberBox(); // the box follows the measure being heard
                }
            });
        });
        if (QWidget *content = _scoreView->scrollArea()->widget()) {
            // The page filters the score's content so that its first paint raises scorePainted
            // (see eventFilter).
            content->installEventFilter(this);
        }
    } else {
        auto *hint = new QLabel(shownText(TextKey::noScoreText));
        hint->setObjectName(QStringLiteral("noScoreText"));
        hint->setAlignment(Qt::AlignCenter);
        _scoreArea->setWidget(hint);
        _scoreArea->setWidgetResizable(true);
    }
    column->addWidget(_scoreArea);

    _buildControlRow(column);
    column->addSpacing(rowGap);
    _buildPlayRow(column);
    column->addStretch(1);

    _buildKeyboard();
    _buildSavedNumbers();
    _buildSliders();
    _buildShortcuts();
    _setTabOrder();

    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setStyleSheet(QStringLiteral(
        "#message { background: #fff4c2; border: 1px solid #c9a400; padding: 4px 10px; font-size: 14px; }"));
    _message->hide();
    _messageTimer = new QTimer(this);
    _messageTimer->setSingleShot(true);
    connect(_messageTimer, &QTimer::timeout, _message, &QWidget::hide);
    // _applyLoop ends with rebuild, so one of the two paths draws the page.
    if (_loopStart >= 0) {
        _applyLoop(); // draws the loop's band; rebuilds
    } else {
        rebuild();
    }
}

NoteSheetPage::~NoteSheetPage()
{
    // The microphone closes first; the music stops with the page that shows it.
    _singAlong.reset();
    playback.stopPlaying();
    // An export under way stops at its next block (its track leaves no file) before the page goes.
    if (_exportThread) {
        if (_job) {
            _job->cancel();
        }
        _exportThread->quit();
        _exportThread->wait();
        delete _job.data();
    }
}

Settings &NoteSheetPage::_settings() { return userSettings.settingsOrDefaults(); }

ScoreView *NoteSheetPage::scoreView() const { return _scoreView; }

bool NoteSheetPage::isPlaying() const { return _scoreView && playback.isPlaying(); }

QToolButton *NoteSheetPage::playButton() const
{
    const auto elements = _playRow->elements();
    // nullptr while the play row has no element at index playPause.
    return elements.size() > playPause ? elements[playPause]->button() : nullptr;
}

// ---------------------------------------------------------------- building

void NoteSheetPage::_buildControlRow(QVBoxLayout *column)
{
    // The row's children are made here in the order of the layout list below.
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
                                  QIcon(QStringLiteral(":/assets/icons/sound123.png")), 25,
                                  shownText(TextKey::tipSoundIcons));
    connect(soundIcons, &QToolButton::clicked, this, &NoteSheetPage::toggleSoundIcons);

    auto *sliders = iconButton(row, QStringLiteral("slidersButton"), materialIcon(MaterialIcons::signal_cellular_alt),
                               controlIconSize, shownText(TextKey::tipSliders));
    connect(sliders, &QToolButton::clicked, this, &NoteSheetPage::toggleSliders);

    _numberBox = new QPushButton(row);
    _numberBox->setObjectName(QStringLiteral("numberBox"));
    _numberBox->setFixedSize(50, 25);
    // TabFocus: the box is reached with Tab but a click does not take the focus from the page.
    _numberBox->setFocusPolicy(Qt::TabFocus);
    _numberBox->setToolTip(shownText(TextKey::tipNumberBox));
    _numberBox->setStyleSheet(QStringLiteral(
        "#numberBox { border: 2px solid black; background: white; color: black; font-size: 16px; padding: 0; }"));
    connect(_numberBox, &QPushButton::clicked, this, &NoteSheetPage::tapNumberBox);

    auto *goTo = iconButton(row, QStringLiteral("goToNumberButton"), materialIcon(iconGoBackToNumber),
                            controlIconSize, shownText(TextKey::tipGoToNumber));
    connect(goTo, &QToolButton::clicked, this, &NoteSheetPage::enter);

    auto *save = iconButton(row, QStringLiteral("saveNumberButton"), materialIcon(MaterialIcons::bookmark_add),
                            controlIconSize, shownText(TextKey::tipSaveNumber));
    connect(save, &QToolButton::clicked, this, &NoteSheetPage::saveNumber);

    auto *saved = iconButton(row, QStringLiteral("savedNumbersButton"), materialIcon(MaterialIcons::bookmark),
                             controlIconSize, shownText(TextKey::tipSavedNumbers));
    connect(saved, &QToolButton::clicked, this, &NoteSheetPage::toggleSavedNumbers);

    _playOrderButton = iconButton(row, QStringLiteral("playOrderButton"), materialIcon(iconRepeat), 20,
                                   shownText(TextKey::tipPlayOrder));
    // An icon alone, as the fermata switch: its words would crowd the row (and were cut in some
    // languages); the tooltip names the order in force.
    _playOrderButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(_playOrderButton, &QToolButton::clicked, this, &NoteSheetPage::togglePlayOrder);

    // An icon alone: the row has no room for more words; its tooltip says what it does.
    _fermataButton = iconButton(row, QStringLiteral("fermataButton"), materialIcon(iconFermata), 20, QString());
    _fermataButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(_fermataButton, &QToolButton::clicked, this, &NoteSheetPage::toggleFermataHolds);

    _transposeBox = new QSpinBox(row);
    _transposeBox->setObjectName(QStringLiteral("transposeBox"));
    _transposeBox->setRange(-maxTranspose, maxTranspose);
    _transposeBox->setValue(_transpose);
    _transposeBox->setFocusPolicy(Qt::TabFocus);
    _transposeBox->setToolTip(withKey(TextKey::tipTranspose,
                                      shownText(TextKey::keyOr).arg(shownText(TextKey::keyShiftPlus).arg(shownText(TextKey::keyUp)),
                                                                    shownText(TextKey::keyShiftPlus).arg(shownText(TextKey::keyDown)))));
    // setTranspose ends in rebuild, which sets the box again only when its value differs, so the
    // box and the page do not call each other without end.
    connect(_transposeBox, &QSpinBox::valueChanged, this, &NoteSheetPage::setTranspose);

    const auto textButton = [row](const QString &name, const QString &text, const QString &tip) {
        auto *button = new QToolButton(row);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { font-size: 16px; font-weight: bold; padding: 0 4px; }"
                                             "QToolButton:checked { background: #ffe9a8; }"));
        return button;
    };
    _loopStartButton = textButton(QStringLiteral("loopStartButton"), QStringLiteral("["),
                                  withKey(TextKey::tipLoopFrom, QStringLiteral("[")));
    _loopStartButton->setCheckable(true);
    // Bound to clicked, not toggled: rebuild's setChecked on these buttons does not set or clear a
    // loop end.
    connect(_loopStartButton, &QToolButton::clicked, this, &NoteSheetPage::setLoopStart);
    _loopEndButton = textButton(QStringLiteral("loopEndButton"), QStringLiteral("]"),
                                withKey(TextKey::tipLoopTo, QStringLiteral("]")));
    _loopEndButton->setCheckable(true);
    connect(_loopEndButton, &QToolButton::clicked, this, &NoteSheetPage::setLoopEnd);
    _countInButton = textButton(QStringLiteral("countInButton"), QStringLiteral("1 2 3"),
                                withKey(TextKey::tipCountIn, QStringLiteral("C")));
    _countInButton->setCheckable(true);
    // Bound to toggled: rebuild's setChecked calls setCountIn again with the same value, whose
    // rebuild then finds the button in step and stops.
    connect(_countInButton, &QToolButton::toggled, this, &NoteSheetPage::setCountIn);
    _metronomeButton = textButton(QStringLiteral("metronomeButton"), QStringLiteral("♩"),
                                  withKey(TextKey::tipMetronome, QStringLiteral("K")));
    _metronomeButton->setCheckable(true);
    connect(_metronomeButton, &QToolButton::toggled, this, &NoteSheetPage::setMetronome);

    _micButton = iconButton(row, QStringLiteral("micButton"), materialIcon(MaterialIcons::mic_off), controlIconSize, QString());
    _micButton->setCheckable(true);
    _micButton->setStyleSheet(QStringLiteral("QToolButton:checked { background: #c8f0d0; }"));
    connect(_micButton, &QToolButton::clicked, this, &NoteSheetPage::toggleSingAlong);

    auto *tracks = textButton(QStringLiteral("practiceTracksButton"), shownText(TextKey::practiceTracks),
                              withKey(TextKey::tipPracticeTracks, shownText(TextKey::keyCtrlPlus).arg(QStringLiteral("E"))));
    tracks->setStyleSheet(QStringLiteral("QToolButton { font-size: 12px; padding: 0 4px; }"));
    connect(tracks, &QToolButton::clicked, this, &NoteSheetPage::openPracticeTracksDialog);

    auto *help = iconButton(row, QStringLiteral("keysHelpButton"), materialIcon(iconKeyboard), controlIconSize,
                            withKey(TextKey::tipKeysHelp, TextKey::keyF1));
    connect(help, &QToolButton::clicked, this, &NoteSheetPage::toggleKeysHelp);

    // Equal space around every item.
    layout->addStretch(1);
    // The order of this list is both the layout's order and the Tab order; the progress button
    // after it has no place in _tabChain.
    for (QWidget *w : {static_cast<QWidget *>(soundIcons), static_cast<QWidget *>(sliders),
                       static_cast<QWidget *>(_numberBox), static_cast<QWidget *>(goTo), static_cast<QWidget *>(save),
                       static_cast<QWidget *>(saved), static_cast<QWidget *>(_playOrderButton), static_cast<QWidget *>(_fermataButton),
                       static_cast<QWidget *>(_transposeBox), static_cast<QWidget *>(_loopStartButton),
                       static_cast<QWidget *>(_loopEndButton), static_cast<QWidget *>(_countInButton),
                       static_cast<QWidget *>(_metronomeButton), static_cast<QWidget *>(_micButton),
                       static_cast<QWidget *>(tracks), static_cast<QWidget *>(help)}) {
        layout->addWidget(w, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        _tabChain << w;
    }
    layout->addWidget(_makeProgressButton(row), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    column->addWidget(row, 0, Qt::AlignHCenter);
}

void NoteSheetPage::_buildPlayRow(QVBoxLayout *column)
{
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
    const QStringList tips{withKey(TextKey::tipFirstMeasure, TextKey::keyHome),
                           withKey(TextKey::tipMeasureBack, TextKey::keyLeft),
                           withKey(TextKey::tipPlay, TextKey::keySpace),
                           shownText(TextKey::tipSkip),
                           withKey(TextKey::tipMeasureForward, TextKey::keyRight),
                           withKey(TextKey::tipLastMeasure, TextKey::keyEnd)};
    const auto elements = _playRow->elements();
    // Names and tips are paired with the row's elements by index; elements beyond either list keep
    // no name and no tip.
    for (int i = 0; i < elements.size() && i < names.size(); ++i) {
        elements[i]->button()->setObjectName(names[i]);
        elements[i]->button()->setToolTip(tips[i]);
        _tabChain << elements[i]->button();
    }
    column->addWidget(_playRow);
}

void NoteSheetPage::_buildSliders()
{
    // The panel starts empty: rebuild makes the speed and volume rows when it opens and deletes
    // them when it closes.
    _slidersPanel = panel(this, QStringLiteral("slidersPanel"));
    _slidersPanel->setFixedSize(slidersWidth, slidersHeight);
    auto *layout = new QVBoxLayout(_slidersPanel);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
}

void NoteSheetPage::setLoopStart()
{
    // With both ends set, either loop button clears the loop instead of moving an end.
    if (!_scoreView || (_loopStart >= 0 && _loopEnd >= 0)) {
        clearLoop();
        return;
    }
    // Loop ends are steps of the play order, not measures; a start set after the end swaps the
    // two: end at step 8 and start pressed at step 12 gives start 8, end 12.
    _loopStart = playback.currentStep();
    if (_loopEnd >= 0 && _loopEnd < _loopStart) {
        std::swap(_loopStart, _loopEnd);
    }
    _applyLoop();
}

void NoteSheetPage::setLoopEnd()
{
    if (!_scoreView || (_loopStart >= 0 && _loopEnd >= 0)) {
        clearLoop();
        return;
    }
    _loopEnd = playback.currentStep();
    // The same swap as for the start: start at step 12 and end pressed at step 8 gives start 8,
    // end 12.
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

void NoteSheetPage::_applyLoop()
{
    // Without a score view steps is 0, so any end set is dropped below and no playback call is
    // made.
    Playback *playback = _scoreView ? &this->playback : nullptr;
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
            // One measure per step, in play order, so after a repeat the band can hold a measure
            // twice or out of order.
            for (int s = _loopStart; s <= _loopEnd; ++s) {
                band.push_back(playback->order().steps[std::size_t(s)].measure);
            }
        } else {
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

void NoteSheetPage::setCountIn(bool on)
{
    _countIn = on;
    playback.setCountIn(on);
    rebuild();
}

void NoteSheetPage::setMetronome(bool on)
{
    _metronome = on;
    playback.setMetronome(on);
    rebuild();
}

void NoteSheetPage::setTranspose(int semitones)
{
    // Held to plus or minus maxTranspose; a running sing-along takes the value at once, the
    // playback in rebuild.
    _transpose = std::clamp(semitones, -maxTranspose, maxTranspose);
    if (_singAlong) {
        _singAlong->setTranspose(_transpose);
    }
    rebuild();
}

// ---------------------------------------------------------------- drawing the state

void NoteSheetPage::rebuild()
{
    // The title tells that the sound is moved: "Deilig er jorden  +2".
    const QString moved = transposeText(_transpose);
    // Without parts the title says there is no score; otherwise the transposition text follows the
    // title when it is not empty.
    _title->setText(score.parts.empty() ? shownText(TextKey::noScoreTitle) : moved.isEmpty() ? score.title : score.title + "  " + moved);
    if (_transposeBox->value() != _transpose) {
        _transposeBox->setValue(_transpose);
    }
    // The transposition reaches the playback only here, so a change of _transpose takes effect
    // through rebuild.
    playback.builder.transpose = _transpose;
    _loopStartButton->setChecked(_loopStart >= 0);
    _loopEndButton->setChecked(_loopEnd >= 0);
    // Compared first, since setChecked emits toggled and so calls setCountIn or setMetronome.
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
        // A negative micVoice means the preset names no voice for the microphone; the tooltip then
        // asks for one.
        const int micVoice = preset.micVoice();
        const QString voice = micVoice >= 0 ? shownVoiceName(micVoice) : QString();
        _micButton->setToolTip(shownText(TextKey::withKey)
                                   .arg(listening         ? shownText(TextKey::micListeningTip).arg(voice)
                                        : voice.isEmpty() ? shownText(TextKey::micChooseVoiceTip)
                                                          : shownText(TextKey::micReadyTip).arg(voice),
                                        QStringLiteral("M")));
    }
    _showNumberBox();
    const bool asWritten = _settings().playAsWritten;
    _playOrderButton->setIcon(materialIcon(asWritten ? iconRepeat : iconStraight));
    _playOrderButton->setText(shownText(asWritten ? TextKey::asWritten : TextKey::straightThrough));
    _playOrderButton->setToolTip(withKey(TextKey::tipPlayOrder, asWritten ? TextKey::asWritten : TextKey::straightThrough));
    // Only a score with repeats or jumps has two orders to choose between.
    _playOrderButton->setEnabled(_scoreView && score.playOrder.hasRepeats());
    const Dictionary &dict = _settings().dictionary;
    const bool holds = _settings().holdFermatas;
    _fermataButton->setIcon(materialIcon(holds ? iconFermata : iconFermataOff));
    _fermataButton->setText(holds ? dict.fermatasHeld() : dict.fermatasInTime());
    _fermataButton->setToolTip(_fermataButton->text() + QStringLiteral(" \u2013 ") + dict.fermataSwitchTip());
    // Only a score with a fermata has anything to hold.
    _fermataButton->setVisible(_scoreView && !score.tempo().fermataHolds.empty());
    if (_scoreView && _scoreView->showSoundIcons() != soundIconsVisible) {
        _scoreView->setShowSoundIcons(soundIconsVisible);
    }
    if (QToolButton *play = playButton()) {
        const bool playing = isPlaying();
        play->setIcon(materialIcon(playing ? MaterialIcons::pause : MaterialIcons::play_arrow));
        play->setToolTip(withKey(playing ? TextKey::tipPause : TextKey::tipPlay, TextKey::keySpace));
    }

    // A panel that opens lies over those opened before it (the progress, the list of keys).
    const bool keyboardOpens = keyboardVisible && _keyboard->isHidden();
    _keyboard->setVisible(keyboardVisible);
    if (keyboardOpens) {
        _keyboard->raise();
    }

    if (numberListVisible) {
        // The list is built anew on every rebuild while it is open, so a number just saved shows
        // at once.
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
            const bool last = i == savedNumbers.size() - 1;
            row->setStyleSheet(QStringLiteral("QPushButton { border: none; %1 background: white; color: black; "
                                              "font-size: 18px; padding: 10px 0; }")
                                   .arg(last ? QString() : QStringLiteral("border-bottom: 1px solid lightgrey;")));
            // Each row's index is taken at build time; the list is built again before savedNumbers
            // can change under it.
            connect(row, &QPushButton::clicked, this, [this, i] { chooseSavedNumber(i); });
            layout->addWidget(row);
        }
        QLabel *none = nullptr;
        if (savedNumbers.isEmpty()) {
            // Nothing saved yet: the panel says how a measure is saved, in a wider panel.
            none = new QLabel(shownText(TextKey::noSavedNumbers), rows);
            none->setObjectName(QStringLiteral("noSavedNumbers"));
            none->setWordWrap(true);
            none->setMargin(10);
            none->setStyleSheet(QStringLiteral("color: black; font-size: 14px;"));
            layout->addWidget(none);
        }
        layout->addStretch(1);
        _savedList->setWidget(rows); // the rows shown before go with their old holder
        const int width = none ? noSavedNumbersWidth : savedNumbersWidth;
        // With three numbers saved the rows take 3 * savedNumberRow, and the panel adds the border
        // at top and bottom; the empty text's height depends on the wider panel's width.
        const int rowsHeight =
            none ? none->heightForWidth(width - 2 * border) : int(savedNumbers.size()) * savedNumberRow;
        // Up to nine numbers the panel grows; beyond that it stays 480 px high and scrolls.
        const int height = savedNumbers.size() > 9 ? savedNumbersMaxHeight : rowsHeight + 2 * border;
        _savedPanel->setFixedSize(width, height);
        if (_savedPanel->isHidden()) {
            _savedPanel->show();
            _savedPanel->raise();
        }
    } else {
        _savedPanel->hide();
    }

    if (slidersVisible) {
        // The sliders are made once each time the panel opens, starting from the playback's values
        // at that moment; their callbacks set the playback directly.
        if (!speedControl) {
            speedControl = std::make_unique<SliderItem>(playback.speedPercent(), 0, 200,
                                                        materialIcon(MaterialIcons::speed), QStringLiteral("%"),
                                                        [this](double value) { playback.setSpeedPercent(value); });
            soundVolumeControl = std::make_unique<SliderItem>(
                playback.volumePercent(), 0, 100, materialIcon(MaterialIcons::volume_up), QStringLiteral("%"),
                [this](double value) { playback.setVolumePercent(value); });
            QWidget *speedRow = speedControl->showSlider(_slidersPanel);
            speedRow->setObjectName(QStringLiteral("speedSlider"));
            QWidget *volumeRow = soundVolumeControl->showSlider(_slidersPanel);
            volumeRow->setObjectName(QStringLiteral("volumeSlider"));
            const QString up = shownText(TextKey::keyUp);
            const QString down = shownText(TextKey::keyDown);
            const QString ctrl = shownText(TextKey::keyCtrlPlus);
            const QString either = shownText(TextKey::keyOr);
            speedRow->setToolTip(withKey(TextKey::tipSpeed, either.arg(up, down)));
            volumeRow->setToolTip(withKey(TextKey::tipVolume, either.arg(ctrl.arg(up), ctrl.arg(down))));
            for (QWidget *row : {speedRow, volumeRow}) {
                for (QToolButton *icon : row->findChildren<QToolButton *>()) {
                    icon->setToolTip(row->toolTip());
                }
            }
            _slidersPanel->layout()->addWidget(speedRow);
            _slidersPanel->layout()->addWidget(volumeRow);
            // A slider with the focus keeps its own keys (arrows, Home, End) from the page's shortcuts.
            for (QSlider *slider : _slidersPanel->findChildren<QSlider *>()) {
                slider->installEventFilter(this);
            }
        }
        if (_slidersPanel->isHidden()) {
            _slidersPanel->show();
            _slidersPanel->raise();
        }
    } else if (speedControl || !_slidersPanel->isHidden()) {
        _slidersPanel->hide();
        qDeleteAll(_slidersPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        speedControl.reset();
        soundVolumeControl.reset();
    }
    _placePanels();
}

void NoteSheetPage::_placePanels()
{
    // Every panel stands with its bottom panelBottomGap above the page's bottom, and never above
    // the page's top.
    const int bottom = height() - panelBottomGap;
    const auto place = [&](QWidget *panelWidget, int left) {
        // Held inside the page: with a page 400 px wide, a panel 300 px wide and a button centre
        // at 350, the left edge is min(200, 100) = 100.
        left = std::max(0, std::min(left, width() - panelWidget->width()));
        panelWidget->move(left, std::max(0, bottom - panelWidget->height()));
    };
    // A panel opens right above the button that opened it, kept inside the page.
    const auto besideButton = [&](QWidget *panelWidget, QWidget *button) {
        // A missing or hidden button puts the panel at the page's centre.
        const int centre = button && button->isVisible() ? button->mapTo(this, QPoint(button->width() / 2, 0)).x()
                                                         : width() / 2;
        place(panelWidget, centre - panelWidget->width() / 2);
    };
    besideButton(_keyboard, _numberBox);
    besideButton(_savedPanel, findChild<QWidget *>(QStringLiteral("savedNumbersButton")));
    besideButton(_slidersPanel, findChild<QWidget *>(QStringLiteral("slidersButton")));
    if (_summaryPanel) {
        // The sing-along summary stands at the left, the progress panel at the right, each 20 px
        // from the edge.
        place(_summaryPanel, 20);
    }
    if (_progressPanel && _progressPanel->isVisible()) {
        place(_progressPanel, width() - _progressPanel->width() - 20);
    }
    if (_message) {
        // The message is at most 560 px wide and 10 px narrower than the page on each side, below
        // the title and over everything else.
        const int w = std::min(width() - 20, 560);
        _message->setFixedWidth(std::max(0, w));
        _message->adjustSize();
        _message->move((width() - _message->width()) / 2, titleHeight + 6);
        _message->raise();
    }
}

void NoteSheetPage::hideEvent(QHideEvent *event)
{
    // Leaving the page closes the microphone; a minimised window keeps listening.
    if (!event->spontaneous()) {
        setSingAlong(false);
    }
    QWidget::hideEvent(event);
}

void NoteSheetPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window was resized with the sheet shown: the score area follows, and the view is laid out anew.
    const QSize area(width(), std::max(0, height() - scoreAreaShortfall));
    // Only a change of the area's size lays the view out anew; a resize that keeps it only places
    // the panels.
    if (_scoreArea && _scoreArea->size() != area) {
        _width = width();
        _height = height();
        _scoreArea->setFixedSize(area);
        if (_scoreView) {
            // Measured with the view's height before it is laid out for the new width.
            const bool tall = _scoreView->height() > area.height();
            _scoreView->setAvailableWidth(width() - (tall ? _scoreArea->verticalScrollBar()->sizeHint().width() : 0));
            if (tall) {
                _scrollByStaves();
            }
        }
    }
    _placePanels();
}

bool NoteSheetPage::eventFilter(QObject *watched, QEvent *event)
{
    // Controls keep their keys first; then a click on the list of keys, the sliders' keys, and the
    // first paint are looked at.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && _focusedControlKeepsKey(watched, event)) {
        return true;
    }
    if (watched == _keysHelp && event->type() == QEvent::MouseButtonPress) {
        _keysHelp->hide(); // a click anywhere on the list closes it
        return true;
    }
    // A focused slider keeps its moving keys; other keys, such as Space, still reach the page's
    // shortcuts.
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QSlider *>(watched)) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return true;
        default:
            break;
        }
    }
    // The first Paint seen on any filtered object other than a slider sets _painted, so
    // scorePainted is emitted once per page.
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
    // Only the flags are cleared; the caller sets the one it opens and calls rebuild, which hides
    // the others.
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

void NoteSheetPage::moveLineToStart()
{
    // Each move goes to the playback only with a score view; rebuild runs either way.
    if (_scoreView) {
        playback.moveToStart();
    }
    rebuild();
}

void NoteSheetPage::moveLineBackward()
{
    if (_scoreView) {
        playback.stepBackward();
    }
    rebuild();
}

void NoteSheetPage::playOrPause()
{
    if (_scoreView) {
        if (playback.isPlaying()) {
            playback.pauseMusic();
        } else {
            // The preset in force is handed over at each start, so a preset changed while paused
            // is heard at the next play.
            playback.playMusic(_settings().selectedPreset());
        }
    }
    rebuild();
}

void NoteSheetPage::skipMeasures()
{
    if (_scoreView) {
        playback.skipMeasures();
    }
    rebuild();
}

void NoteSheetPage::moveLineForward()
{
    if (_scoreView) {
        playback.stepForward();
    }
    rebuild();
}

QString NoteSheetPage::numberBoxText() const
{
    // While a number is typed the box shows it; else the measure where the line stands.
    if (keyboardVisible) {
        // While typing, a space stands for an empty box.
        return numberText.isEmpty() ? QStringLiteral(" ") : numberText;
    }
    // While a repeated measure plays, its pass text comes before the measure's number.
    if (isPlaying() && !_passText.isEmpty()) {
        return _passText;
    }
    if (_scoreView) {
        if (const auto number = currentMeasureNumber()) {
            return *number;
        }
    }
    // Without a score view the box keeps the number typed last.
    return numberText.isEmpty() ? QStringLiteral(" ") : numberText;
}

void NoteSheetPage::_showNumberBox()
{
    const QString boxText = numberBoxText();
    // Unchanged text leaves the box as it is, so the many rebuilds do not resize it.
    if (_numberBox->text() == boxText) {
        return;
    }
    _numberBox->setText(boxText);
    // The box grows for a pass ("5 (2nd time)") and is 50 px wide otherwise.
    _numberBox->setFixedWidth(std::max(50, _numberBox->fontMetrics().horizontalAdvance(boxText) + 14));
}

void NoteSheetPage::togglePlayOrder()
{
    Settings &settings = _settings();
    // The settings are flipped first so the playback and the view read the new order.
    settings.playAsWritten = !settings.playAsWritten;
    playback.setPlayAsWritten(settings.playAsWritten);
    if (_scoreView) {
        _scoreView->orderChanged();
    }
    // The loop's steps belong to the other order: the playback has let it go, and so does the page.
    _loopStart = _loopEnd = -1;
    if (_scoreView) {
        _scoreView->setLoopMeasures({});
    }
    _passText.clear();
    // Saved only when userSettings holds settings of its own, not the defaults _settings() falls
    // back to.
    if (userSettings.settings) {
        userSettings.saveSettings(); // not waited for: the choice is kept for the next start
    }
    rebuild();
}

void NoteSheetPage::toggleFermataHolds()
{
    Settings &settings = _settings();
    // Flipped in the settings first, so rebuild shows the new state on the button.
    settings.holdFermatas = !settings.holdFermatas;
    // Measures built from now on take it; the one sounding finishes as it was handed over.
    playback.setHoldFermatas(settings.holdFermatas);
    if (userSettings.settings) {
        userSettings.saveSettings(); // not waited for: the choice is kept for the next start
    }
    rebuild();
}

void NoteSheetPage::moveLineToEnd()
{
    // Like the other moves, a page without a score view only redraws.
    if (_scoreView) {
        playback.moveToEnd();
    }
    rebuild();
}

// ---------------------------------------------------------------- singing along

