/*
 * Lets the singer choose how practice tracks are written (format, level of the other voices,
 * minus-one, speed) and where, and lists the files that will result. The writing itself is left to
 * whoever handles writeRequested. The expected order is: the constructor builds the form and plans
 * once; Write runs _startWriting, which makes the folder, sets _writing, locks the fields and
 * emits; the handler then calls showProgress as often as it likes and showResult once. While
 * _writing is set, Cancel, Escape and the close button emit cancelRequested instead of closing,
 * and showResult clears the flag and unlocks the fields.
 */
#include "ui/notesheet/practice_tracks_dialog.h"

#include "core/audio/export/track_export.h"
#include "core/model/music_model.h"
#include "core/dictionary/dictionary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The formats offered, in the order shown.
constexpr TrackFormat tracksDialogFormats[] = {TrackFormat::mp3, TrackFormat::ogg, TrackFormat::wav};

// The wav case breaks out to the shared return below, so any value not matched by the earlier
// cases also gets the WAV text.
QString tracksDialogFormatName(TrackFormat format)
{
    switch (format) {
    case TrackFormat::mp3:
        return shownText(TextKey::tracksFormatMp3);
    case TrackFormat::ogg:
        return shownText(TextKey::tracksFormatOgg);
    case TrackFormat::wav:
        break;
    }
    return shownText(TextKey::tracksFormatWav);
}

} // namespace

