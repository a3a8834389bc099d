/*
 * Writes practice tracks of the shown score on a thread of their own while a progress dialog
 * follows them. choosePracticeTracksFolder asks for a folder and hands it to exportPracticeTracks.
 * That method builds the options from the settings and makes a PracticeTrackExport job that reads
 * the score anew from its location. It moves the job to a new QThread and connects progress,
 * cancel and finish. _exportThread and _job mark the export under way and _progress holds its
 * dialog. When the job finishes, the dialog closes and the thread quits, and the thread's end
 * deletes both job and thread. Errors of an export that was not cancelled are logged and shown,
 * and practiceTracksDone reports every outcome.
 */
#include "ui/pages/notesheet_page.h"
#include "ui/pages/notesheet_parts.h"

#include "ui/kit/dialogs.h"
#include "ui/view/score_view.h"
#include "core/audio/export/practice_tracks.h"
#include "core/audio/playback/playback.h"
#include "core/base/logging.h"
#include "core/files/score_loading.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"

#include <QFileDialog>
#include <QProgressDialog>
#include <QThread>

// "Practice tracks…": the tracks of the score written on a thread of their own, with progress.

using namespace notesheet;

QProgressDialog *NoteSheetPage::practiceTracksProgress() const { return _progress.data(); }

void NoteSheetPage::choosePracticeTracksFolder()
{
    // An empty folder means the dialog was cancelled, so nothing is written.
    const QString folder = QFileDialog::getExistingDirectory(this, shownText(TextKey::practiceTracks));
    if (!folder.isEmpty()) {
        exportPracticeTracks(folder);
    }
}

void NoteSheetPage::exportPracticeTracks(const QString &folder)
{
    // A set _exportThread rejects a second export, and a page without parts has nothing to write.
    if (_exportThread || score.parts.empty()) {
        return; // one export at a time, and only of a score
    }
    // The job reads the score itself from this location; a score without one of its own falls back
    // to the last file the music store opened.
    QString location = scoreLocation;
    if (location.isEmpty() && userSettings.musicStoreSettings) {
        location = userSettings.musicStoreSettings->lastFileLocation;
    }
    Settings &settings = _settings();
    PracticeTrackOptions options;
    options.asWritten = settings.playAsWritten;
    options.holdFermatas = settings.holdFermatas;
    options.transpose = _transpose;
    // The presets are checked before index 4 is read; with fewer than five presets, value() gives
    // the selected preset instead.
    settings.checkPresetsAndInstruments();
    options.preset = settings.presets.value(4, settings.selectedPreset()); // the choir preset: all voices
    // The accompaniment as the singer hears it on the note sheet: on or off, at the preset's level.
    options.accompanimentPercent = accompanimentSounding(score) ? settings.selectedPreset().accompaniment.soundLevel : 0;
    // The loader captures the location by value because it runs on the export thread after this
    // method has returned.
    auto *job = new PracticeTrackExport([location](Score &read) { return loadScoreNow(read, location); }, folder,
                                        options, playback.speedPercent(), playback.volumePercent());
    auto *thread = new QThread(this);
    _exportThread = thread;
    _job = job;
    // The job is made without a parent so that it can move; from here on its slots run on the
    // export thread.
    job->moveToThread(thread);

    // The range 0 to 1000 matches the permille values that progressed reports.
    _progress = new QProgressDialog(shownText(TextKey::practiceTracks), shownText(TextKey::cancel), 0, 1000, this);
    _progress->setObjectName(QStringLiteral("practiceTracksProgress"));
    _progress->setWindowTitle(shownText(TextKey::practiceTracks));
    _progress->setMinimumDuration(0);
    // With auto close and auto reset off, reaching 1000 leaves the dialog up; only the finished
    // handler closes it.
    _progress->setAutoClose(false);
    _progress->setAutoReset(false);
    _progress->setValue(0);
    // Direct connection: the export thread is busy inside run and would not take a queued call
    // until the run ends, so cancel is called at once from the dialog's thread.
    connect(_progress, &QProgressDialog::canceled, job, [job] { job->cancel(); }, Qt::DirectConnection);
    connect(job, &PracticeTrackExport::progressed, this, [this](int permille, const QString &track) {
        if (_progress) {
            _progress->setValue(permille);
            _progress->setLabelText(shownText(TextKey::practiceTracksNow).arg(track));
        }
    });
    connect(job, &PracticeTrackExport::finished, this,
            [this, thread](const QStringList &written, const QStringList &errors, bool cancelled) {
                if (_progress) {
                    _progress->close();
                    _progress->deleteLater();
                }
                // Quitting ends the thread's loop, and its finished signal then deletes the job
                // and the thread (the connections below).
                thread->quit();
                // A cancelled export reports no errors to the user, only through
                // practiceTracksDone.
                if (!errors.isEmpty() && !cancelled) {
                    logLine(QStringLiteral("practice tracks - ") + errors.join(QStringLiteral("; ")));
                    // Told without holding the window; what the writer said is behind "Details".
                    popUpError(this, shownText(TextKey::practiceTracksFailed), errors.join('\n'));
                }
                emit practiceTracksDone(written, errors, cancelled);
            });
    // run starts only once the thread's event loop is running, after every connection above is in
    // place.
    connect(thread, &QThread::started, job, &PracticeTrackExport::run);
    connect(thread, &QThread::finished, job, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
