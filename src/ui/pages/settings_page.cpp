/*
 * Builds and runs the settings page. It shows a scroll list with the name fields, a preset
 * chooser, one row per voice of the chosen preset plus an accompaniment row, a microphone
 * calibration, a journal row and a server address field. A language chooser and a "more below"
 * arrow are placed by hand over the list. _build makes every widget from the stored settings, and
 * _buildVoiceRows remakes only the voice rows when the preset changes. rebuild stores what was
 * typed, then throws the widgets away and builds them again. The preset, piano, microphone, level
 * and language actions edit the Settings reached through _settings(), save at once, and then
 * update only the widgets they touch; the calibration and its status text live in members, so they
 * outlast a redrawing.
 */
#include "ui/pages/settings_page.h"

#include "core/audio/engine/audio_engine.h"
#include "core/audio/singing/calibration.h"
#include "core/audio/singing/microphone.h"
#include "core/render/material_icons.h"
#include "core/base/logging.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/pages/settings_journal.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The page's inner margin, also used to place the language chooser and the arrow by hand, since
// neither sits in a layout.
constexpr int pageMargin = 16;
// The language chooser lies over the list's top right corner, this much above its top.
constexpr int languageAboveList = 15;
constexpr int languageWidth = 140;
constexpr int headingHeight = 48;
constexpr int voiceNameWidth = 90;
constexpr int pianoIconSize = 28;
constexpr int levelSteps = 100;
const QColor blueGrey(0x60, 0x7d, 0x8b);
const QColor refusalRed(0xc6, 0x28, 0x28);