PracticeTracksDialog::PracticeTracksDialog(const Score &score, const PracticeTrackOptions &defaults, QWidget *parent)
    : QDialog(parent), _score(score), _defaults(defaults)
{
    setObjectName(QStringLiteral("practiceTracksDialog"));
    setWindowTitle(shownText(TextKey::tracksTitle));
    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    column->addLayout(form);

    _format = new QComboBox(this);
    _format->setObjectName(QStringLiteral("trackFormat"));
    for (const TrackFormat format : tracksDialogFormats) {
        // The item data stores the enum as an int, and options() casts it back from currentData.
        _format->addItem(tracksDialogFormatName(format), int(format));
        // If defaults.format is not in the list, no index is set here, and the combo keeps the
        // first item it selected on insertion, which is mp3.
        if (format == defaults.format) {
            _format->setCurrentIndex(_format->count() - 1);
        }
    }
    form->addRow(shownText(TextKey::tracksFormat), _format);

    _others = new QSpinBox(this);
    _others->setObjectName(QStringLiteral("othersLevel"));
    _others->setRange(0, 100);
    _others->setSingleStep(5);
    _others->setSuffix(QStringLiteral(" %"));
    // The percent is rounded to the nearest whole number, for example 37.5 becomes 38, and the
    // spin box clamps it to 0 to 100.
    _others->setValue(int(std::lround(defaults.othersPercent)));
    form->addRow(shownText(TextKey::tracksOthers), _others);

    _minus = new QCheckBox(shownText(TextKey::tracksMinus), this);
    _minus->setObjectName(QStringLiteral("minusOne"));
    _minus->setChecked(defaults.minus);
    form->addRow(QString(), _minus);

    _speed = new QSpinBox(this);
    _speed->setObjectName(QStringLiteral("trackSpeed"));
    // A crawling speed would take for ever offline; the tracks start at 10 %.
    _speed->setRange(10, 200);
    _speed->setSingleStep(5);
    _speed->setSuffix(QStringLiteral(" %"));
    // The value is clamped before setValue, so a default of 250.4 becomes 200 and a default of 5
    // becomes 10.
    _speed->setValue(std::clamp(int(std::lround(defaults.speedPercent)), 10, 200));
    form->addRow(shownText(TextKey::tracksSpeed), _speed);

    auto *folderRow = new QHBoxLayout;
    _folder = new QLineEdit(proposedFolder(score.title), this);
    _folder->setObjectName(QStringLiteral("trackFolder"));
    _folder->setMinimumWidth(360);
    folderRow->addWidget(_folder, 1);
    _choose = new QPushButton(shownText(TextKey::tracksChooseFolder), this);
    _choose->setObjectName(QStringLiteral("chooseTrackFolder"));
    // The lambda forwards to the private slot. Fields made later in the constructor need not exist
    // yet, because it only runs on a click.
    connect(_choose, &QPushButton::clicked, this, [this] { _chooseFolder(); });
    folderRow->addWidget(_choose);
    form->addRow(shownText(TextKey::tracksFolder), folderRow);

    // Moved or accompanied as on the note sheet: said here, since a track's name does not tell.
    _settings = new QLabel(practiceTrackSettingsWords(defaults).join(QLatin1Char('\n')), this);
    _settings->setObjectName(QStringLiteral("trackSettings"));
    _settings->setWordWrap(true);
    // When the defaults give no settings words, the joined text is empty and the label stays out
    // of the layout.
    _settings->setVisible(!_settings->text().isEmpty());
    column->addWidget(_settings);

    _plan = new QLabel(this);
    _plan->setObjectName(QStringLiteral("trackPlan"));
    _plan->setWordWrap(true);
    column->addWidget(_plan);

    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("trackProgress"));
    // The range is in thousandths, which matches the permille that showProgress receives.
    _progress->setRange(0, 1000);
    _progress->setTextVisible(false);
    _progress->hide();
    column->addWidget(_progress);

    auto *resultRow = new QHBoxLayout;
    _result = new QLabel(this);
    _result->setObjectName(QStringLiteral("trackResult"));
    _result->setWordWrap(true);
    _result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _result->hide();
    resultRow->addWidget(_result, 1);
    _open = new QPushButton(shownText(TextKey::tracksOpenFolder), this);
    _open->setObjectName(QStringLiteral("openTrackFolder"));
    _open->hide();
    // _writtenTo holds the folder of the last write that was started. The static openFolder hook
    // is used when it is set, and otherwise the desktop's file manager opens it.
    connect(_open, &QPushButton::clicked, this, [this] {
        if (openFolder) {
            openFolder(_writtenTo);
        } else {
            QDesktopServices::openUrl(QUrl::fromLocalFile(_writtenTo));
        }
    });
    resultRow->addWidget(_open);
    column->addLayout(resultRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(shownText(TextKey::cancel), this);
    _cancel->setObjectName(QStringLiteral("cancelTracks"));
    // Cancel goes through reject, so during a write it asks the export to stop instead of closing
    // the dialog.
    connect(_cancel, &QPushButton::clicked, this, &PracticeTracksDialog::reject);
    buttons->addWidget(_cancel);
    _write = new QPushButton(shownText(TextKey::tracksWrite), this);
    _write->setObjectName(QStringLiteral("writeTracks"));
    _write->setDefault(true);
    connect(_write, &QPushButton::clicked, this, [this] { _startWriting(); });
    buttons->addWidget(_write);
    column->addLayout(buttons);

    // Only changes to minus-one and format rebuild the file list. Changes to the other fields do
    // not redraw it.
    connect(_minus, &QCheckBox::toggled, this, [this] { _showPlan(); });
    connect(_format, &QComboBox::currentIndexChanged, this, [this] { _showPlan(); });
    // The first call fills the plan label and sets whether Write can be pressed.
    _showPlan();
}

void PracticeTracksDialog::reject()
{
    // Closing while the tracks are written would leave the export running unseen.
    if (_writing) {
        emit cancelRequested();
        return;
    }
    QDialog::reject();
}

QString PracticeTracksDialog::proposedFolder(const QString &title)
{
    // Music is used when it is a directory. Otherwise Documents is used if it is one. If Documents
    // is not a directory either, the Music path stands as returned, and when that is empty the
    // home folder is used. For example, with no Music folder the result is Documents joined with
    // the sanitised title. simplified() collapses runs of whitespace before safeTrackName sees the
    // title.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString base = music;
    if (!QFileInfo(music).isDir() && QFileInfo(documents).isDir()) {
        base = documents;
    }
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    return QDir(base).filePath(safeTrackName(title.simplified()));
}

PracticeTrackOptions PracticeTracksDialog::options() const
{
    // Starting from _defaults carries over every option the dialog has no field for.
    PracticeTrackOptions options = _defaults;
    options.format = TrackFormat(_format->currentData().toInt());
    options.othersPercent = _others->value();
    options.minus = _minus->isChecked();
    options.speedPercent = _speed->value();
    return options;
}

