/*
 * Turns key presses on the note sheet into the page's actions and lists those keys for the help
 * panel. _buildShortcuts binds each key to a window-wide QShortcut whose handler calls a page
 * method such as playOrPause, changeSpeed or keyInNumberBox, while keyLines gives the keys again
 * as text for toggleKeysHelp; the two lists are kept apart, so a new key needs an entry in both.
 * _setTabOrder makes the page the event filter of every control in _tabChain, and
 * _focusedControlKeepsKey, called from that filter, lets a focused button or spin box claim its
 * keys before a shortcut fires. showEvent gives the focus back to the page, and _scrollByStaves
 * makes a tall score step and rest a staff at a time.
 */
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/notesheet_parts.h"

#include "core/audio/playback/playback.h"
#include "core/audio/playback/transpose.h"
#include "core/model/music_model.h"
#include "ui/kit/fields.h"
#include "ui/view/score_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// The keys of the note sheet: playing and moving, the loop, the measure box, speed,
// volume, transposition, count-in, metronome, the voices, the practice tracks, and
// the list of them all (F1 or "?"). The controls are also reached with Tab; a
// control with the focus keeps Space and Enter for itself.

using namespace notesheet;

namespace {

// How far one key press moves the speed and the volume, in percent.
constexpr double keySpeedStep = 10;
// Both steps reach the playback through changeSpeed and changeVolume, which round the result to a
// whole percent and hold it inside the slider's range.
constexpr double keyVolumeStep = 10;

} // namespace

// Each line pairs the key as shown with its meaning, in the order the help grid fills its two
// columns. ctrl, alt and shift are texts with one placeholder that a key's name fills, so
// ctrl.arg(up) is the Ctrl form of the up key's shown name, built from the same key texts the
// tooltips use.
QList<NoteSheetPage::KeyLine> NoteSheetPage::keyLines()
{
    const QString ctrl = shownText(TextKey::keyCtrlPlus);
    const QString alt = shownText(TextKey::keyAltPlus);
    const QString shift = shownText(TextKey::keyShiftPlus);
    const QString up = shownText(TextKey::keyUp);
    const QString down = shownText(TextKey::keyDown);
    return {
        {shownText(TextKey::keySpace), shownText(TextKey::keyPlayPause)},
        {shownText(TextKey::keyLeft), shownText(TextKey::tipMeasureBack)},
        {shownText(TextKey::keyRight), shownText(TextKey::tipMeasureForward)},
        {shownText(TextKey::keyHome), shownText(TextKey::tipFirstMeasure)},
        {shownText(TextKey::keyEnd), shownText(TextKey::tipLastMeasure)},
        {QStringLiteral("0 \u2013 9"), shownText(TextKey::keyMeasureBox)},
        {QStringLiteral("["), shownText(TextKey::tipLoopFrom)},
        {QStringLiteral("]"), shownText(TextKey::tipLoopTo)},
        {up, shownText(TextKey::keyFaster)},
        {down, shownText(TextKey::keySlower)},
        {ctrl.arg(up), shownText(TextKey::keyLouder)},
        {ctrl.arg(down), shownText(TextKey::keySofter)},
        {shift.arg(up), shownText(TextKey::keyTransposeUp)},
        {shift.arg(down), shownText(TextKey::keyTransposeDown)},
        {QStringLiteral("C"), shownText(TextKey::keyCountInOnOff)},
        {QStringLiteral("K"), shownText(TextKey::keyMetronomeOnOff)},
        {alt.arg(QStringLiteral("1 \u2013 4")), shownText(TextKey::keyVoiceOnOff).arg(QStringLiteral("1 \u2013 4"))},
        {QStringLiteral("M"), shownText(TextKey::keySingAlong)},
        {ctrl.arg(QStringLiteral("E")), shownText(TextKey::practiceTracks)},
        {QStringLiteral("P"), shownText(TextKey::keyProgressOnOff)},
        {shownText(TextKey::keyOr).arg(shownText(TextKey::keyF1), QStringLiteral("?")), shownText(TextKey::keyHelpList)},
    };
}

