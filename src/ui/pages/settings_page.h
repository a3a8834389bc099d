#pragma once
// The page "Oppsett": the user's and the group's names, the language of the
// texts, the preset that decides which voices sound, for each voice of that
// preset whether it sounds and how loud and whether the microphone listens for
// it, the calibration of the microphone, and the address of the score server.
//
// Every change is stored at once. A typed text is stored when its field loses
// the focus, and also when the page is left or drawn anew, so nothing typed
// is lost to a click on the menu line (which takes no focus).
#include "ui/pages/app_page.h"
#include "core/settings/settings.h"
#include "ui/kit/fields.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class DropdownAndPictures;
class MicCalibration;
class Microphone;
class QPushButton;
class QTimer;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QToolButton;
class QUrl;
class QVBoxLayout;

class SettingsPage : public QWidget, public RebuildablePage {
    Q_OBJECT
public:
    // The home page's switch of the content page; after a change of language the page asks for
    // itself again, so the whole window is drawn in the new language.
    using PageSwitch = std::function<void(AppPage page)>;

    SettingsPage(double width, double height, UserSettings &userSettings, PageSwitch setContentPage = {},
                 QWidget *parent = nullptr);
    ~SettingsPage() override;

    UserSettings &userSettings;

    // The fields, made anew at every drawing from the stored settings.
    std::unique_ptr<InputField> userName;
    std::unique_ptr<InputField> groupName;
    std::unique_ptr<InputField> makerUrlField;
    std::unique_ptr<DropDownIconField> language;

    // The pictures of the preset chooser, in the order of the presets.
    static const QStringList &presetPictures();
    // Decodes the preset pictures and the flags into the toolkit's pixmap cache, so the first
    // opening of the page does not wait for them (the home page calls it when it is idle).
    static void preloadPictures();

    // The actions of the controls; each stores the settings. Positions outside 0..4 (presets) or
    // the preset's voices do nothing. The row after the voices (4) is the accompaniment's: its
    // piano switch and level, and no microphone (its widgets have accessors of their own).
    void choosePreset(int index);
    void togglePiano(int voice);
    // Lets the microphone listen for this voice of the preset, or for none when it already did.
    void toggleMic(int voice);
    void setSoundLevel(int voice, double level);
    // Stores the language and draws the window anew in it; an unknown name is English.
    void chooseLanguage(const QString &name);
    // Opens the maker's address in the browser; when that cannot be done, the alert "Could not
    // launch <address>" (in the language shown) titled with the address's host.
    void openShop();
    // How openShop hands an address to the system: QDesktopServices::openUrl, which says whether
    // the address could be opened. Tests replace it to play a system that cannot.
    static inline std::function<bool(const QUrl &)> openInBrowser;
    // Plays the calibration's clicks and listens for the singer's claps; the delay found is stored
    // (micOffsetMs) and shown. Without a microphone, or without a result, the status says why and
    // nothing is stored. Returns at once: the page polls the capture on a timer.
    void calibrateMicrophone();
    // Whether a calibration is under way.
    bool isCalibrating() const;
    // "Delay: 37 ms" in the language shown.
    static QString delayText(double offsetMs);

    // The typed names and server address into the settings, stored when they differ from what is
    // stored. An address that is no http(s) address is not stored; the field says why.
    void storeTypedTexts();

