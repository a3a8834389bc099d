#pragma once
// The note sheet: the score's title, the score view, a row for measure numbers,
// the sound icons and the sliders, and a row for playing and moving through the
// score. Three small panels (number keyboard, saved numbers, speed and volume)
// open above the rows, one at a time; a panel that opens lies over those opened
// before it (the progress, the list of keys), and Escape closes them all.
//
// The page keeps its own state while it is shown; every action changes that
// state and brings the controls up to date at once.
#include "ui/pages/app_page.h"
#include "core/journal/plan_step.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class ButtonLine;
class Playback;
class PracticeJournal;
class PracticeTrackExport;
struct PracticeTrackOptions;
class PracticeTracksDialog;
class ProgressPanel;
class PreloadedCanvasElements;
class QLabel;
class QProgressDialog;
class QPushButton;
class QThread;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class Score;
class ScoreView;
class Settings;
class SingAlongRun;
struct SingAlongResult;
class SliderItem;
class SoundPlayer;
class UserSettings;

class NoteSheetPage : public QWidget, public RebuildablePage {
    Q_OBJECT
public:
    // playback: the practice session's, which outlives the page (the page drives it and the view follows it).
    NoteSheetPage(double height, double width, UserSettings &userSettings, Score &score, Playback &playback,
                  const PreloadedCanvasElements &preloadedCanvasElements, QWidget *parent = nullptr);
    ~NoteSheetPage() override;

    UserSettings &userSettings;
    Score &score;
    Playback &playback;
    SoundPlayer &soundPlayer;
    const PreloadedCanvasElements &preloadedCanvasElements;

    // Page state, fresh each time the page is made.
    QString numberText = QStringLiteral("0");
    bool keyboardVisible = false;
    bool numberListVisible = false;
    bool slidersVisible = false;
    bool soundIconsVisible = false;
    QStringList savedNumbers;
    // Made anew each time the sliders panel opens; null while it is closed.
    std::unique_ptr<SliderItem> speedControl;
    std::unique_ptr<SliderItem> soundVolumeControl;

    // The score view; nullptr when the score has no parts.
    ScoreView *scoreView() const;
    // Whether the session is playing (no without a score view).
    bool isPlaying() const;

    // The actions of the controls. Score view operations do nothing without a score view.
    void toggleSoundIcons();
    void toggleSliders();
    void tapNumberBox();
    void toggleSavedNumbers();
    // A digit appends itself while the number has fewer than four characters.
    void typeDigit(int digit);
    // A digit key: opens the measure box with the digit when it is closed, else types it.
    void typeDigitKey(int digit);
    // Enter and Backspace act on the measure box only while its keys are open. Escape closes whatever
    // stands open: the measure box's keys (dropping the number typed), the saved numbers, the sliders,
    // the list of keys, the progress and the sing-along summary.
    void keyInNumberBox(Qt::Key key);
    void backspace();
    // With a number: go to its measure; with an empty box: show the current measure's number.
    void enter();
    // Shows the current measure's number and keeps it in the saved numbers (once).
    void saveNumber();
    // Closes the saved numbers and goes to the one at position index; nothing outside the list.
    void chooseSavedNumber(int index);
    // Moves the score view to the first measure numbered numberText (the first measure when none is).
    void moveToTargetMeasure();
    void moveLineToStart();
    void moveLineBackward();
    void playOrPause();
    void skipMeasures();
    void moveLineForward();
    void moveLineToEnd();
    // Switches between playing the repeats as written and straight through, and stores the choice.
    void togglePlayOrder();
    // Switches between holding fermatas and playing them in time, and stores the choice.
    void toggleFermataHolds();
    // Loop start and end at the current measure (its step in the order of play); with both set, a
    // further press of either clears the loop. Playback loops the passage while both are set.
    void setLoopStart();
    void setLoopEnd();
    void clearLoop();
    // Steps of the loop's start and end; -1 when not set.
    int loopStart() const { return _loopStart; }
    int loopEnd() const { return _loopEnd; }
    // One measure of clicks before playing starts.
    void setCountIn(bool on);
    bool countIn() const { return _countIn; }
    // A click on every beat while playing.
    void setMetronome(bool on);
    bool metronome() const { return _metronome; }
    // Opens the practice tracks dialog ("Practice tracks…"): format, the others' level, minus-one
    // tracks, speed and folder; it writes through exportPracticeTracks and tells where the files went.
    void openPracticeTracksDialog();
    // The dialog while it is open; null otherwise.
    PracticeTracksDialog *practiceTracksDialog() const;
    // What the tracks are written with unless the dialog changes it: the speed, transposition and
    // order of play in force, the others at 30 %, MP3.
    PracticeTrackOptions practiceTrackDefaults();
    // Writes the practice tracks of the score (read again from scoreLocation) into folder on a
    // thread of its own, with chosen (or the defaults). Without the dialog a progress dialog shows
    // the writing; its cancel leaves no half-written file.
    void exportPracticeTracks(const QString &folder, const PracticeTrackOptions *chosen = nullptr);
    // Where the score shown was read from (the last file opened, unless set).
    QString scoreLocation;
    // The progress dialog of an export under way; null otherwise.
    QProgressDialog *practiceTracksProgress() const;