void NoteSheetPage::_buildShortcuts()
{
    // The action is a generic parameter, so each lambda keeps its own type for connect. Window
    // context means a shortcut fires whichever widget of the window has the focus, unless that
    // widget accepts the ShortcutOverride first, as _focusedControlKeepsKey and the slider case in
    // eventFilter do.
    const auto add = [this](const QKeySequence &keys, auto action) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::Key_Space), [this] { playOrPause(); });
    add(QKeySequence(Qt::Key_Left), [this] { moveLineBackward(); });
    add(QKeySequence(Qt::Key_Right), [this] { moveLineForward(); });
    add(QKeySequence(Qt::Key_Home), [this] { moveLineToStart(); });
    add(QKeySequence(Qt::Key_End), [this] { moveLineToEnd(); });
    add(QKeySequence(Qt::Key_BracketLeft), [this] { setLoopStart(); });
    add(QKeySequence(Qt::Key_BracketRight), [this] { setLoopEnd(); });
    add(QKeySequence(Qt::Key_M), [this] { toggleSingAlong(); });
    // Up and Down move the speed, with Ctrl the volume, and with Shift the transposition by one;
    // setTranspose holds the result to plus or minus maxTranspose.
    add(QKeySequence(Qt::Key_Up), [this] { changeSpeed(keySpeedStep); });
    add(QKeySequence(Qt::Key_Down), [this] { changeSpeed(-keySpeedStep); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { changeVolume(keyVolumeStep); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { changeVolume(-keyVolumeStep); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_Up), [this] { setTranspose(_transpose + 1); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_Down), [this] { setTranspose(_transpose - 1); });
    // C and K flip the page's own flag; setCountIn and setMetronome hand the new value on to the
    // playback and redraw the buttons.
    add(QKeySequence(Qt::Key_C), [this] { setCountIn(!_countIn); });
    add(QKeySequence(Qt::Key_K), [this] { setMetronome(!_metronome); });
    add(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { openPracticeTracksDialog(); });
    add(QKeySequence(Qt::Key_P), [this] { toggleProgress(); });
    add(QKeySequence(Qt::Key_F1), [this] { toggleKeysHelp(); });
    add(QKeySequence(Qt::Key_Question), [this] { toggleKeysHelp(); });
    for (int voice = 0; voice < 4; ++voice) {
        // Alt+1 to Alt+4 toggle parts 0 to 3; Qt::Key_1 + voice works because Qt gives the digit
        // keys consecutive codes.
        add(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + voice)), [this, voice] { toggleVoice(voice); });
    }
    // The measure box takes typed numbers: a digit opens it, Enter goes there.
    for (int digit = 0; digit <= 9; ++digit) {
        // A digit pressed while a spin box has the focus does not reach this shortcut: the box
        // claims it through _focusedControlKeepsKey.
        add(QKeySequence(Qt::Key(Qt::Key_0 + digit)), [this, digit] { typeDigitKey(digit); });
    }
    // Return, Enter, Backspace and Escape are shortcuts too, and keyInNumberBox decides what each
    // does; with the number keyboard closed only Escape has an effect.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backspace, Qt::Key_Escape}) {
        add(QKeySequence(key), [this, key] { keyInNumberBox(key); });
    }
}

void NoteSheetPage::typeDigitKey(int digit)
{
    // Without a score there is no measure to go to, so the digit is dropped.
    if (!_scoreView) {
        return;
    }
    // The first digit opens the keyboard through tapNumberBox, which also empties numberText:
    // typing 1 then 2 gives "12" and does not add to a number typed before.
    if (!keyboardVisible) {
        tapNumberBox();
    }
    typeDigit(digit);
}

void NoteSheetPage::keyInNumberBox(Qt::Key key)
{
    // Escape first closes every panel and list it can; this runs whether or not the number
    // keyboard is open.
    if (key == Qt::Key_Escape) {
        closeSingAlongSummary();
        closeProgress();
        if (_keysHelp && _keysHelp->isVisible()) {
            _keysHelp->hide();
        }
        // The saved numbers and the sliders close too; the measure box's keys below.
        if (numberListVisible || slidersVisible) {
            // rebuild runs here only when one of them was open, so a bare Escape does not redraw
            // for nothing.
            numberListVisible = false;
            slidersVisible = false;
            rebuild();
        }
    }
    // From here on only the number keyboard's keys are handled: with it closed, Return, Enter and
    // Backspace do nothing.
    if (!keyboardVisible) {
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enter();
        break;
    case Qt::Key_Backspace:
        backspace();
        break;
    default: // Escape closes the keys, the number typed so far is dropped
        keyboardVisible = false;
        numberText.clear();
        rebuild();
        break;
    }
}

