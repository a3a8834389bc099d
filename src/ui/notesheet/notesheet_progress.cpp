/*
 * Keeps the practice record of the sung parts and drives the progress panel and the practice plan
 * from it. A finished sing-along run goes through recordSingAlongRun and recordRun into the
 * journal, which _practiceJournal opens lazily and tries to open only once. A kept run then moves
 * the chosen part to the one just sung, and either advances the plan or refreshes the panel.
 * _refreshProgress builds the panel's view from the journal's runs and recent tallies. A plan
 * starts in practiseWeakSpots, and _applyPlanStep sets it up as a counted-in loop at a set speed
 * with singing on; after each kept run, _afterPlanRun asks planPractice for the faster and next
 * offers. _planStep, _planFaster, _planNext and _progressPart are shared by all of these, and a
 * change of part or of the loop clears the plan.
 */
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/notesheet_parts.h"

#include "ui/notesheet/progress_panel.h"
#include "ui/view/score_view.h"
#include "core/audio/playback/playback.h"
#include "core/audio/singing/singalong_run.h"
#include "core/journal/practice_journal.h"
#include "core/journal/practice_plan.h"
#include "core/model/music_model.h"
#include "core/model/part_labels.h"
#include "core/settings/settings.h"

#include <QToolButton>

// The practice journal on the note sheet: each sing-along run kept when it has ended, the
// progress panel of a part, and the practice plan that loops the weak spots.

using namespace notesheet;

namespace {

constexpr char16_t iconProgress = 0xe8e5; // a rising line

// The parts a singer sings (the accompaniment has no progress), by index into the score's parts.
std::vector<int> progressPartsOf(const Score &score)
{
    // Null parts are skipped as well as instrumental ones, so a position in this list is not a
    // score index: with parts soprano, piano, alto the list is {0, 2}.
    std::vector<int> out;
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        if (score.parts[i] && score.parts[i]->instrument != Instrument::instrumental) {
            out.push_back(int(i));
        }
    }
    return out;
}

// The label of a sung part among the score's sung parts: two parts of one name are told apart by
// their voice. The journal finds runs by the part's id, so the label only names them.
QString progressPartLabel(const Score &score, int partIndex)
{
    // position is the part's place among the sung parts, so the label comes from the same distinct
    // labelling the panel uses; for partIndex 2 in {0, 2} it is 1.
    const std::vector<int> parts = progressPartsOf(score);
    std::vector<const Part *> sung;
    qsizetype position = -1;
    for (const int p : parts) {
        if (p == partIndex) {
            position = qsizetype(sung.size());
        }
        sung.push_back(score.parts[std::size_t(p)].get());
    }
    if (position < 0) {
        // A part that is not sung gets its own label alone, and a null part an empty one.
        const Part *part = score.parts[std::size_t(partIndex)].get();
        return part ? ownPartLabel(*part) : QString();
    }
    return distinctPartLabels(sung).value(position);
}

QString passageWords(const Passage &passage, const Part &part)
{
    // Falls back to the 1-based index when the part has no such measure, so an index of 4 past the
    // list reads as "5".
    const auto number = [&part](int index) {
        return index >= 0 && std::size_t(index) < part.measures.size() ? part.measures[std::size_t(index)]->number
                                                                        : QString::number(index + 1);
    };
    return passage.first == passage.last ? shownText(TextKey::passageOneMeasure).arg(number(passage.first))
                                         : shownText(TextKey::passageMeasures).arg(number(passage.first),
                                                                                     number(passage.last));
}

// Whole percents only: 87.6 is shown as "88".
QString planPercent(double v) { return QString::number(qRound(v)); }

} // namespace

ProgressPanel *NoteSheetPage::progressPanel() const { return _progressPanel.data(); }

QToolButton *NoteSheetPage::_makeProgressButton(QWidget *row)
{
    auto *button = iconButton(row, QStringLiteral("progressButton"), materialIcon(iconProgress), controlIconSize,
                              withKey(TextKey::tipProgress, QStringLiteral("P")));
    connect(button, &QToolButton::clicked, this, &NoteSheetPage::toggleProgress);
    return button;
}

PracticeJournal *NoteSheetPage::_practiceJournal()
{
    // Returns null while the journal is switched off, without trying to open it, so switching it
    // on later still opens it.
    if (!_settings().keepPracticeJournal) {
        return nullptr;
    }
    if (!_journal && !_journalTried) {
        // Set before the attempt, so a journal that fails to open is not tried again and its error
        // is shown only once; _journal then stays empty.
        _journalTried = true;
        auto journal = std::make_shared<PracticeJournal>();
        // Any kept notice pending once the journal has been made is shown as a message.
        if (const QString kept = takeJournalKeptNotice(); !kept.isEmpty()) {
            _showMessage(journalKeptSentence(kept));
        }
        if (!journal->isOpen()) {
            _showMessage(shownText(TextKey::journalNotOpened).arg(journal->error()));
            return nullptr;
        }
        _journal = std::move(journal);
    }
    return _journal.get();
}

