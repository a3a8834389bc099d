/*
 * Builds a one-off summary of a sing-along from an optional result. Without a result it shows only
 * a title and the "heard no singing" line, with Save disabled. With a result it shows in-tune and
 * timing lines and, when some measures had misses, one button per such measure plus a loop box. A
 * measure button emits jumpTo with the measure index and the loop box's state. Save and Close just
 * re-emit as saveTakeAsked and closeAsked.
 */
#include "ui/notesheet/singalong_summary.h"

#include "core/dictionary/dictionary.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int summaryWidth = 380;

} // namespace

SingAlongSummary::SingAlongSummary(const std::optional<SingAlongResult> &result, const QStringList &measureNumbers,
                                   QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("singAlongSummary"));
    setStyleSheet(QStringLiteral("#singAlongSummary { background: white; border: 2px solid black; }"));
    setAutoFillBackground(true);
    setFixedWidth(summaryWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(6);
    // The helper adds a wrapped label to the column, bold for the title, and returns it.
    const auto label = [&](const QString &name, const QString &text, bool bold = false) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setStyleSheet(bold ? QStringLiteral("font-size: 15px; font-weight: bold;")
                              : QStringLiteral("font-size: 14px;"));
        column->addWidget(l);
        return l;
    };
    label(QStringLiteral("summaryTitle"),
          result ? shownText(TextKey::singAlongWith).arg(result->partName) : shownText(TextKey::singAlong), true);
    if (!result) {
        label(QStringLiteral("summaryInTune"), shownText(TextKey::heardNoSinging));
    } else {
        const GradeSummary &sum = result->grading.summary;
        label(QStringLiteral("summaryInTune"), shownText(TextKey::inTune)
                                                   .arg(qRound(sum.inTunePercent))
                                                   .arg(sum.inTune)
                                                   .arg(sum.notes));
        label(QStringLiteral("summaryTiming"), shownText(TextKey::timing)
                                                   .arg(int(lateOrEarlyMs))
                                                   .arg(sum.late)
                                                   .arg(sum.early));
        std::vector<std::pair<int, int>> worst;
        // Measures keep the order given, entries with no misses are skipped, and the list stops at
        // mostMeasures. With a limit of 3 and misses 5, 0, 2, 1, 1, the kept measures are those
        // with 5, 2 and 1.
        for (const auto &[measure, misses] : sum.worstMeasures) {
            if (misses > 0 && int(worst.size()) < mostMeasures) {
                worst.emplace_back(measure, misses);
            }
        }
        if (!worst.empty()) {
            label(QStringLiteral("summaryWorstTitle"), shownText(TextKey::worstMeasures));
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            // The loop box exists only when there are worst measures. The button lambdas read it
            // at click time, after it has been made.
            _loop = new QCheckBox(shownText(TextKey::loopAroundMeasure), this);
            _loop->setObjectName(QStringLiteral("summaryLoop"));
            _loop->setFocusPolicy(Qt::NoFocus);
            for (std::size_t k = 0; k < worst.size(); ++k) {
                const auto [m, misses] = worst[k];
                // Buttons show the measure's printed label, falling back to the 1-based index.
                // Each shows its miss count in brackets.
                const QString number = measureNumbers.value(m, QString::number(m + 1));
                auto *button = new QPushButton(QStringLiteral("%1 (%2)").arg(number).arg(misses), this);
                button->setObjectName(QStringLiteral("worstMeasure%1").arg(k));
                button->setToolTip(shownText(TextKey::goToMeasureMisses).arg(number).arg(misses));
                button->setFocusPolicy(Qt::NoFocus);
                // The signal carries the 0-based measure index, not the printed label.
                connect(button, &QPushButton::clicked, this, [this, m] { emit jumpTo(m, _loop->isChecked()); });
                row->addWidget(button);
            }
            row->addStretch(1);
            column->addLayout(row);
            column->addWidget(_loop);
        }
    }
    auto *actions = new QHBoxLayout;
    auto *save = new QPushButton(shownText(TextKey::saveTakeButton), this);
    save->setObjectName(QStringLiteral("saveTakeButton"));
    save->setFocusPolicy(Qt::NoFocus);
    // Without a result there is no take to save.
    save->setEnabled(result.has_value());
    connect(save, &QPushButton::clicked, this, &SingAlongSummary::saveTakeAsked);
    auto *close = new QPushButton(shownText(TextKey::close), this);
    close->setObjectName(QStringLiteral("closeSummaryButton"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &SingAlongSummary::closeAsked);
    actions->addWidget(save);
    actions->addStretch(1);
    actions->addWidget(close);
    column->addLayout(actions);
    // The frame's height is fitted to the rows that were actually added.
    adjustSize();
}
