/*
 * Switches singing along on and off, shows each run's summary and saves its take. setSingAlong
 * makes a SingAlongRun and keeps it only if it starts; its sung points go to the score view. Each
 * runEnded first shows the summary and then records the run in the journal. The run stays in
 * _singAlong until singing is switched off or another run replaces it, and the summary panel is
 * made anew for every run.
 */
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/notesheet_parts.h"

#include "ui/notesheet/singalong_summary.h"
#include "ui/view/score_view.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/playback.h"
#include "core/audio/singing/singalong_run.h"
#include "core/journal/practice_journal.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

// Singing along on the note sheet: the microphone switched on and off, the sung line handed to the
// view, the summary of a run, and its take saved.

using namespace notesheet;

void NoteSheetPage::toggleSingAlong() { setSingAlong(!singAlong()); }

// A run that is kept but no longer listening counts as off, so toggling then starts a new one.
bool NoteSheetPage::singAlong() const { return _singAlong && _singAlong->isListening(); }

void NoteSheetPage::_showMessage(const QString &text)
{
    // An empty text hides the message; each new text restarts the timer for a full messageMs.
    _message->setText(text);
    _message->setVisible(!text.isEmpty());
    _placePanels();
    if (!text.isEmpty()) {
        _messageTimer->start(messageMs);
    }
}

void NoteSheetPage::setSingAlong(bool on)
{
    if (!on) {
        if (_singAlong) {
            _singAlong.reset(); // closes the microphone; the take goes with it
            closeSingAlongSummary();
        }
        // Rebuilt even when nothing was on.
        rebuild();
        return;
    }
    if (singAlong()) {
        return;
    }
    if (!_scoreView) {
        _showMessage(shownText(TextKey::noNotesToSingWith));
        rebuild();
        return;
    }
    const Preset &preset = _settings().selectedPreset();
    const int voice = preset.micVoice();
    auto run = std::make_unique<SingAlongRun>(score, playback, soundPlayer.audioEngine);
    // A non-empty reason means the run did not start; the new run is dropped here and any earlier
    // run stays.
    const QString why = run->start(voice, _settings().micOffsetMs, _transpose);
    if (!why.isEmpty()) {
        // Nothing else changes: what plays goes on playing.
        _showMessage(why);
        rebuild();
        return;
    }
    connect(run.get(), &SingAlongRun::pointsAdded, this, [this](int partIndex, const std::vector<SungPoint> &points) {
        if (_scoreView) {
            _scoreView->addSungPoints(partIndex, points);
        }
    });
    // Qt calls the slots of one signal in connection order, so the summary is shown before the run
    // is recorded and its messages appear.
    connect(run.get(), &SingAlongRun::runEnded, this, &NoteSheetPage::showSingAlongSummary);
    connect(run.get(), &SingAlongRun::runEnded, this, [this] { recordSingAlongRun(); });
    // The journal opened now, not when the first run ends.
    if (PracticeJournal *journal = _practiceJournal()) {
        journal->prepareToRecord();
    }
    // The run is this connection's context, so the connection goes when the run is destroyed; each
    // new start of play closes the last summary.
    connect(&playback, &Playback::playStarted, run.get(), [this] { closeSingAlongSummary(); });
    // Replacing the run destroys any earlier one, and the view's sung line is cleared for the new
    // run.
    _singAlong = std::move(run);
    _scoreView->clearSungLine();
    _showMessage(shownText(TextKey::micListens).arg(shownVoiceName(voice)));
    rebuild();
}

void NoteSheetPage::closeSingAlongSummary()
{
    if (_summaryPanel) {
        _summaryPanel->hide();
    }
}

void NoteSheetPage::showSingAlongSummary()
{
    if (!_singAlong) {
        return;
    }
    // Each run gets a new panel built from its own result; the old panel is deleted, not reused.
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
    summary->raise();
    _placePanels();
}

void NoteSheetPage::jumpToMeasure(int index, bool loop)
{
    if (!_scoreView || score.parts.empty() || index < 0 || std::size_t(index) >= score.parts.front()->measures.size()) {
        return;
    }
    // The index counts the first part's measures; numberText follows so that the page shows that
    // measure's number, and a loop set here is one step long.
    playback.movePositionsToMeasure(index);
    numberText = score.parts.front()->measures[std::size_t(index)]->number;
    if (loop) {
        _loopStart = _loopEnd = playback.currentStep();
        _applyLoop();
    }
    rebuild();
}

void NoteSheetPage::chooseTakeFile()
{
    QString name = score.title.isEmpty() ? shownText(TextKey::takeName) : score.title;
    if (_singAlong) {
        if (const auto result = _singAlong->result()) {
            name += QStringLiteral(" - ") + result->partName;
        }
        // A take of a passage says where it begins (--grade --from-measure reads it from there).
        const int first = _singAlong->runFirstMeasure();
        // A run from the first measure (index 0), or from an index outside the measures, gets no
        // measure in its name.
        if (first > 0 && !score.parts.empty() && std::size_t(first) < score.parts.front()->measures.size()) {
            name += QStringLiteral(" - ")
                    + shownText(TextKey::takeFromMeasure).arg(score.parts.front()->measures[std::size_t(first)]->number);
        }
    }
    // A slash would be read as a folder: "Ave / Verum" sung by Alto is suggested as "Ave - Verum -
    // Alto.wav" in the home folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString suggested = QDir::home().filePath(name + QStringLiteral(".wav"));
    QString path = QFileDialog::getSaveFileName(this, shownText(TextKey::saveTakeTitle), suggested,
                                                shownText(TextKey::wavFilter));
    if (path.isEmpty()) {
        return;
    }
    // The extension is checked without regard to case, so "take.WAV" is kept as it is.
    if (!path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        path += QLatin1String(".wav");
    }
    saveTake(path);
}

QString NoteSheetPage::saveTake(const QString &path)
{
    // An empty reason means the take was saved; the message is shown either way and the reason is
    // returned.
    const QString why = _singAlong ? _singAlong->saveTake(path)
                                   : shownText(TextKey::nothingToSaveMicOff);
    _showMessage(why.isEmpty() ? shownText(TextKey::takeSaved).arg(QFileInfo(path).fileName())
                               : shownText(TextKey::takeNotSaved).arg(why));
    return why;
}