QString NoteSheetPage::recordSingAlongRun()
{
    // Empty when there is no run or the journal is off; otherwise it is recordRun's reason, which
    // is empty when the run was kept.
    if (!_singAlong || !_settings().keepPracticeJournal) {
        return {};
    }
    const std::optional<SingAlongResult> result = _singAlong->result();
    return result ? recordRun(*result) : QString(); // nothing was sung: no run to keep
}

QString NoteSheetPage::recordRun(const SingAlongResult &sung)
{
    const SingAlongResult *result = &sung;
    // Runs that graded no notes, and part indices outside the score, are dropped without a word;
    // an empty return means nothing went wrong.
    if (!_settings().keepPracticeJournal || result->grading.summary.notes == 0 || result->partIndex < 0
        || std::size_t(result->partIndex) >= score.parts.size()) {
        return {};
    }
    PracticeJournal *journal = _practiceJournal();
    if (!journal) {
        // Opening failed, and its reason was shown when it was tried, so only the bare not-opened
        // text is returned.
        return _journal ? QString() : shownText(TextKey::journalNotOpened).arg(QString());
    }
    const Part &part = *score.parts[std::size_t(result->partIndex)];
    QString location = scoreLocation;
    // A score without a location of its own is identified by the music store's last file location,
    // if those settings exist.
    if (location.isEmpty() && userSettings.musicStoreSettings) {
        location = userSettings.musicStoreSettings->lastFileLocation;
    }
    RunRecord run;
    run.score = scoreIdentity(score, location);
    run.partId = part.id;
    run.partName = progressPartLabel(score, result->partIndex);
    run.when = QDateTime::currentDateTimeUtc();
    run.speedPercent = playback.speedPercent();
    run.transpose = _transpose;
    run.repeatsAsWritten = _settings().playAsWritten;
    run.fermatasHeld = _settings().holdFermatas;
    run.source = RunSource::singAlong;
    run.grading = result->grading;
    const QString why = journal->record(run);
    if (const QString kept = takeJournalKeptNotice(); !kept.isEmpty()) {
        _showMessage(journalKeptSentence(kept));
    }
    // On failure the chosen part and the plan are left as they were.
    if (!why.isEmpty()) {
        _showMessage(shownText(TextKey::runNotRecorded).arg(why));
        return why;
    }
    // The panel follows the part just sung.
    _progressPart = result->partIndex;
    // A loop set or cleared by hand since ends the plan: its offers would be for a passage no longer practised.
    if (_planStep) {
        const auto &steps = playback.order().steps;
        // _applyPlanStep sets the loop on the steps of the passage's first and last measures, so
        // the plan's loop is still in place only if the loop's end steps still fall on those
        // measures.
        const bool planLoop = playback.hasLoop() && std::size_t(playback.loopLast()) < steps.size()
                              && steps[std::size_t(playback.loopFirst())].measure == _planStep->passage.first
                              && steps[std::size_t(playback.loopLast())].measure == _planStep->passage.last;
        if (!planLoop) {
            _planStep.reset();
            _planFaster.reset();
            _planNext.reset();
            if (_progressPanel) {
                _progressPanel->showPlan(QString(), std::nullopt, false);
            }
        }
    }
    // A plan still in place gets new offers from this run; without one, an open panel shows the
    // new run.
    if (_planStep) {
        _afterPlanRun();
    } else if (_progressPanel && _progressPanel->isVisible()) {
        _refreshProgress();
    }
    return {};
}

void NoteSheetPage::toggleProgress()
{
    if (_progressPanel && _progressPanel->isVisible()) {
        closeProgress();
    } else {
        showProgress();
    }
}