// Returns the plain piano glyph while the voice sounds; otherwise draws a slash across a 48-pixel
// black piano.
QIcon pianoIcon(bool sounding)
{
    if (sounding) {
        return materialIcon(MaterialIcons::piano);
    }
    // The icon font has no crossed-out piano: the piano with a slash over it, cut free from the
    // glyph by a white rim as the font's own "off" icons are.
    constexpr int size = 48;
    QPixmap crossed = materialPixmap(MaterialIcons::piano, Qt::black, size);
    QPainter painter(&crossed);
    painter.setRenderHint(QPainter::Antialiasing);
    // With size 48 the slash runs from (5.76, 3.84) to (42.24, 44.16), nearly corner to corner.
    const QLineF slash(size * 0.12, size * 0.08, size * 0.88, size * 0.92);
    // The white stroke (7.68 px) is drawn first and the black one (3.84 px) over it along the same
    // line, so a white rim of about 1.9 px is left on each side of the black slash.
    painter.setPen(QPen(Qt::white, size * 0.16, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(slash);
    painter.setPen(QPen(Qt::black, size * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(slash);
    painter.end();
    return QIcon(crossed);
}

QIcon micIcon(bool listening) { return materialIcon(listening ? MaterialIcons::mic : MaterialIcons::mic_off); }

// Often enough that the status follows the calibration without a noticeable lag.
constexpr int calibrationPollMs = 20;

// Rounds to a whole percent, e.g. 37.6 gives "38%".
QString levelText(double level) { return QString::number(qRound(level)) + QLatin1Char('%'); }

// Returns the first line edit inside a field's box, which is how the page reaches the editor of an
// InputField.
QLineEdit *editOf(QWidget *fieldBox) { return fieldBox->findChild<QLineEdit *>(); }

} // namespace

const QStringList &SettingsPage::presetPictures()
{
    // Built once on first call; the order (soprano, alto, tenor, basso, choir) must match the five
    // labels _build pairs with it by index.
    static const QStringList pictures = {
        QStringLiteral("assets/images/pict/soprano.png"), QStringLiteral("assets/images/pict/alto.png"),
        QStringLiteral("assets/images/pict/tenor.png"),   QStringLiteral("assets/images/pict/basso.png"),
        QStringLiteral("assets/images/pict/choir.png")};
    return pictures;
}

void SettingsPage::preloadPictures()
{
    // QPixmap keeps what it decodes from a file in QPixmapCache; the pages load the same paths.
    for (const QString &picture : presetPictures()) {
        // The temporary is discarded at once; only the decoding into the cache matters.
        QPixmap(QStringLiteral(":/") + picture);
    }
    for (const auto &language : languages()) {
        QPixmap(QStringLiteral(":/assets/icons/") + language.second + QStringLiteral(".png"));
    }
}

SettingsPage::SettingsPage(double width, double height, UserSettings &us, PageSwitch setContentPage, QWidget *parent)
    : QWidget(parent), userSettings(us), _setContentPage(std::move(setContentPage))
{
    setObjectName(QStringLiteral("Oppsett"));
    // Parented to the page, so it is destroyed with it. It only runs between a successful start of
    // a calibration and its end.
    _calibrationTimer = new QTimer(this);
    _calibrationTimer->setInterval(calibrationPollMs);
    connect(_calibrationTimer, &QTimer::timeout, this, [this] { _pollCalibration(); });
    resize(int(width), int(height));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(_scroll);
    // In a low window the last fields lie below the list's edge: an arrow there says so, and goes there.
    _moreBelow = new QToolButton(this);
    _moreBelow->setObjectName(QStringLiteral("moreBelow"));
    _moreBelow->setIcon(materialIcon(char16_t(0xe5cf))); // a chevron pointing down
    _moreBelow->setIconSize(QSize(28, 28));
    _moreBelow->setStyleSheet(QStringLiteral(
        "#moreBelow { background: rgba(255, 255, 255, 220); border: 1px solid #b0bec5; border-radius: 16px; }"));
    _moreBelow->setFocusPolicy(Qt::NoFocus);
    // The arrow jumps straight to the end of the list rather than scrolling a step.
    connect(_moreBelow, &QToolButton::clicked, this,
            [this] { _scroll->verticalScrollBar()->setValue(_scroll->verticalScrollBar()->maximum()); });
    // Both a scroll and a change of the range, such as a resized window or rebuilt content, can
    // show or hide the arrow.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _placeMoreBelow(); });
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _placeMoreBelow(); });
    // The page is usable as soon as it is constructed; later drawings go through rebuild().
    _build();
}

void SettingsPage::_placeMoreBelow()
{
    const QScrollBar *bar = _scroll->verticalScrollBar();
    // Shown only when the list can scroll and is not at its end. A maximum of 0 means everything
    // fits, and value equal to maximum means the last field is already in view.
    _moreBelow->setVisible(bar->maximum() > 0 && bar->value() < bar->maximum());
    // The tooltip is set again on every call, so it follows a change of language.
    _moreBelow->setToolTip(shownDictionary().showMore());
    _moreBelow->adjustSize();
    const QRect area = _scroll->geometry();
    // Centred horizontally on the scroll area and lifted 4 px above its bottom edge; it is a child
    // of the page, not of the list, so it does not scroll.
    _moreBelow->move(area.center().x() - _moreBelow->width() / 2, area.bottom() - _moreBelow->height() - 4);
    _moreBelow->raise();
}

SettingsPage::~SettingsPage()
{
    // Leaving the page deletes it; a name typed last must still reach the store.
    storeTypedTexts();
}

// Every read and write of settings on this page goes through this one accessor.
Settings &SettingsPage::_settings() { return userSettings.settingsOrDefaults(); }

void SettingsPage::rebuild()
{
    // Cleared first, so a language chosen while this rebuild runs queues a new one.
    _rebuildQueued = false;
    // Must come before the fields are remade: _build creates new InputFields from the stored
    // values, so anything typed but not stored would vanish.
    storeTypedTexts();
    // The old widgets go on the next turn: one of them may be the sender that brought us here.
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The chooser is a child of the page, not of the content, so it is not taken away with the
    // content and is removed on its own.
    if (_languageChooser) {
        _languageChooser->hide();
        _languageChooser->deleteLater();
        _languageChooser = nullptr;
    }
    _build();
    // Tests and the home page wait on this to know the new widgets exist.
    emit redrawn();
}

void SettingsPage::_build()
{
    Settings &settings = _settings();
    // The whole window speaks the language of the settings it shows.
    shownDictionary() = settings.dictionary;
    const Dictionary &dict = settings.dictionary;

    // Each field is created from the stored value, so the page always opens showing what is
    // stored.
    userName = std::make_unique<InputField>(dict.settingsBrukernavn(), settings.userName);
    groupName = std::make_unique<InputField>(dict.settingsGruppenavn(), settings.groupName);
    makerUrlField = std::make_unique<InputField>(dict.settingsMakerUrl(), storedMakerUrl());
    QList<QPair<QString, QString>> languageItems;
    for (const auto &[name, code] : languages()) {
        languageItems.append({name, code});
    }
    language = std::make_unique<DropDownIconField>(dict.language(), languageItems, settings.language);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("settingsContent"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _heading = new QLabel(dict.settingsPageHeading(), _content);
    _heading->setObjectName(QStringLiteral("heading"));
    _heading->setFixedHeight(headingHeight);
    // Room on the right for the language chooser that lies over the bar.
    _heading->setContentsMargins(16, 0, languageWidth + 8, 0);
    _heading->setAutoFillBackground(true);
    QPalette bar = _heading->palette();
    bar.setColor(QPalette::Window, blueGrey);
    bar.setColor(QPalette::WindowText, Qt::white);
    _heading->setPalette(bar);
    QFont headingFont = _heading->font();
    headingFont.setPixelSize(20);
    _heading->setFont(headingFont);
    column->addWidget(_heading);

    auto *nameRow = new QHBoxLayout;
    QWidget *userBox = userName->showInputField(_content);
    _userNameEdit = editOf(userBox);
    _userNameEdit->setObjectName(QStringLiteral("userName"));
    nameRow->addWidget(userBox, 1);
    _shopButton = new QToolButton(_content);
    _shopButton->setObjectName(QStringLiteral("shopButton"));
    _shopButton->setIcon(materialIcon(MaterialIcons::storefront));
    _shopButton->setIconSize(QSize(32, 32));
    _shopButton->setAutoRaise(true);
    // The tooltip names the address openShop would open; _storeMakerUrl sets it again after a new
    // address is stored.
    _shopButton->setToolTip(shownText(TextKey::tipShop).arg(makerUrl()));
    connect(_shopButton, &QToolButton::clicked, this, [this] { openShop(); });
    nameRow->addWidget(_shopButton, 0, Qt::AlignBottom);
    column->addLayout(nameRow);

    QWidget *groupBox = groupName->showInputField(_content);
    _groupNameEdit = editOf(groupBox);
    _groupNameEdit->setObjectName(QStringLiteral("groupName"));
    column->addWidget(groupBox);

    // The callbacks can run after the page is gone; the QPointer becomes null once the page is
    // destroyed, so each one checks it before use.
    const QPointer<SettingsPage> page(this);
    userName->onLostFocus([page] {
        if (page) {
            page->storeTypedTexts();
        }
    });
    groupName->onLostFocus([page] {
        if (page) {
            page->storeTypedTexts();
        }
    });

    DropdownAndPicturesModel presets;
    presets.label = shownText(TextKey::presetTitle);
    // Four voice names plus the choir, five labels paired by index with the five pictures.
    const QStringList voiceLabels = {shownVoiceName(0), shownVoiceName(1), shownVoiceName(2), shownVoiceName(3),
                                     dict.settingsKor()};
    for (int i = 0; i < voiceLabels.size(); ++i) {
        presets.items.append(ListItem(voiceLabels.at(i), presetPictures().at(i)));
    }
    _presetChooser = new DropdownAndPictures(presets, _content);
    _presetChooser->setObjectName(QStringLiteral("selectPreset"));
    // The chooser starts on the stored preset; a pick calls choosePreset, which saves the choice
    // and remakes the voice rows.
    _presetChooser->showDropdownAndPictures(settings.currentPreset, [page](int index) {
        if (page) {
            page->choosePreset(index);
        }
    });
    column->addWidget(_presetChooser);

    _voiceBox = new QWidget(_content);
    _voiceBox->setObjectName(QStringLiteral("voices"));
    _voiceLayout = new QVBoxLayout(_voiceBox);
    _voiceLayout->setContentsMargins(0, 0, 0, 0);
    _voiceLayout->setSpacing(4);
    column->addWidget(_voiceBox);
    // The rows go into a box of their own, so a change of preset can replace them without touching
    // the rest of the page.
    _buildVoiceRows();

    auto *calibrationRow = new QHBoxLayout;
    _calibrateButton = new QPushButton(shownText(TextKey::calibrate), _content);
    _calibrateButton->setObjectName(QStringLiteral("calibrateMic"));
    _calibrateButton->setIcon(materialIcon(MaterialIcons::mic));
    // A calibration survives a rebuild, since it is held in members; the new button stays disabled
    // until it ends.
    _calibrateButton->setEnabled(!isCalibrating());
    connect(_calibrateButton, &QPushButton::clicked, this, [this] { calibrateMicrophone(); });
    _calibrateButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    calibrationRow->addWidget(_calibrateButton, 0, Qt::AlignLeft);
    _calibrationStatus = new QLabel(_content);
    _calibrationStatus->setObjectName(QStringLiteral("micStatus"));
    _calibrationStatus->setWordWrap(true);
    calibrationRow->addWidget(_calibrationStatus, 1);
    column->addLayout(calibrationRow);
    // _calibrationLanguage is empty before the first drawing, so the first build always sets the
    // text. Later builds reword it only after a change of language.
    if (_calibrationLanguage != dict.language()) {
        // Said in the language shown (the first drawing too). An error keeps the words it came in,
        // so it goes: the status says what it says when the page opens.
        _calibrationText = isCalibrating() ? shownText(TextKey::clapAlong) : _storedDelayText();
    }
    _showCalibrationStatus(_calibrationText);

    column->addWidget(new JournalSettingsRow(userSettings, _content));

    QWidget *urlBox = makerUrlField->showInputField(_content);
    _makerUrlEdit = editOf(urlBox);
    _makerUrlEdit->setObjectName(QStringLiteral("makerUrl"));
    // An empty field means the built-in address (or the environment's), shown greyed.
    _makerUrlEdit->setPlaceholderText(makerUrl());
    column->addWidget(urlBox);
    _makerUrlMessage = new QLabel(_content);
    _makerUrlMessage->setObjectName(QStringLiteral("makerUrlMessage"));
    _makerUrlMessage->setWordWrap(true);
    column->addWidget(_makerUrlMessage);
    // An empty refusal still shows the note about an address set by the environment, when there is
    // one.
    _showMakerUrlMessage(QString());
    makerUrlField->onLostFocus([page] {
        if (page) {
            page->_storeMakerUrl();
        }
    });
    // Enter stores the address at once, without waiting for the field to lose focus.
    connect(_makerUrlEdit, &QLineEdit::returnPressed, this, [this] { _storeMakerUrl(); });

    column->addStretch(1);
    // Set last, so the scroll area sizes its range from the finished column.
    _scroll->setWidget(_content);

    // Parented to the page rather than the content, so it stays over the heading bar while the
    // list scrolls.
    _languageChooser = qobject_cast<QComboBox *>(language->showDropDownIconField(
        [page] {
            if (page && page->language) {
                page->chooseLanguage(page->language->selected);
            }
        },
        this));
    _languageChooser->setObjectName(QStringLiteral("language"));
    _languageChooser->setToolTip(dict.language());
    _languageChooser->show();
    // Placed by hand, as it is in no layout; resizeEvent places it again.
    _placeLanguageChooser();
}

void SettingsPage::_buildVoiceRows()
{
    // Only the direct children, i.e. the rows; their buttons and sliders go with them.
    for (QWidget *old : _voiceBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        _voiceLayout->removeWidget(old);
        // Deferred, as in rebuild, in case one of these widgets is the one whose signal led here.
        old->deleteLater();
    }
    // Cleared together with the lists, so the row accessors return nullptr until the new rows
    // exist.
    _voiceNames.clear();
    _accompanimentName = nullptr;
    _accompanimentPiano = nullptr;
    _accompanimentSlider = nullptr;
    _accompanimentLevel = nullptr;
    _pianoButtons.clear();
    _sliders.clear();
    _levelLabels.clear();
    _micButtons.clear();

    const Preset &preset = _settings().selectedPreset();
    // The voices, then the accompaniment in the row after them (as a voice, without a microphone).
    // Its name is the longest in most languages: the names' column is as wide as it needs.
    const int nameWidth =
        std::max(voiceNameWidth, _voiceBox->fontMetrics().horizontalAdvance(shownText(TextKey::accompaniment)) + 8);
    // Runs one step past the last voice. With 4 instruments, rows 0 to 3 are voices and row 4 is
    // the accompaniment.
    for (int voice = 0; voice <= preset.instruments.size(); ++voice) {
        const bool accompaniment = voice == preset.instruments.size();
        const InstrumentGroup &group = accompaniment ? preset.accompaniment : preset.instruments.at(voice);
        auto *row = new QWidget(_voiceBox);
        row->setObjectName(QStringLiteral("voice%1").arg(voice));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);

        // The stored name stays as it is; the four voices are named in the language shown.
        const QString shownName = accompaniment ? shownText(TextKey::accompaniment)
                                  : voice < 4   ? shownVoiceName(voice)
                                                : group.instrumentName;
        auto *name = new QLabel(shownName, row);
        name->setFixedWidth(nameWidth);
        line->addWidget(name);

        // A switch of the voice: its icon, and the state in a property for tests.
        const auto voiceSwitch = [&](const QString &name, const QIcon &icon, const char *property, bool on,
                                     void (SettingsPage::*toggle)(int)) {
            auto *button = new QToolButton(row);
            button->setObjectName(name.arg(voice));
            button->setIcon(icon);
            button->setProperty(property, on);
            button->setIconSize(QSize(pianoIconSize, pianoIconSize));
            button->setAutoRaise(true);
            button->setAccessibleName(shownName);
            // In the Tab order, as the sliders are; Space switches it.
            button->setFocusPolicy(Qt::StrongFocus);
            // The voice is captured by value and the member pointer picks the action, so one
            // lambda serves both piano and microphone.
            connect(button, &QToolButton::clicked, this, [this, voice, toggle] { (this->*toggle)(voice); });
            line->addWidget(button);
            return button;
        };
        auto *piano = voiceSwitch(QStringLiteral("piano%1"), pianoIcon(group.piano), "sounding", group.piano,
                                  &SettingsPage::togglePiano);
        piano->setToolTip(shownText(group.piano ? TextKey::tipPianoOn : TextKey::tipPianoOff));
        QToolButton *mic = nullptr;
        if (accompaniment) {
            // Nobody sings it: room where the microphone switch stands in the voices' rows.
            line->addSpacing(piano->sizeHint().width() + line->spacing());
        } else {
            mic = voiceSwitch(QStringLiteral("mic%1"), micIcon(group.mic), "listening", group.mic,
                              &SettingsPage::toggleMic);
            mic->setToolTip(shownText(group.mic ? TextKey::tipMicOn : TextKey::tipMicOff));
        }

        auto *slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(QStringLiteral("level%1").arg(voice));
        slider->setRange(0, levelSteps);
        slider->setSingleStep(1);
        slider->setPageStep(10);
        // A stored level of 37.6 puts the slider at 38, matching the label's "38%".
        slider->setValue(qRound(group.soundLevel));
        slider->setAccessibleName(shownName);
        slider->setToolTip(shownText(TextKey::withKey).arg(shownText(TextKey::tipVolume), shownName));
        slider->setFocusPolicy(Qt::StrongFocus);
        applySliderPointerRules(slider);
        line->addWidget(slider, 1);

        auto *level = new QLabel(levelText(group.soundLevel), row);
        level->setObjectName(QStringLiteral("levelLabel%1").arg(voice));
        // Wide enough for "100%", so the label's width does not change as the level moves.
        level->setMinimumWidth(level->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
        level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette text = level->palette();
        text.setColor(QPalette::WindowText, blueGrey);
        level->setPalette(text);
        line->addWidget(level);
        // Every step is stored, so a level dragged and left is kept whatever happens next.
        connect(slider, &QSlider::valueChanged, this, [this, voice](int value) { setSoundLevel(voice, value); });

        _voiceLayout->addWidget(row);
        // The accompaniment row is kept outside the lists, so voiceName(4) and the other voice
        // accessors return nullptr for it.
        if (accompaniment) {
            row->setObjectName(QStringLiteral("accompaniment"));
            _accompanimentName = name;
            _accompanimentPiano = piano;
            _accompanimentSlider = slider;
            _accompanimentLevel = level;
            continue;
        }
        _voiceNames << name;
        _pianoButtons << piano;
        _micButtons << mic;
        _sliders << slider;
        _levelLabels << level;
    }
}

void SettingsPage::choosePreset(int index)
{
    Settings &settings = _settings();
    // An index outside the stored presets leaves the settings and widgets untouched.
    if (index < 0 || index >= settings.presets.size()) {
        return;
    }
    settings.currentPreset = index;
    userSettings.saveSettings();
    // When the call came from the chooser it already shows the pick; only a call from code needs
    // the chooser redrawn.
    if (_presetChooser && _presetChooser->indexSelectedPicture() != index) {
        _presetChooser->showDropdownAndPictures(index, [page = QPointer<SettingsPage>(this)](int i) {
            if (page) {
                page->choosePreset(i);
            }
        });
    }
    // Only the voice rows change; names, calibration and server field stay as they are.
    _buildVoiceRows();
    emit redrawn();
}

InstrumentGroup *SettingsPage::_groupOfRow(int voice)
{
    Preset &preset = _settings().selectedPreset();
    // The row just past the voices is the accompaniment's, so with 4 voices row 4 gives the
    // accompaniment, while row 5 or -1 gives nullptr.
    if (voice == preset.instruments.size()) {
        return &preset.accompaniment;
    }
    return voice >= 0 && voice < preset.instruments.size() ? &preset.instruments[voice] : nullptr;
}

void SettingsPage::togglePiano(int voice)
{
    InstrumentGroup *found = _groupOfRow(voice);
    if (!found) {
        return;
    }
    InstrumentGroup &group = *found;
    group.piano = !group.piano;
    userSettings.saveSettings();
    // The accompaniment is recognised by address, since its row number has no entry in the button
    // list.
    if (QToolButton *button = &group == &_settings().selectedPreset().accompaniment ? _accompanimentPiano : pianoButton(voice)) {
        button->setIcon(pianoIcon(group.piano));
        button->setProperty("sounding", group.piano);
        button->setToolTip(shownText(group.piano ? TextKey::tipPianoOn : TextKey::tipPianoOff));
    }
}

void SettingsPage::toggleMic(int voice)
{
    // Only voice rows have a microphone, so the accompaniment's row number is refused here, unlike
    // in togglePiano.
    Preset &preset = _settings().selectedPreset();
    if (voice < 0 || voice >= preset.instruments.size()) {
        return;
    }
    // The microphone follows one voice: switching one on switches the others off.
    preset.setMicVoice(preset.instruments.at(voice).mic ? -1 : voice);
    userSettings.saveSettings();
    // The change can switch off another voice's microphone, so every switch is checked, not only
    // the one clicked.
    _showMicSwitches();
}

void SettingsPage::_showMicSwitches()
{
    const Preset &preset = _settings().selectedPreset();
    for (int voice = 0; voice < _micButtons.size() && voice < preset.instruments.size(); ++voice) {
        const bool listening = preset.instruments.at(voice).mic;
        // Only buttons whose shown state differs are redrawn; the property holds what each button
        // now shows.
        if (_micButtons.at(voice)->property("listening").toBool() != listening) {
            _micButtons.at(voice)->setIcon(micIcon(listening));
            _micButtons.at(voice)->setProperty("listening", listening);
            _micButtons.at(voice)->setToolTip(shownText(listening ? TextKey::tipMicOn : TextKey::tipMicOff));
        }
    }
}

QString SettingsPage::delayText(double offsetMs)
{
    return shownText(TextKey::delay).arg(qRound(offsetMs));
}

QString SettingsPage::_storedDelayText()
{
    const double stored = _settings().micOffsetMs;
    // A stored delay of 0 counts as none, so the status stays empty and is hidden.
    return stored != 0 ? delayText(stored) : QString();
}

bool SettingsPage::isCalibrating() const { return _calibration != nullptr; }

void SettingsPage::calibrateMicrophone()
{
    if (isCalibrating()) {
        return;
    }
    // The program's engine plays the clicks, on the clock the microphone stamps its capture with.
    AudioEngine &engine = AudioEngine::instance();
    // The microphone is made before the calibration, which keeps a reference to it; both are reset
    // in the reverse order.
    _microphone = std::make_unique<Microphone>(engine);
    _calibration = std::make_unique<MicCalibration>(engine, *_microphone);
    if (!_calibration->start()) {
        // No microphone (or no sound): say so; the delay stored before stays as it was.
        const QString error = _calibration->result().error;
        _calibration.reset();
        _microphone.reset();
        _showCalibrationStatus(error);
        // Sent on failure too, so a waiting caller always hears that the attempt is over.
        emit calibrationFinished();
        return;
    }
    if (_calibrateButton) {
        _calibrateButton->setEnabled(false);
    }
    _showCalibrationStatus(shownText(TextKey::clapAlong));
    // From here on _pollCalibration runs every 20 ms until the calibration ends.
    _calibrationTimer->start();
}

void SettingsPage::_pollCalibration()
{
    // A tick may still arrive after the calibration is gone; the timer then stops itself.
    if (!_calibration) {
        _calibrationTimer->stop();
        return;
    }
    // Returns false while the calibration still runs; the timer keeps polling.
    if (!_calibration->poll()) {
        return;
    }
    _calibrationTimer->stop();
    // Copied before the reset, since the result belongs to the calibration object.
    const CalibrationResult result = _calibration->result();
    _calibration.reset();
    _microphone.reset();
    if (result.ok()) {
        // Whole milliseconds: the clap is not found more precisely than that.
        _settings().micOffsetMs = std::round(*result.offsetMs);
        userSettings.saveSettings();
        // The status shows the same whole number that was stored, as delayText rounds too: 37.6 ms
        // gives 38.
        _showCalibrationStatus(delayText(*result.offsetMs));
    } else {
        _showCalibrationStatus(result.error);
    }
    if (_calibrateButton) {
        _calibrateButton->setEnabled(true);
    }
    emit calibrationFinished();
}

void SettingsPage::_showCalibrationStatus(const QString &text)
{
    _calibrationText = text;
    // Remembers the wording's language, so _build knows whether the text must be reworded.
    _calibrationLanguage = shownDictionary().language();
    if (_calibrationStatus) {
        _calibrationStatus->setText(text);
        // The label is hidden when there is nothing to say.
        _calibrationStatus->setVisible(!text.isEmpty());
    }
}

void SettingsPage::setSoundLevel(int voice, double level)
{
    InstrumentGroup *found = _groupOfRow(voice);
    if (!found) {
        return;
    }
    InstrumentGroup &group = *found;
    // Out-of-range values are clamped, e.g. 140 becomes 100 and shows "100%".
    group.soundLevel = std::clamp(level, 0.0, 100.0);
    userSettings.saveSettings();
    const bool accompaniment = &group == &_settings().selectedPreset().accompaniment;
    if (QLabel *label = accompaniment ? _accompanimentLevel : levelLabel(voice)) {
        label->setText(levelText(group.soundLevel));
    }
    if (QSlider *slider = accompaniment ? _accompanimentSlider : levelSlider(voice);
        slider && slider->value() != qRound(group.soundLevel)) {
        // Blocks valueChanged, which is connected back to this method and would otherwise call it
        // again.
        const QSignalBlocker quiet(slider);
        slider->setValue(qRound(group.soundLevel));
    }
}

void SettingsPage::chooseLanguage(const QString &name)
{
    // Done before the dictionary changes, as the redrawing that follows makes the fields anew.
    storeTypedTexts();
    Settings &settings = _settings();
    settings.dictionary.setDictionary(name);
    shownDictionary() = settings.dictionary;
    // Stored as the dictionary names it, so an unknown name cannot stay behind in the store.
    settings.language = settings.dictionary.language();
    userSettings.saveSettings();
    // Each path ends in rebuild(); without a page switch the rebuild is deferred, as the call may
    // come from the chooser that the rebuild deletes.
    if (_setContentPage) {
        // The home page draws the window anew: its title, and this page through rebuild().
        _setContentPage(AppPage::settings);
    } else if (!_rebuildQueued) {
        // The flag keeps two language picks in one turn of the event loop from queueing two
        // rebuilds.
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
}

void SettingsPage::openShop()
{
    const QString address = makerUrl();
    const QUrl url(address);
    // An invalid address, or one without a host (such as one typed without its scheme), is never
    // handed to the browser and goes straight to the alert.
    const bool opened = url.isValid() && !url.host().isEmpty()
                        && (openInBrowser ? openInBrowser(url) : QDesktopServices::openUrl(url));
    if (!opened) {
        // The log records the address whether the URL was refused here or the system failed to
        // open it.
        logLine(QStringLiteral("openShop: could not open %1").arg(address));
        popUpAlert(this, url.host(), shownText(TextKey::couldNotLaunch).arg(address));
    }
}

void SettingsPage::storeTypedTexts()
{
    Settings &settings = _settings();
    bool changed = false;
    // The null checks let this run safely before the fields exist.
    if (userName && userName->text() != settings.userName) {
        settings.userName = userName->text();
        changed = true;
    }
    if (groupName && groupName->text() != settings.groupName) {
        settings.groupName = groupName->text();
        changed = true;
    }
    // Saves only on a real change, so losing focus without edits writes nothing.
    if (changed) {
        userSettings.saveSettings();
    }
    // Runs every time; it decides for itself whether the address changed.
    _storeMakerUrl();
}

bool SettingsPage::_storeMakerUrl()
{
    if (!makerUrlField) {
        return false;
    }
    const QString typed = makerUrlField->text().trimmed();
    QString stored = storedMakerUrl();
    QString withoutSlash = typed;
    while (withoutSlash.endsWith(QLatin1Char('/'))) {
        withoutSlash.chop(1);
    }
    if (withoutSlash == stored) {
        _showMakerUrlMessage(QString());
        return true;
    }
    // The trimmed address as typed, slashes included, goes to storeMakerUrl; a non-empty return is
    // the reason it was refused.
    const QString problem = storeMakerUrl(typed);
    if (!problem.isEmpty()) {
        logLine(QStringLiteral("storeMakerUrl: %1 is not stored: %2").arg(typed, problem));
        // The reason in detail is in the log; the user reads the rule in their language.
        _showMakerUrlMessage(_settings().dictionary.settingsMakerUrlRefused() + typed);
        return false;
    }
    _showMakerUrlMessage(QString());
    if (_shopButton) {
        // After a stored change, the tooltip and placeholder show the address now in effect.
        _shopButton->setToolTip(shownText(TextKey::tipShop).arg(makerUrl()));
    }
    if (_makerUrlEdit) {
        _makerUrlEdit->setPlaceholderText(makerUrl());
    }
    return true;
}

void SettingsPage::_showMakerUrlMessage(const QString &refusal)
{
    if (!_makerUrlMessage) {
        return;
    }
    QString text = refusal;
    QColor colour = refusalRed;
    // With no refusal, an address set by the environment is shown in grey; otherwise the label is
    // hidden, or red for a refusal.
    if (text.isEmpty() && makerUrlFromEnvironment()) {
        text = _settings().dictionary.settingsMakerUrlFromEnvironment() + makerUrl();
        colour = blueGrey;
    }
    QPalette palette = _makerUrlMessage->palette();
    palette.setColor(QPalette::WindowText, colour);
    _makerUrlMessage->setPalette(palette);
    _makerUrlMessage->setText(text);
    _makerUrlMessage->setVisible(!text.isEmpty());
}

void SettingsPage::_placeLanguageChooser()
{
    if (!_languageChooser) {
        return;
    }
    const int height = _languageChooser->sizeHint().height();
    // With a page 800 px wide the chooser sits at x = 644 and y = 1, overlapping the top of the
    // list by 15 px.
    _languageChooser->setGeometry(width() - pageMargin - languageWidth, pageMargin - languageAboveList, languageWidth,
                                  height);
    // Raised so the scroll area, added earlier, does not cover it.
    _languageChooser->raise();
}

void SettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both floating widgets are placed by hand, so every resize must place them again.
    _placeLanguageChooser();
    _placeMoreBelow();
}

void SettingsPage::hideEvent(QHideEvent *event)
{
    // The home page hides a page before it lets it go.
    storeTypedTexts();
    QWidget::hideEvent(event);
}

void SettingsPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The flag keeps firstPainted to a single emission per page.
    if (!_painted) {
        _painted = true;
        // The children paint after the page in the same frame: the signal waits for the whole of it.
        QTimer::singleShot(0, this, [this] { emit firstPainted(); });
    }
}

void SettingsPage::focusServerField()
{
    if (!_makerUrlEdit) {
        return;
    }
    // Leaves 20 px on the sides and 40 px above and below the field, so its label stays in view.
    _scroll->ensureWidgetVisible(_makerUrlEdit, 20, 40);
    _makerUrlEdit->setFocus(Qt::OtherFocusReason);
    // Everything is selected, so typing replaces the address at once.
    _makerUrlEdit->selectAll();
}
