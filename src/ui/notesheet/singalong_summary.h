#pragma once
// The summary of a sung run on the note sheet: the part, the notes in tune,
// those late or early, buttons to the measures with the most misses (with a
// check box to loop round the one chosen), saving the take and closing.
#include "core/audio/singing/singalong_run.h"

#include <QFrame>
#include <QStringList>
#include <optional>

class QCheckBox;

class SingAlongSummary : public QFrame {
    Q_OBJECT
public:
    // How many measures with misses it offers at most.
    static constexpr int mostMeasures = 5;

    // result: the run's grades, none when nothing was sung; measureNumbers: the written number of
    // every measure of the score (by index).
    SingAlongSummary(const std::optional<SingAlongResult> &result, const QStringList &measureNumbers,
                     QWidget *parent = nullptr);

signals:
    // A measure's button: go to measure index, and loop round it when loop is set.
    void jumpTo(int index, bool loop);
    void saveTakeAsked();
    void closeAsked();

private:
    QCheckBox *_loop = nullptr;
};