void NoteSheetPage::showProgress()
{
    // The panel and its connections are made once; closing only hides it, so they last.
    if (!_progressPanel) {
        auto *panel = new ProgressPanel(this);
        _progressPanel = panel;
        connect(panel, &ProgressPanel::jumpTo, this, [this](int index) { jumpToMeasure(index, false); });
        // The panel sends a position among the sung parts; it is mapped back to a score index, and
        // positions outside the list are ignored.
        connect(panel, &ProgressPanel::partChosen, this, [this](int position) {
            const std::vector<int> parts = progressPartsOf(score);
            if (position >= 0 && std::size_t(position) < parts.size()) {
                chooseProgressPart(parts[std::size_t(position)]);
            }
        });
        connect(panel, &ProgressPanel::practiseAsked, this, [this] { practiseWeakSpots(); });
        connect(panel, &ProgressPanel::fasterAsked, this, &NoteSheetPage::practiseFaster);
        connect(panel, &ProgressPanel::nextPassageAsked, this, &NoteSheetPage::practiseNextPassage);
        connect(panel, &ProgressPanel::closeAsked, this, &NoteSheetPage::closeProgress);
    }
    // Refreshed before it is shown, so it never shows an old view, then raised above the other
    // panels.
    _refreshProgress();
    _progressPanel->show();
    _progressPanel->raise();
    _placePanels();
}

void NoteSheetPage::closeProgress()
{
    if (_progressPanel) {
        _progressPanel->hide();
    }
}

void NoteSheetPage::chooseProgressPart(int partIndex)
{
    // Choosing the part that is already chosen keeps the plan; an index outside the score changes
    // nothing but still refreshes.
    if (partIndex >= 0 && std::size_t(partIndex) < score.parts.size() && partIndex != _progressPart) {
        _progressPart = partIndex;
        // The plan belongs to the part it was made for.
        _planStep.reset();
        _planFaster.reset();
        _planNext.reset();
        if (_progressPanel) {
            _progressPanel->showPlan(QString(), std::nullopt, false);
        }
    }
    if (_progressPanel && _progressPanel->isVisible()) {
        _refreshProgress();
    }
}

void NoteSheetPage::_refreshProgress()
{
    if (!_progressPanel) {
        return;
    }
    const std::vector<int> parts = progressPartsOf(score);
    ProgressView view;
    if (parts.empty()) {
        view.note = shownText(TextKey::noNotesToSingWith);
        _progressPanel->setView(view);
        return;
    }
    PracticeJournal *journal = _settings().keepPracticeJournal ? _practiceJournal() : nullptr;
    // Reached when the chosen part is not one of the sung parts, such as before any part has been
    // chosen.
    if (std::find(parts.begin(), parts.end(), _progressPart) == parts.end()) {
        // At first the part of the voice the microphone listens for; without one, the part sung last.
        const std::vector<int> voiceParts = SingAlongRun::partsOfVoice(score, _settings().selectedPreset().micVoice());
        _progressPart = voiceParts.empty() ? parts.front() : voiceParts.front();
        QDateTime latest;
        // Runs only when no part has the microphone's voice and the journal is open. Each sung
        // part's latest run is compared and the newest wins, with ties keeping the earlier part:
        // if part 2's last run is newer than part 0's, part 2 is chosen. With no runs at all, the
        // first sung part stays.
        for (const int p : voiceParts.empty() && journal ? parts : std::vector<int>()) {
            const std::vector<RunSummary> last = journal->runs(score.textHash, score.parts[std::size_t(p)]->id, 1);
            if (!last.empty() && (!latest.isValid() || last.front().when > latest)) {
                latest = last.front().when;
                _progressPart = p;
            }
        }
    }
    std::vector<const Part *> sungParts;
    for (const int p : parts) {
        sungParts.push_back(score.parts[std::size_t(p)].get());
    }
    // Labels and chosenPart are by position among the sung parts, the same positions that
    // partChosen sends back.
    const QStringList labels = distinctPartLabels(sungParts);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        view.partNames << labels.value(qsizetype(k));
        if (parts[k] == _progressPart) {
            view.chosenPart = int(k);
        }
    }
    const Part &part = *score.parts[std::size_t(_progressPart)];
    for (const auto &m : part.measures) {
        view.measureNumbers << m->number;
    }
    std::vector<RunTallies> recent;
    if (!_settings().keepPracticeJournal) {
        view.note = shownText(TextKey::journalOff);
    } else if (journal) {
        // All runs are listed, but the measures' progress comes only from the last recentRuns
        // tallies; with the journal off or not opened, it is worked out from no tallies.
        view.runs = journal->runs(score.textHash, part.id);
        recent = journal->tallies(score.textHash, part.id, recentRuns);
        if (view.runs.empty()) {
            view.note = shownText(TextKey::progressNoRuns);
        }
    } else {
        view.note = shownText(TextKey::journalNotOpened).arg(QString());
    }
    view.measures = measureProgress(recent, int(part.measures.size()));
    _progressPanel->setView(view);
    _placePanels(); // its height follows what it shows
}