void NoteSheetPage::changeSpeed(double delta)
{
    // Rounded and held to 0..200, the speed slider's range: at 195 percent Up gives 205, held to
    // 200; at 4.4 percent Down gives round(-5.6) = -6, held to 0.
    const double speed = std::clamp(std::round(playback.speedPercent() + delta), 0.0, 200.0);
    // The slider is shown and set before the playback, so the panel opens even when the value does
    // not change at an end of the range.
    _showOnSlider(QStringLiteral("speedSlider"), speed);
    playback.setSpeedPercent(speed);
}

void NoteSheetPage::changeVolume(double delta)
{
    // The same rule with the volume's range 0..100: at 95 percent Ctrl+Up gives 105, held to 100.
    const double volume = std::clamp(std::round(playback.volumePercent() + delta), 0.0, 100.0);
    _showOnSlider(QStringLiteral("volumeSlider"), volume);
    playback.setVolumePercent(volume);
}

void NoteSheetPage::_showOnSlider(const QString &row, double percent)
{
    // The sliders panel opens to show the value the key set; its sliders have one step per percent.
    if (!slidersVisible) {
        // toggleSliders closes the number keyboard and the saved list, opens this panel, and its
        // rebuild makes the slider rows, so the search below finds them right after.
        toggleSliders();
    }
    // The rows are found by the object names rebuild gives them; with no such row or slider the
    // value still reaches the playback through the caller.
    if (QWidget *line = _slidersPanel->findChild<QWidget *>(row)) {
        if (QSlider *slider = line->findChild<QSlider *>()) {
            // percent is already whole after the rounding in changeSpeed and changeVolume, so the
            // cast loses nothing.
            slider->setValue(int(percent));
        }
    }
}

void NoteSheetPage::toggleVoice(int partIndex)
{
    // partIndex indexes score.parts: in a score with two parts, Alt+3 and Alt+4 do nothing.
    if (!_scoreView || partIndex < 0 || partIndex >= int(score.parts.size())) {
        return;
    }
    SoundIconColumn &column = score.parts[std::size_t(partIndex)]->soundIconColumn;
    // A part with any voice on goes silent; a silent part sounds with all its voices.
    const bool on = !column.active();
    // All three flags of the column take the same value, so a part with only some voices on goes
    // fully silent.
    column.flags = {on, on, on};
    // Both views are rebuilt so the sound icons and the page's state shown agree.
    _scoreView->rebuild();
    rebuild();
}

void NoteSheetPage::toggleKeysHelp()
{
    // The list is built on the first call only; later calls just show or hide it.
    if (!_keysHelp) {
        _keysHelp = panel(this, QStringLiteral("keysHelp"));
        auto *column = new QVBoxLayout(_keysHelp);
        column->setContentsMargins(16, 10, 16, 12);
        auto *title = new QLabel(shownText(TextKey::keysTitle), _keysHelp);
        title->setObjectName(QStringLiteral("keysTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        title->setFont(bold);
        column->addWidget(title);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(18);
        grid->setVerticalSpacing(2);
        const QList<KeyLine> lines = keyLines();
        // Two columns of key and meaning, so the list fits a low window.
        const int half = int(lines.size() + 1) / 2;
        for (int i = 0; i < lines.size(); ++i) {
            auto *key = new QLabel(lines[i].keys, _keysHelp);
            QFont keyFont = key->font();
            keyFont.setBold(true);
            key->setFont(keyFont);
            auto *meaning = new QLabel(lines[i].meaning, _keysHelp);
            const int row = i % half;
            const int col = i / half * 2;
            grid->addWidget(key, row, col, Qt::AlignRight);
            grid->addWidget(meaning, row, col + 1);
        }
        column->addLayout(grid);
        // With the page as filter, a mouse press on the list hides it (see eventFilter).
        _keysHelp->installEventFilter(this);
    }
    _keysHelp->setVisible(!_keysHelp->isVisible());
    if (_keysHelp->isVisible()) {
        // The first adjustSize gives the list's natural size; its width is then held to the page's
        // and the second adjustSize fits the height to that width.
        _keysHelp->adjustSize();
        _keysHelp->setFixedWidth(std::min(_keysHelp->sizeHint().width(), width()));
        _keysHelp->adjustSize();
        // Centred in the page, with neither edge pushed above or left of the page's corner when
        // the list is larger than the page.
        _keysHelp->move(std::max(0, (width() - _keysHelp->width()) / 2), std::max(0, (height() - _keysHelp->height()) / 2));
        _keysHelp->raise();
    }
}

bool NoteSheetPage::_focusedControlKeepsKey(QObject *watched, QEvent *event)
{
    // Called from eventFilter only for ShortcutOverride and KeyPress events, which is what makes
    // the cast to QKeyEvent below hold. A widget without the focus gets false, so the page's
    // shortcuts keep its keys.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->hasFocus()) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool pressKey = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (qobject_cast<QAbstractButton *>(widget)) {
        // Accepting a ShortcutOverride makes Qt hand the key to the widget as a normal key press
        // instead of firing the page's shortcut.
        if (event->type() == QEvent::ShortcutOverride && pressKey) {
            event->accept(); // the focused button takes Space and Enter, not play or the measure box
            return true;
        }
        // Space is left to the button's own press handling; Return and Enter become a click here.
        if (event->type() == QEvent::KeyPress && key->key() != Qt::Key_Space && pressKey) {
            static_cast<QAbstractButton *>(widget)->animateClick();
            return true;
        }
    }
    // A focused spin box keeps its arrows, minus, Backspace and plain digits: typing -3 into the
    // transposition box edits the box and neither changes the speed nor opens the measure box.
    if (qobject_cast<QSpinBox *>(widget) && event->type() == QEvent::ShortcutOverride) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Minus:
        case Qt::Key_Backspace:
            event->accept();
            return true;
        default:
            if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 && key->modifiers() == Qt::NoModifier) {
                event->accept();
                return true;
            }
            break;
        }
    }
    return false;
}

