#pragma once
// What the files of the note sheet share: the sizes of its rows and panels,
// its own icons and texts, and the small makers of its buttons and panels.
#include "core/render/material_icons.h"
#include "core/dictionary/dictionary.h"

#include <QFrame>
#include <QIcon>
#include <QString>
#include <QToolButton>

namespace notesheet {

// Icons of the play row and the control row that the shared icon table has no name for.
constexpr char16_t iconGoBackToNumber = 0xe8ba; // a circular arrow around a dot
constexpr char16_t iconArrowLeft = 0xe5de;
constexpr char16_t iconArrowRight = 0xe5df;
constexpr char16_t iconFastForward = 0xe01f;
constexpr char16_t iconRepeat = 0xe040;       // the order of play as written
constexpr char16_t iconStraight = 0xe8e4;     // a flat arrow: straight through
constexpr char16_t iconFermata = 0xe425;      // a timer: fermatas held
constexpr char16_t iconFermataOff = 0xe426;   // a timer struck out: fermatas in time
constexpr char16_t iconKeyboard = 0xe312;     // a keyboard: the list of the page's keys

// How long a message stays under the title.
constexpr int messageMs = 8000;


// Heights of the page's rows; the score area gets what is left (the page height - 124).
constexpr int titleHeight = 24;
constexpr int controlRowHeight = 36;
constexpr int rowGap = 10;
constexpr int scoreAreaShortfall = 80 + 24 + 20;
// Room for the fermata switch where a score has fermatas, and for the longest wording of
// the row's texts (French "Pistes de travail…").
constexpr int controlRowWidth = 720;
// The panels stand on a line this far above the page's bottom.
constexpr int panelBottomGap = 100;
constexpr int keyCell = 60;
constexpr int border = 2;
constexpr int keyboardWidth = 3 * keyCell + 2 * border; // 184
constexpr int savedNumbersWidth = 130;
// The saved numbers' panel while it holds none, wide enough for the few lines that tell how to save one.
constexpr int noSavedNumbersWidth = 240;
constexpr int savedNumberRow = 48;
constexpr int savedNumbersMaxHeight = 480;
constexpr int slidersWidth = 300;
constexpr int slidersHeight = 100;
constexpr int controlIconSize = 24;

// The play row, left to right.
enum PlayRowButton { firstPage, arrowLeft, playPause, fastForward, arrowRight, lastPage };

// A tooltip followed by the key that does the same: "Play (Space)".
inline QString withKey(TextKey tip, const QString &key) { return shownText(TextKey::withKey).arg(shownText(tip), key); }
inline QString withKey(TextKey tip, TextKey key) { return withKey(tip, shownText(key)); }

inline QToolButton *iconButton(QWidget *parent, const QString &name, const QIcon &icon, int size, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    // Reached with Tab, never by a click: a clicked button keeps no focus, so Space and the
    // arrows go on reaching the page.
    button->setFocusPolicy(Qt::TabFocus);
    if (!tip.isEmpty()) {
        button->setToolTip(tip);
    }
    return button;
}

inline QFrame *panel(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: white; border: %2px solid black; }").arg(name).arg(border));
    frame->setAutoFillBackground(true);
    frame->hide();
    return frame;
}

} // namespace notesheet