// The text is trimmed and normalised by cleanPath. Empty text gives an empty string, which
// _startWriting refuses.
QString PracticeTracksDialog::folder() const { return QDir::cleanPath(_folder->text().trimmed()); }

void PracticeTracksDialog::_showPlan()
{
    QStringList names;
    // The plan is recomputed from the current options on every call, so the list always matches
    // what Write would send.
    for (const PracticeTrackPlan &plan : planPracticeTracks(_score, options())) {
        names << plan.fileName;
    }
    // One file name a line: the singer sees exactly what will appear in the folder.
    _plan->setText(shownText(TextKey::tracksPlan).arg(names.size()).arg(QLatin1Char('\n') + names.join(QLatin1Char('\n'))));
    // Write also stays off while writing. This lets showResult call this method to decide whether
    // Write comes back.
    _write->setEnabled(!names.isEmpty() && !_writing);
}

void PracticeTracksDialog::_chooseFolder()
{
    // The folder is usually not made yet, so the picker opens at its parent whenever the folder
    // itself is not an existing directory.
    const QString start = QFileInfo(folder()).isDir() ? folder() : QFileInfo(folder()).absolutePath();
    const QString chosen = QFileDialog::getExistingDirectory(this, shownText(TextKey::tracksFolder), start);
    // An empty result means the picker was cancelled, and the typed folder is kept.
    if (!chosen.isEmpty()) {
        _folder->setText(chosen);
    }
}

void PracticeTracksDialog::_startWriting()
{
    const QString target = folder();
    _result->hide();
    _open->hide();
    // mkpath also creates any missing parents and succeeds when the folder already exists. Only a
    // failure here, or an empty path, stops the write.
    if (target.isEmpty() || !QDir().mkpath(target)) {
        _result->setText(shownText(TextKey::tracksFolderNotMade).arg(target));
        _result->show();
        return;
    }
    // The flag is set before the emit so that reject and _showPlan already see the write under way
    // if the handler reacts straight away.
    _writing = true;
    _writtenTo = target;
    // Write is locked along with the fields. Cancel stays enabled so it can ask for a stop.
    for (QWidget *field : std::initializer_list<QWidget *>{_format, _others, _minus, _speed, _folder, _choose, _write}) {
        field->setEnabled(false);
    }
    _progress->setValue(0);
    _progress->show();
    // The options are read again here, so they reflect the fields exactly as they were when Write
    // was pressed.
    emit writeRequested(target, options());
}

void PracticeTracksDialog::showProgress(int permille, const QString &track)
{
    _progress->setValue(permille);
    // The format string is stored even though the bar's text is hidden, and the tooltip names the
    // track being written.
    _progress->setFormat(track);
    _progress->setToolTip(shownText(TextKey::practiceTracksNow).arg(track));
}

void PracticeTracksDialog::showResult(const QStringList &written, const QStringList &errors, bool cancelled)
{
    _writing = false;
    _progress->hide();
    // Write is left out here. The _showPlan call below re-enables it only if the plan has files.
    for (QWidget *field : std::initializer_list<QWidget *>{_format, _others, _minus, _speed, _folder, _choose}) {
        field->setEnabled(true);
    }
    _showPlan();
    const QString where = QDir::toNativeSeparators(_writtenTo);
    QString text = practiceTracksOutcomeText(int(written.size()), where, cancelled);
    // Errors are put in front of the outcome line only when the run was not cancelled. After a
    // cancel, only the count of written files is shown.
    if (!errors.isEmpty() && !cancelled) {
        text = shownText(TextKey::practiceTracksFailed) + QLatin1Char('\n') + errors.join(QLatin1Char('\n')) +
               QLatin1Char('\n') + text;
    }
    _result->setText(text);
    _result->show();
    // The open button appears only when at least one file was written.
    _open->setVisible(!written.isEmpty());
    // Cancel now reads Close, and because _writing is false, pressing it closes the dialog.
    _cancel->setText(shownText(TextKey::close));
}
