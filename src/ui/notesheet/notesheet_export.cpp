#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/notesheet_parts.h"

#include "ui/kit/dialogs.h"
#include "ui/notesheet/practice_tracks_dialog.h"
#include "ui/view/score_view.h"
#include "core/audio/export/practice_tracks.h"
#include "core/audio/playback/playback.h"
#include "core/base/logging.h"
#include "core/files/score_loading.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"

#include <QProgressDialog>
#include <QThread>

// "Practice tracks…": the dialog that sets them up, and the tracks of the score written on a
// thread of their own, with progress.

using namespace notesheet;

QProgressDialog *NoteSheetPage::practiceTracksProgress() const { return _progress.data(); }

PracticeTracksDialog *NoteSheetPage::practiceTracksDialog() const { return _tracksDialog.data(); }

PracticeTrackOptions NoteSheetPage::practiceTrackDefaults()
{
    Settings &settings = _settings();
    PracticeTrackOptions options;
    options.asWritten = settings.playAsWritten;
    options.holdFermatas = settings.holdFermatas;
    options.transpose = _transpose;
    options.speedPercent = playback.speedPercent() >= 1 ? playback.speedPercent() : 100;
    options.volumePercent = playback.volumePercent();
    settings.checkPresetsAndInstruments();
    options.preset = settings.presets.value(4, settings.selectedPreset()); // the choir preset: all voices
    // The accompaniment as the singer hears it on the note sheet: on or off, at the preset's level.
    options.accompanimentPercent = accompanimentSounding(score) ? settings.selectedPreset().accompaniment.soundLevel : 0;
    return options;
}

void NoteSheetPage::openPracticeTracksDialog()
{
    if (score.parts.empty()) {
        return;
    }
    if (_tracksDialog) {
        _tracksDialog->raise();
        _tracksDialog->activateWindow();
        return;
    }
    auto *dialog = new PracticeTracksDialog(score, practiceTrackDefaults(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _tracksDialog = dialog;
    connect(dialog, &PracticeTracksDialog::writeRequested, this,
            [this](const QString &folder, const PracticeTrackOptions &options) { exportPracticeTracks(folder, &options); });
    connect(dialog, &PracticeTracksDialog::cancelRequested, this, [this] {
        if (_job) {
            _job->cancel();
        }
    });
    connect(this, &NoteSheetPage::practiceTracksProgressed, dialog, &PracticeTracksDialog::showProgress);
    connect(this, &NoteSheetPage::practiceTracksDone, dialog, &PracticeTracksDialog::showResult);
    dialog->open();
}

void NoteSheetPage::exportPracticeTracks(const QString &folder, const PracticeTrackOptions *chosen)
{
    if (_exportThread || score.parts.empty()) {
        return; // one export at a time, and only of a score
    }
    QString location = scoreLocation;
    if (location.isEmpty() && userSettings.musicStoreSettings) {
        location = userSettings.musicStoreSettings->lastFileLocation;
    }
    const PracticeTrackOptions options = chosen ? *chosen : practiceTrackDefaults();
    // Read again on the export's thread, from where the score shown came from (a file, an
    // address, or the bundled example among the resources).
    auto *job = new PracticeTrackExport(
        [location](Score &read) {
            return location.isEmpty() ? shownText(TextKey::noScoreTitle) : loadScoreNow(read, location);
        },
        folder, options, options.speedPercent, options.volumePercent);
    auto *thread = new QThread(this);
    _exportThread = thread;
    _job = job;
    job->moveToThread(thread);

    if (!_tracksDialog) {
        // Started without the dialog: a progress dialog of its own.
        _progress = new QProgressDialog(shownText(TextKey::practiceTracks), shownText(TextKey::cancel), 0, 1000, this);
        _progress->setObjectName(QStringLiteral("practiceTracksProgress"));
        _progress->setWindowTitle(shownText(TextKey::practiceTracks));
        _progress->setMinimumDuration(0);
        _progress->setAutoClose(false);
        _progress->setAutoReset(false);
        _progress->setValue(0);
        connect(_progress, &QProgressDialog::canceled, job, [job] { job->cancel(); }, Qt::DirectConnection);
    }
    connect(job, &PracticeTrackExport::progressed, this, [this](int permille, const QString &track) {
        if (_progress) {
            _progress->setValue(permille);
            _progress->setLabelText(shownText(TextKey::practiceTracksNow).arg(track));
        }
        emit practiceTracksProgressed(permille, track);
    });
    connect(job, &PracticeTrackExport::finished, this,
            [this, thread](const QStringList &written, const QStringList &errors, bool cancelled) {
                if (_progress) {
                    _progress->close();
                    _progress->deleteLater();
                }
                thread->quit();
                if (!errors.isEmpty() && !cancelled) {
                    logLine(QStringLiteral("practice tracks - ") + errors.join(QStringLiteral("; ")));
                    if (!_tracksDialog) {
                        // Told without holding the window; what the writer said is behind "Details".
                        popUpError(this, shownText(TextKey::practiceTracksFailed), errors.join('\n'));
                    }
                }
                emit practiceTracksDone(written, errors, cancelled);
            });
    connect(thread, &QThread::started, job, &PracticeTrackExport::run);
    connect(thread, &QThread::finished, job, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