void NoteSheetPage::_setTabOrder()
{
    // The controls are chained in the order _buildControlRow and _buildPlayRow appended them to
    // _tabChain, so this runs after both.
    QWidget *previous = nullptr;
    for (QWidget *control : std::as_const(_tabChain)) {
        // TabFocus lets only Tab give these controls the focus; a click leaves it with the page,
        // so Space and the arrows go on working after a button is clicked.
        control->setFocusPolicy(Qt::TabFocus);
        control->installEventFilter(this);
        // The control Tab stands on is framed in blue.
        if (qobject_cast<QToolButton *>(control)) {
            // The focus frame is added to the style sheet the control already has, not put in its
            // place.
            control->setStyleSheet(control->styleSheet()
                                   + QStringLiteral("QToolButton:focus { border: 2px solid #2196f3; border-radius: 3px; }"));
        } else if (control == _numberBox) {
            control->setStyleSheet(control->styleSheet() + QStringLiteral("#numberBox:focus { border-color: #2196f3; }"));
        }
        if (previous) {
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

void NoteSheetPage::_scrollByStaves()
{
    // Needs two parts to measure the distance between staves, and runs its setup once per page.
    if (score.parts.size() < 2 || _scrollsByStaves) {
        return;
    }
    // Set before the staff check, so even with a staff distance of zero or less later calls from
    // resizeEvent return at once and the snapping is connected at most once.
    _scrollsByStaves = true;
    const int staff = int(std::lround(score.parts[1]->vertPos - score.parts[0]->vertPos));
    if (staff <= 0) {
        return;
    }
    // A window too low for every part shows whole staves: the score moves a staff at a time (a
    // turn of the wheel, three steps, is one staff) and comes to rest on a staff's edge.
    QScrollBar *bar = _scoreArea->verticalScrollBar();
    // With a staff of 120 px one step is 40 px, so a wheel turn of three steps moves one staff.
    bar->setSingleStep(std::max(1, staff / 3));
    connect(bar, &QScrollBar::valueChanged, this, [bar, staff](int value) {
        // Values round to the nearest multiple of the staff: with 120 px, 170 becomes (170 + 60) /
        // 120 * 120 = 120 and 190 becomes 240. The maximum itself is left as it is, so the bottom
        // of the score can be reached, and a snapped value past it is held to it. The setValue
        // below calls this again, and then the value is already snapped.
        const int snapped = value >= bar->maximum() ? value : (value + staff / 2) / staff * staff;
        if (snapped != value) {
            bar->setValue(std::min(snapped, bar->maximum()));
        }
    });
}

void NoteSheetPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page, not its first button, has the keys: Space plays, the arrows move. Tab reaches the controls.
    QTimer::singleShot(0, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus) || !_tabChain.contains(focus)) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}