    // Sing-along: the microphone follows the voice whose microphone switch is on (Oppsett) while
    // the score plays, draws the sung pitch over its staff and grades each run. Switching on opens
    // the capture device; when that cannot be done, the message says why and nothing else changes
    // (playing goes on). Switching off, or leaving the page, closes it and drops the take.
    void setSingAlong(bool on);
    bool singAlong() const;
    // Switches sing-along on or off (the microphone button, the M key).
    void toggleSingAlong();
    // The run that follows the microphone; null while sing-along is off.
    SingAlongRun *singAlongRun() const { return _singAlong.get(); }
    // Shows the grades of the last run (the singer's notes in tune, late or early, the measures
    // with most misses); the page shows it by itself when a run has ended.
    void showSingAlongSummary();
    // Hides the summary (its button "Lukk", the Escape key).
    void closeSingAlongSummary();
    // Moves to measure index; with a loop wanted (the summary's check box), loops round it.
    void jumpToMeasure(int index, bool loop);
    // Asks for a file and writes the last run's take there as WAV ("Lagre opptaket…").
    void chooseTakeFile();
    // Writes the last run's take; "" when written, else why not (also shown in the message).
    QString saveTake(const QString &path);

    // Speed and volume moved by delta percent (kept within 0..200 and 0..100), shown on the opened sliders.
    void changeSpeed(double delta);
    void changeVolume(double delta);
    // Part partIndex (0 the first) silent when any of its voices sounds, else sounding with all of them.
    void toggleVoice(int partIndex);
    // Shows or hides the list of the page's keys (F1, "?"; Escape hides it).
    void toggleKeysHelp();
    QWidget *keysHelp() const { return _keysHelp; }
    // A key of the page and what it does, as the list shows it.
    struct KeyLine {
        QString keys;
        QString meaning;
    };
    static QList<KeyLine> keyLines();
    // ---- The practice journal, the progress panel and the practice plan.
    // Keeps the last sing-along run in the practice journal (the page does so when a run has ended);
    // nothing when the settings keep no journal or nothing was sung. "" when kept or not wanted, else why not.
    QString recordSingAlongRun();
    // Keeps result as a run sung now at the page's speed, transposition and order of play (the same
    // path a sing-along run takes; the plan and the progress panel follow it).
    QString recordRun(const SingAlongResult &result);
    // Shows the progress of the chosen part (the microphone's voice at first) of the open score, or
    // brings it up to date; its measures go to their place when clicked.
    void showProgress();
    void closeProgress();
    void toggleProgress();
    // Chooses the part whose progress is shown (index into the score's parts).
    void chooseProgressPart(int partIndex);
    int progressPart() const { return _progressPart; }
    // Loops the weakest passage of the latest runs with the count-in, at a speed managed there (the
    // microphone switched on); false when no measure is weak (the panel says so).
    bool practiseWeakSpots();
    // The plan's offers after a run over its passage at 90 % or better.
    void practiseFaster();
    void practiseNextPassage();
    // The plan's step in force; none before "Practise the weak spots" (or once the loop is changed by hand).
    std::optional<PlanStep> planStep() const { return _planStep; }
    // The progress panel; null until shown, hidden once closed.
    ProgressPanel *progressPanel() const;

    // Moves the sound by semitones (kept within -6..+6; the notes stay as written) from the next measure built on.
    void setTranspose(int semitones);
    int transpose() const { return _transpose; }
    // The text of the measure box: while a repeated measure plays, its number and pass ("5 (2nd time)").
    QString numberBoxText() const;

    // The number of the measure at the line: the last measure's when the line stands after the end;
    // nothing without measures.
    std::optional<QString> currentMeasureNumber() const;

