#pragma once
// The first start's question: "Which part do you sing?", the five presets as
// pictures. The choice becomes the preset in force (the singer's voice in front),
// so the first score heard is heard as the singer needs it. Asked once: a choice,
// or closing the question (its × or Escape), stores the settings, and a later
// start finds them.
#include <QFrame>
#include <QList>
#include <functional>

class QToolButton;

class FirstStartQuestion : public QFrame {
    Q_OBJECT
public:
    // chosen: called with the preset's position (0 Soprano … 4 the choir), or -1 when closed unanswered.
    explicit FirstStartQuestion(std::function<void(int preset)> chosen, QWidget *parent = nullptr);

    // The picture button of a preset; nullptr outside 0..4.
    QToolButton *presetButton(int preset) const;

protected:
    // Escape, wherever the window's focus stands, closes the question as its × does.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _answer(int preset);
    std::function<void(int)> _chosen;
    QList<QToolButton *> _buttons;
};
