#pragma once
// "Practice tracks…": what will be written (the format, the level of the other
// voices, the minus-one tracks, the speed) and where, set before anything is
// written; then the progress, and at the end how many files went into which
// folder, with a button that opens it. The writing itself is the note sheet's.
#include "core/audio/export/practice_tracks.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class Score;

class PracticeTracksDialog : public QDialog {
    Q_OBJECT
public:
    // score: the score whose tracks are planned (its title names the folder proposed);
    // defaults: the options shown first (the speed in force among them).
    PracticeTracksDialog(const Score &score, const PracticeTrackOptions &defaults, QWidget *parent = nullptr);

    // The folder proposed for a score of this title: a folder named after it in the Music folder,
    // or in the Documents folder where there is no Music folder.
    static QString proposedFolder(const QString &title);

    // The options as set in the dialog.
    PracticeTrackOptions options() const;
    // The folder typed or chosen (not yet made).
    QString folder() const;

    // Shows the writing under way (thousandths done, the track being written).
    void showProgress(int permille, const QString &track);
    // Shows the end: "Done: N files in <folder>" and the button that opens it, or why not.
    void showResult(const QStringList &written, const QStringList &errors, bool cancelled);
    // Whether the tracks are being written now.
    bool isWriting() const { return _writing; }

    // How the folder is opened in the file manager; tests replace it.
    static inline std::function<bool(const QString &folder)> openFolder;

    QComboBox *formatBox() const { return _format; }
    QSpinBox *othersBox() const { return _others; }
    QCheckBox *minusBox() const { return _minus; }
    QSpinBox *speedBox() const { return _speed; }
    QLineEdit *folderEdit() const { return _folder; }
    QPushButton *writeButton() const { return _write; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *openFolderButton() const { return _open; }
    QProgressBar *progressBar() const { return _progress; }
    // What will be written ("5 files: Soprano, …"), then the outcome.
    QLabel *planLabel() const { return _plan; }
    QLabel *resultLabel() const { return _result; }
    // What the tracks carry beyond the voices (transposed, with the accompaniment); hidden when neither.
    QLabel *settingsLabel() const { return _settings; }

    // Escape and the window's close button: while writing they ask the export to stop (as Cancel
    // does) and the dialog stays until it has; otherwise the dialog closes.
    void reject() override;

signals:
    // Write was pressed and the folder exists: the note sheet writes the tracks there.
    void writeRequested(const QString &folder, const PracticeTrackOptions &options);
    // Cancel was pressed while writing.
    void cancelRequested();

private:
    void _showPlan();
    void _chooseFolder();
    void _startWriting();

    const Score &_score;
    PracticeTrackOptions _defaults;
    bool _writing = false;
    QString _writtenTo;
    QComboBox *_format = nullptr;
    QSpinBox *_others = nullptr;
    QCheckBox *_minus = nullptr;
    QSpinBox *_speed = nullptr;
    QLineEdit *_folder = nullptr;
    QPushButton *_choose = nullptr;
    QLabel *_plan = nullptr;
    QLabel *_settings = nullptr;
    QProgressBar *_progress = nullptr;
    QLabel *_result = nullptr;
    QPushButton *_open = nullptr;
    QPushButton *_write = nullptr;
    QPushButton *_cancel = nullptr;
};
