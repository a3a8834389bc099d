/*
 * A framed question widget with one picture button per voice preset and a close button. Every way
 * out goes through _answer, which hides the frame, calls the chosen callback with the preset index
 * or -1, and deletes the widget later. The buttons are kept in _buttons in label order, so
 * presetButton(i) returns the i-th one. While the frame is shown, an event filter on the top-level
 * window catches an unmodified Escape before any page shortcut gets it.
 */
#include "app/first_start.h"

#include "core/render/material_icons.h"
#include "core/dictionary/dictionary.h"
#include "ui/pages/settings_page.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

FirstStartQuestion::FirstStartQuestion(std::function<void(int)> chosen, QWidget *parent)
    : QFrame(parent), _chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("firstStartQuestion"));
    setStyleSheet(QStringLiteral("#firstStartQuestion { background: white; border: 2px solid #2196f3; border-radius: 8px; }"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 10, 12);

    auto *top = new QHBoxLayout;
    auto *question = new QLabel(shownText(TextKey::firstStartQuestion), this);
    question->setObjectName(QStringLiteral("question"));
    QFont big = question->font();
    big.setPixelSize(20);
    big.setBold(true);
    question->setFont(big);
    top->addWidget(question, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeQuestion"));
    close->setIcon(materialIcon(MaterialIcons::close));
    close->setAutoRaise(true);
    close->setToolTip(shownText(TextKey::close));
    connect(close, &QToolButton::clicked, this, [this] { _answer(-1); });
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const QStringList labels = {shownVoiceName(0), shownVoiceName(1), shownVoiceName(2), shownVoiceName(3),
                                shownDictionary().settingsKor()};
    // The loop stops at the shorter of the five labels and the preset pictures. Fewer pictures
    // give fewer buttons, and presetButton then returns nullptr past them.
    for (int i = 0; i < labels.size() && i < SettingsPage::presetPictures().size(); ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("firstPreset%1").arg(i));
        button->setIcon(QIcon(QStringLiteral(":/") + SettingsPage::presetPictures().at(i)));
        button->setIconSize(QSize(96, 96));
        button->setText(labels.at(i));
        button->setToolTip(labels.at(i));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // i is captured by value, so each button reports its own index.
        connect(button, &QToolButton::clicked, this, [this, i] { _answer(i); });
        row->addWidget(button);
        _buttons << button;
    }
    column->addLayout(row);
    auto *hint = new QLabel(shownText(TextKey::firstStartHint), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
}

QToolButton *FirstStartQuestion::presetButton(int preset) const
{
    // Indices out of range, negatives included, give nullptr instead of reaching at().
    return preset >= 0 && preset < _buttons.size() ? _buttons.at(preset) : nullptr;
}

void FirstStartQuestion::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The question stands over a page whose widgets keep the focus, and the note sheet has an
    // Escape of its own: the window's keys pass here first.
    window()->installEventFilter(this);
}

bool FirstStartQuestion::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses and shortcut overrides on the window are handled, and only while the frame
    // is visible; everything else goes to the base filter unchanged.
    if (watched != window() || !isVisible()
        || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)) {
        return QFrame::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape with any modifier, such as Shift+Escape, is left to the rest of the window.
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) {
        return QFrame::eventFilter(watched, event);
    }
    // Taken from the page's shortcuts while the question shows, so Escape closes the question only.
    event->accept();
    // A ShortcutOverride is only accepted, which keeps a shortcut from firing. The close happens
    // on the KeyPress that follows, so _answer runs once per Escape.
    if (event->type() == QEvent::KeyPress) {
        _answer(-1);
    }
    return true;
}

void FirstStartQuestion::_answer(int preset)
{
    // deleteLater is used rather than delete because _answer runs inside this widget's own clicked
    // handler or event filter.
    hide();
    // An empty callback is skipped; the frame still hides and is deleted.
    if (_chosen) {
        _chosen(preset);
    }
    deleteLater();
}