bool NoteSheetPage::practiseWeakSpots()
{
    if (!_scoreView) {
        return false;
    }
    // Shown first because its refresh chooses a part when none is chosen yet, which the check
    // below needs.
    showProgress();
    PracticeJournal *journal = _practiceJournal();
    if (!journal || _progressPart < 0) {
        return false;
    }
    const Part &part = *score.parts[std::size_t(_progressPart)];
    const PlanChoice choice =
        planPractice(journal->tallies(score.textHash, part.id, recentRuns), int(part.measures.size()), std::nullopt);
    // An invalid passage means planPractice found nothing weak to loop, so the plan step is
    // dropped and the panel says so.
    if (!choice.step.passage.valid()) {
        _planStep.reset();
        _progressPanel->showPlan(shownText(TextKey::planNothingWeak), std::nullopt, false);
        _placePanels();
        return false;
    }
    _applyPlanStep(choice.step);
    return true;
}

void NoteSheetPage::practiseFaster()
{
    // Does nothing unless _afterPlanRun has made an offer.
    if (_planFaster) {
        _applyPlanStep(*_planFaster);
    }
}

void NoteSheetPage::practiseNextPassage()
{
    if (_planNext) {
        _applyPlanStep(*_planNext);
    }
}

void NoteSheetPage::_applyPlanStep(const PlanStep &step)
{
    if (!_scoreView || _progressPart < 0) {
        return;
    }
    // The passage's steps in the order of play: its first measure's first pass, and its last measure after that.
    const auto &steps = playback.order().steps;
    int first = -1, last = -1;
    // Finds the first step on the passage's first measure, then the first step from there on its
    // last measure. With steps on measures 0,1,2,3,0,1,2,3 and a passage from 1 to 2, these are
    // steps 1 and 2; a one-measure passage gives the same step twice.
    for (int s = 0; s < int(steps.size()) && last < 0; ++s) {
        if (first < 0 && steps[std::size_t(s)].measure == step.passage.first) {
            first = s;
        }
        if (first >= 0 && steps[std::size_t(s)].measure == step.passage.last) {
            last = s;
        }
    }
    // A passage not found in the order of play leaves everything, the plan included, as it was.
    if (first < 0 || last < 0) {
        return;
    }
    playback.moveToStep(first);
    _loopStart = first;
    _loopEnd = last;
    _countIn = true;
    playback.setCountIn(true);
    playback.setSpeedPercent(step.speedPercent);
    // An open speed slider would show the speed before; it is made anew when opened again.
    slidersVisible = false;
    _planStep = step;
    // The old offers were made for the step before; _afterPlanRun makes new ones after the next
    // kept run.
    _planFaster.reset();
    _planNext.reset();
    _applyLoop(); // rebuilds
    if (!singAlong()) {
        setSingAlong(true); // the runs of the plan are graded and kept
    }
    if (_progressPanel) {
        _progressPanel->showPlan(shownText(TextKey::planSet)
                                     .arg(passageWords(step.passage, *score.parts[std::size_t(_progressPart)]),
                                          planPercent(step.speedPercent)),
                                 std::nullopt, false);
        _placePanels();
    }
}

void NoteSheetPage::_afterPlanRun()
{
    if (!_planStep || _progressPart < 0) {
        return;
    }
    PracticeJournal *journal = _practiceJournal();
    if (!journal) {
        return;
    }
    const Part &part = *score.parts[std::size_t(_progressPart)];
    // Passing the current step lets planPractice judge it and offer a faster speed or the next
    // passage.
    const PlanChoice choice =
        planPractice(journal->tallies(score.textHash, part.id, recentRuns), int(part.measures.size()), _planStep);
    _planFaster = choice.faster;
    _planNext = choice.next;
    const QString passage = passageWords(_planStep->passage, part);
    QString text;
    // Without a share for the last run, the plain plan text is shown. A share at or above
    // masteredShare says the passage is mastered; a lower share names the share still to reach. A
    // share of 72.4 is shown as 72.
    if (!choice.lastShare) {
        text = shownText(TextKey::planSet).arg(passage, planPercent(_planStep->speedPercent));
    } else if (*choice.lastShare >= masteredShare) {
        text = shownText(TextKey::planMastered).arg(planPercent(*choice.lastShare), passage);
    } else {
        text = shownText(TextKey::planKeepGoing)
                   .arg(planPercent(*choice.lastShare), passage, planPercent(masteredShare));
    }
    // Reopens the panel if it was closed, so the outcome of each plan run is seen.
    showProgress();
    _progressPanel->showPlan(text, _planFaster ? std::optional<double>(_planFaster->speedPercent) : std::nullopt,
                             _planNext.has_value());
    _placePanels();
}