    // Widgets, for the keyboard handling of the window and for tests.
    QLabel *titleLabel() const { return _title; }
    QScrollArea *scoreArea() const { return _scoreArea; }
    QPushButton *numberBox() const { return _numberBox; }
    QToolButton *playOrderButton() const { return _playOrderButton; }
    QToolButton *fermataButton() const { return _fermataButton; }
    QSpinBox *transposeBox() const { return _transposeBox; }
    QToolButton *loopStartButton() const { return _loopStartButton; }
    QToolButton *loopEndButton() const { return _loopEndButton; }
    QToolButton *countInButton() const { return _countInButton; }
    QToolButton *metronomeButton() const { return _metronomeButton; }
    QToolButton *micButton() const { return _micButton; }
    // A short message under the title (sing-along's troubles); hidden when there is none.
    QLabel *message() const { return _message; }
    // The summary of the last run; null until one is shown, hidden once closed.
    QWidget *singAlongSummary() const { return _summaryPanel; }
    QWidget *numberKeyboard() const { return _keyboard; }
    QWidget *savedNumbersPanel() const { return _savedPanel; }
    QScrollArea *savedNumbersList() const { return _savedList; }
    QWidget *slidersPanel() const { return _slidersPanel; }
    ButtonLine *playRow() const { return _playRow; }
    QToolButton *playButton() const;

public slots:
    // Brings the controls up to date with the state (the home page calls it when the page is chosen again).
    void rebuild() override;

signals:
    // The practice tracks export ended: the files written and the errors met.
    void practiceTracksDone(const QStringList &written, const QStringList &errors, bool cancelled);
    // The export is this far (thousandths), writing this track.
    void practiceTracksProgressed(int permille, const QString &track);
    // The score view has painted the score for the first time.
    void scorePainted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Settings &_settings();
    void _buildControlRow(QVBoxLayout *column);
    void _buildPlayRow(QVBoxLayout *column);
    void _buildKeyboard();
    void _buildSavedNumbers();
    void _buildSliders();
    void _buildShortcuts();
    void _showNumberBox();
    void _placePanels();
    void _closePanels();

    double _height;
    double _width;
    QLabel *_title = nullptr;
    QScrollArea *_scoreArea = nullptr;
    QPointer<ScoreView> _scoreView;
    QPushButton *_numberBox = nullptr;
    QToolButton *_playOrderButton = nullptr;
    QToolButton *_fermataButton = nullptr;
    QSpinBox *_transposeBox = nullptr;
    int _transpose = 0;
    QToolButton *_loopStartButton = nullptr;
    QToolButton *_loopEndButton = nullptr;
    QToolButton *_countInButton = nullptr;
    QToolButton *_metronomeButton = nullptr;
    QPointer<QProgressDialog> _progress;
    QPointer<QThread> _exportThread;
    QPointer<PracticeTrackExport> _job;
    QPointer<PracticeTracksDialog> _tracksDialog;
    int _loopStart = -1;
    int _loopEnd = -1;
    bool _countIn = false;
    bool _metronome = false;
    void _applyLoop();
    // The measure and pass now heard, while a repeated measure plays ("" otherwise).
    QString _passText;
    ButtonLine *_playRow = nullptr;
    QWidget *_keyboard = nullptr;
    QWidget *_savedPanel = nullptr;
    QScrollArea *_savedList = nullptr;
    QWidget *_slidersPanel = nullptr;
    bool _painted = false;
    QToolButton *_micButton = nullptr;
    QLabel *_message = nullptr;
    QTimer *_messageTimer = nullptr;
    QWidget *_summaryPanel = nullptr;
    std::unique_ptr<SingAlongRun> _singAlong;
    // The practice journal, opened at its first use (null before, and when it could not be opened).
    PracticeJournal *_practiceJournal();
    QToolButton *_makeProgressButton(QWidget *row);
    void _refreshProgress();
    void _applyPlanStep(const PlanStep &step);
    void _afterPlanRun();
    std::shared_ptr<PracticeJournal> _journal;
    bool _journalTried = false;
    QPointer<ProgressPanel> _progressPanel;
    int _progressPart = -1;
    std::optional<PlanStep> _planStep;
    std::optional<PlanStep> _planFaster;
    std::optional<PlanStep> _planNext;
    void _showMessage(const QString &text);
    QWidget *_keysHelp = nullptr;
    // A control reached with Tab keeps Space and Enter (and a spin box its arrows and digits) from the page's keys.
    bool _focusedControlKeepsKey(QObject *watched, QEvent *event);
    // Makes the controls reachable with Tab, in the order they stand.
    void _setTabOrder();
    QList<QWidget *> _tabChain;
    // Opens the sliders panel and puts the slider of that row at percent.
    void _showOnSlider(const QString &row, double percent);
    // Lets the score area scroll a staff at a time and rest on whole staves.
    void _scrollByStaves();
    bool _scrollsByStaves = false;
};
