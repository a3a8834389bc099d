/*
 * Builds the measure box's number keyboard and the panel of saved measure numbers, and keeps the
 * number being typed in numberText. Both panels are made once and then shown, hidden and sized by
 * rebuild from keyboardVisible and numberListVisible. tapNumberBox and toggleSavedNumbers go
 * through _closePanels, so at most one of the page's panels is open at a time. enter,
 * chooseSavedNumber and the number keys turn numberText into a move of the playback through the
 * first part's measure index.
 */
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/notesheet_parts.h"

#include "ui/view/score_view.h"
#include "core/audio/playback/playback.h"
#include "core/model/music_model.h"

#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The measure box's number keyboard and the saved measure numbers.

using namespace notesheet;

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
        // NoFocus keeps the focus where it was when a key cell is tapped, so the page's shortcuts
        // go on working.
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(cellStyle);
        return button;
    };
    for (int digit = 0; digit <= 9; ++digit) {
        auto *button = cell(QStringLiteral("key") + QString::number(digit));
        button->setText(QString::number(digit));
        connect(button, &QToolButton::clicked, this, [this, digit] { typeDigit(digit); });
        // Digits 1 to 9 fill a 3 by 3 grid row by row and 0 sits below them: 7 gives position 6,
        // row 2, column 0; 0 gives position 9, row 3, column 0, left of the backspace and check
        // cells.
        const int position = digit == 0 ? 9 : digit - 1;
        grid->addWidget(button, position / 3, position % 3);
    }
    auto *back = cell(QStringLiteral("keyBackspace"));
    back->setIcon(materialIcon(MaterialIcons::backspace));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(shownText(TextKey::tipRemoveDigit));
    connect(back, &QToolButton::clicked, this, &NoteSheetPage::backspace);
    grid->addWidget(back, 3, 1);
    auto *check = cell(QStringLiteral("keyCheck"));
    check->setIcon(materialIcon(MaterialIcons::check));
    check->setIconSize(QSize(24, 24));
    check->setToolTip(shownText(TextKey::keyMeasureBox));
    connect(check, &QToolButton::clicked, this, &NoteSheetPage::enter);
    grid->addWidget(check, 3, 2);
    // Four rows of cells plus the panel's border at top and bottom.
    _keyboard->setFixedSize(keyboardWidth, 4 * keyCell + 2 * border);
}

void NoteSheetPage::_buildSavedNumbers()
{
    _savedPanel = panel(this, QStringLiteral("savedNumbersPanel"));
    auto *layout = new QVBoxLayout(_savedPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    _savedList = new QScrollArea(_savedPanel);
    _savedList->setObjectName(QStringLiteral("savedNumbersList"));
    _savedList->setFrameShape(QFrame::NoFrame);
    _savedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _savedList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _savedList->setWidgetResizable(true);
    _savedList->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_savedList);
}

void NoteSheetPage::tapNumberBox()
{
    // A second tap closes the keyboard; either way the number typed so far is dropped.
    const bool open = !keyboardVisible;
    _closePanels();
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
    // At most four digits are kept; a fifth is ignored, though rebuild still runs.
    if (digit >= 0 && digit <= 9 && numberText.size() < 4) {
        numberText += QString::number(digit);
    }
    rebuild();
}

void NoteSheetPage::backspace()
{
    // On an empty number chop does nothing.
    numberText.chop(1);
    rebuild();
}

std::optional<QString> NoteSheetPage::currentMeasureNumber() const
{
    // Empty without parts or measures; the first part's measures stand for the whole score.
    if (score.parts.empty() || score.parts.front()->measures.empty()) {
        return std::nullopt;
    }
    const auto &measures = score.parts.front()->measures;
    // After the end of the score the line stands behind the last measure: that one is meant.
    const int index = std::clamp(playback.currentMeasure(), 0, int(measures.size()) - 1);
    // The measure's own number, not its index, so it can be typed back into the box.
    return QString::number(measures[size_t(index)]->numberValue);
}

void NoteSheetPage::enter()
{
    keyboardVisible = false;
    if (_scoreView) {
        // With nothing typed, Enter does not move: it fills the box with the current measure's
        // number.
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
        // A number already saved is not added again; the list keeps the order numbers were first
        // saved in.
        if (!savedNumbers.contains(*number)) {
            savedNumbers.append(*number);
        }
    }
    rebuild();
}

void NoteSheetPage::chooseSavedNumber(int index)
{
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
    // measureIndex turns the typed text into an index of the first part's measures; the playback
    // then moves there.
    playback.movePositionsToMeasure(score.parts.front()->measureIndex(numberText));
}