    // The parts, for tests and benchmarks.
    QLabel *heading() const { return _heading; }
    QLineEdit *userNameEdit() const { return _userNameEdit; }
    QLineEdit *groupNameEdit() const { return _groupNameEdit; }
    QLineEdit *makerUrlEdit() const { return _makerUrlEdit; }
    // Scrolls to the score server's field and puts the cursor in it (the store's way here).
    void focusServerField();
    // What the server field says (refusal, or the address the environment sets); hidden when nothing.
    QLabel *makerUrlMessage() const { return _makerUrlMessage; }
    QToolButton *shopButton() const { return _shopButton; }
    QComboBox *languageChooser() const { return _languageChooser; }
    DropdownAndPictures *presetChooser() const { return _presetChooser; }
    // The parts of a voice row; nullptr outside the voices. The piano button's property
    // "sounding" tells which of its two icons it shows.
    QLabel *voiceName(int voice) const { return _rowPart(_voiceNames, voice); }
    QToolButton *pianoButton(int voice) const { return _rowPart(_pianoButtons, voice); }
    // The microphone switch; its property "listening" tells which of its two icons it shows.
    QToolButton *micButton(int voice) const { return _rowPart(_micButtons, voice); }
    QSlider *levelSlider(int voice) const { return _rowPart(_sliders, voice); }
    QLabel *levelLabel(int voice) const { return _rowPart(_levelLabels, voice); }
    // The accompaniment's row after the voices: its name, piano switch ("sounding"), level and label.
    QLabel *accompanimentName() const { return _accompanimentName; }
    QToolButton *accompanimentPianoButton() const { return _accompanimentPiano; }
    QSlider *accompanimentSlider() const { return _accompanimentSlider; }
    QLabel *accompanimentLevelLabel() const { return _accompanimentLevel; }
    QScrollArea *list() const { return _scroll; }
    // The arrow at the list's bottom edge while fields lie below it (a low window); hidden otherwise.
    QToolButton *moreBelow() const { return _moreBelow; }
    QPushButton *calibrateButton() const { return _calibrateButton; }
    // What the calibration says: the stored delay, the request to clap, or why there is no result.
    QLabel *calibrationStatus() const { return _calibrationStatus; }

public slots:
    // Draws the page anew from the settings, after storing what was typed.
    void rebuild() override;

signals:
    // The page has painted for the first time (sent once the whole frame is done).
    void firstPainted();
    // A calibration has ended (stored or not); the status shows the outcome.
    void calibrationFinished();
    // A choice of preset or language has been drawn.
    void redrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Settings &_settings();
    // The voice group of row voice (the accompaniment's after the voices); nullptr outside them.
    InstrumentGroup *_groupOfRow(int voice);
    void _build();
    void _buildVoiceRows();
    void _showMakerUrlMessage(const QString &refusal);
    bool _storeMakerUrl();
    void _placeLanguageChooser();
    void _placeMoreBelow();
    QToolButton *_moreBelow = nullptr;
    void _showMicSwitches();
    void _pollCalibration();
    void _showCalibrationStatus(const QString &text);
    // "Delay: 12 ms" for the delay stored, in the language shown; "" while none is.
    QString _storedDelayText();
    template <typename T>
    static T *_rowPart(const QList<T *> &parts, int voice)
    {
        return voice >= 0 && voice < parts.size() ? parts.at(voice) : nullptr;
    }

    PageSwitch _setContentPage;
    bool _painted = false;
    bool _rebuildQueued = false;

    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QLabel *_heading = nullptr;
    QLineEdit *_userNameEdit = nullptr;
    QLineEdit *_groupNameEdit = nullptr;
    QLineEdit *_makerUrlEdit = nullptr;
    QLabel *_makerUrlMessage = nullptr;
    QToolButton *_shopButton = nullptr;
    QComboBox *_languageChooser = nullptr;
    DropdownAndPictures *_presetChooser = nullptr;
    QWidget *_voiceBox = nullptr;
    QVBoxLayout *_voiceLayout = nullptr;
    QList<QLabel *> _voiceNames;
    QList<QToolButton *> _pianoButtons;
    QList<QSlider *> _sliders;
    QList<QLabel *> _levelLabels;
    QList<QToolButton *> _micButtons;
    QLabel *_accompanimentName = nullptr;
    QToolButton *_accompanimentPiano = nullptr;
    QSlider *_accompanimentSlider = nullptr;
    QLabel *_accompanimentLevel = nullptr;
    QPushButton *_calibrateButton = nullptr;
    QLabel *_calibrationStatus = nullptr;

    // Declared after the microphone, so the calibration goes first: it stops the microphone.
    std::unique_ptr<Microphone> _microphone;
    std::unique_ptr<MicCalibration> _calibration;
    QTimer *_calibrationTimer = nullptr;
    QString _calibrationText;     // kept across redrawings of the page
    QString _calibrationLanguage; // the language _calibrationText is worded in; "" before the first drawing
};
