#pragma once
// What the program remembers between runs: the user, the language and the five
// voice presets ("User"), and where the user was in the music store
// ("MusicStore"). Both are compact JSON documents in the preferences store.
#include "core/dictionary/dictionary.h"
#include "core/settings/settings_notices.h"

#include <QFuture>
#include <QList>
#include <QElapsedTimer>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

// The text as a decimal integer (optional sign, blanks around allowed); 0 when it does not parse.
int intOrZero(const QString &text);

// Path of the preferences store (an INI file under the XDG config folder).
QString preferencesStorePath();

// The maker's web address without a trailing slash: $CHOIR_TRAINER_MAKER_URL,
// else the store's "makerUrl", else the built-in default.
QString makerUrl();

// Why text cannot be the maker's web address, "" when it can: an http or https
// address with a host (blanks around it do not count).
QString makerUrlProblem(const QString &text);

// The address stored under "makerUrl"; "" when none, or one that makerUrlProblem refuses, is stored.
QString storedMakerUrl();

// Stores text (trimmed, trailing slashes off) as the maker's address; "" removes it, so the
// default applies. Gives "" when done, else makerUrlProblem's reason or the store's error
// (nothing is stored then).
QString storeMakerUrl(const QString &text);

// Whether $CHOIR_TRAINER_MAKER_URL is set: it then wins over the stored address.
bool makerUrlFromEnvironment();
// Whether the singer named a score server (in the settings or the environment),
// rather than the built-in address being in force.
bool makerUrlIsSet();

// The optional values of an InstrumentGroup, given by name: {.piano = true}.
struct InstrumentValues {
    bool choir = false;
    bool piano = false;
    bool mic = false;
    double soundLevel = 20.0;
};

// The sound of one voice within a preset.
class InstrumentGroup {
public:
    // Applies the preset rule: a preset named after the instrument, or after the
    // dictionary's choir text, makes the voice sound at 100.
    InstrumentGroup(const Dictionary *dictionary, const QString &presetName, const QString &instrumentName,
                    InstrumentValues values = {});

    QString instrumentName;
    bool choir;
    bool piano;
    bool mic;
    double soundLevel;

    // Throws std::runtime_error when json is not an object; and, without notes, when a value has the
    // wrong JSON type. With notes such a value takes its default and why is added to notes.
    static InstrumentGroup fromJson(const Json &json, QStringList *notes = nullptr);
    Json toJson() const;
};

class Preset {
public:
    explicit Preset(const QString &name, QList<InstrumentGroup> instruments = {});

    QString name;
    QList<InstrumentGroup> instruments;
    // The instrumental parts under the voices: its piano switch and level as a voice's (the
    // microphone never follows it). Stored by the settings as "accompaniment" where it differs from
    // the default of the preset's place; a document without it gets that default.
    InstrumentGroup accompaniment = defaultAccompaniment(false);

    // The level the accompaniment sounds at where it is on by default: softly, under the voices.
    static constexpr double softAccompanimentLevel = 30.0;
    // The accompaniment of a new preset: off, except in the choir preset, where it sounds softly.
    static InstrumentGroup defaultAccompaniment(bool choirPreset);

    // The piano switches of soprano, alto, tenor and bass (a voice the preset lacks is off).
    std::array<bool, 4> pianoSwitches() const;

    // The voice the microphone listens for (the one with mic on); -1 when none.
    int micVoice() const;
    // Lets the microphone listen for that voice alone (the others' mic off); -1, or a position
    // outside the voices, switches it off for all.
    void setMicVoice(int voice);

    // Soprano, Alto, Tenor and Basso with the preset rule for this preset name.
    static QList<InstrumentGroup> defaultInstruments(const Dictionary *dictionary, const QString &presetName);
    // Throws std::runtime_error when json is not an object; and, without notes, when "instruments" is
    // missing or not a list, or a value is unreadable. With notes that value takes its default (an
    // unreadable voice: the default voice of its place) and why is added to notes.
    // Of several voices with mic on only the first keeps it.
    static Preset fromJson(const Json &json, QStringList *notes = nullptr);
    Json toJson() const;
};

class Settings {
public:
    explicit Settings(const QString &userName = QStringLiteral("Guest"),
                      const QString &language = QStringLiteral("English"),
                      const QString &groupName = QStringLiteral("Chorus Testus"), int currentPreset = 0,
                      QList<Preset> presets = {});

    QString userName;
    QString language;
    QString groupName;
    int currentPreset;
    QList<Preset> presets;
    // Playback follows the repeats and jumps as written (true) or plays every measure once.
    // Stored as "playAsWritten" only when off, so documents from before the switch stay as they were.
    bool playAsWritten = true;
    // Notes under a fermata are held (true) or played in time. Stored as "holdFermatas" only when off.
    bool holdFermatas = true;
    // The singer's own delay in milliseconds, measured by the microphone calibration: how much later
    // than the clicks they heard their claps arrived, beyond the latencies the sound devices report.
    // Stored as "micOffsetMs" only when not 0, so documents from before calibration stay as they were.
    double micOffsetMs = 0;
    // The largest delay, either way, a stored document may hold.
    static constexpr double maxMicOffsetMs = 1000;
    // Each graded run is kept in the practice journal (false: no journal is kept at all).
    // Stored as "keepPracticeJournal" only when off.
    bool keepPracticeJournal = true;
    Dictionary dictionary; // not stored

    // The preset at currentPreset (the first when negative); only valid after checkPresetsAndInstruments.
    Preset &selectedPreset();

    // Five presets of four voices each and a current preset within 0..4, defaults where not.
    void checkPresetsAndInstruments();
    // The five default presets without voices; the last is named by the dictionary's choir text.
    QList<Preset> defaultPresets() const;
    // The place of the choir preset (all voices) among the five.
    static constexpr int choirPresetIndex = 4;

    // Throws std::runtime_error when the document is not an object; and, without notes, when a value
    // has the wrong JSON type. With notes that value takes its default (an unreadable preset: the
    // default preset of its place) and why is added to notes; the values that read well stay.
    // A JSON number is taken wherever a number is stored (a real where a whole one is, when whole).
    static Settings fromJson(const Json &json, QStringList *notes = nullptr);
    Json toJson() const;
};

// A label and a local path or web address: the unit of every list of scores.
class ListItem {
public:
    ListItem(const QString &label, const QString &filePath) : label(label), filePath(filePath) {}

    QString label;
    QString filePath;

    // Throws std::runtime_error when the entry is not an object or its "filePath" is not a text; and,
    // without notes, when its "label" is not a text (with notes it reads "empty", and why is noted).
    static ListItem fromJson(const Json &json, QStringList *notes = nullptr);
    Json toJson() const;
    bool operator==(const ListItem &) const = default;
};

class MusicStoreSettings {
public:
    QString lastFileLocation;
    int selectedSourceIndex = 0;
    int selectedSubFolderIndex = 0;
    QList<ListItem> items;    // local score files added by hand
    QList<ListItem> webItems; // web addresses added by hand

    // Adds the entry at the end; false, and nothing added, when its path or address is in the list already.
    bool addItem(const QString &label, const QString &filePath);
    bool addWebItem(const QString &label, const QString &filePath);
    // Removes one entry with this label and path (a list written before holds some twice: one goes).
    void removeItem(const QString &label, const QString &filePath);
    void removeWebItem(const QString &label, const QString &filePath);
    // The live lists themselves (not copies), for list views that follow later changes.
    QFuture<QList<ListItem> *> itemsFuture();
    QFuture<QList<ListItem> *> webItemsFuture();

    // Throws std::runtime_error when the document is not an object; and, without notes, when a value
    // has the wrong JSON type. With notes that value takes its default, an unreadable entry of a list
    // is left out, and why is added to notes.
    static MusicStoreSettings fromJson(const Json &json, QStringList *notes = nullptr);
    Json toJson() const;
};

// The one holder of both documents, made by the home page and shared by the pages.
class UserSettings : public QObject {
    Q_OBJECT
public:
    explicit UserSettings(QObject *parent = nullptr);
    ~UserSettings() override; // writes a save that is still pending

    const QString userSettingsKey = QStringLiteral("User");
    const QString musicStoreSettingsKey = QStringLiteral("MusicStore");
    std::optional<QString> userSettingsJson;
    std::optional<QString> musicStoreSettingsJson;
    // Null until the load has run; after it always set (defaults when a document was unreadable).
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MusicStoreSettings> musicStoreSettings;

    // Reads both documents on the next turn of the event loop; the future finishes when done, also on failure.
    QFuture<void> loadUserSettings();
    // Builds settings and musicStoreSettings from the texts read. A value that cannot be read takes
    // its default alone (an unreadable entry of a list is left out), the others stay; a document
    // that cannot be read at all (no JSON object) is replaced by the defaults. Either way the
    // stored text is kept in the store under "<key>.unreadable", and the parts set back are
    // given once by takeReadResets.
    void extractUserSettings();
    // What the last extractUserSettings set back, once: empty after the first call, and when
    // everything read well.
    SettingsResets takeReadResets();
    // Writes both documents on the next turn of the event loop, or when saveSpacingMs have passed
    // since the last write (saves in between merge into one, so a dragged slider writes a few times,
    // not at every step). A failure is logged and, once for each cause, given by changesNotKept;
    // the changes stay in force for this run. Do not block on the future on the UI thread.
    QFuture<void> saveSettings();
    static constexpr int saveSpacingMs = 500;
    // The settings read, or before they are read the defaults (a preset to play with), kept for the process.
    Settings &settingsOrDefaults();

signals:
    // The settings could not be written, so the singer's changes last only for this run. Given
    // once for each cause and place, again only after a write has succeeded in between.
    void changesNotKept(const PreferencesWriteProblem &problem);

private:
    void _writeSettings();
    SettingsResets _readResets;
    // The last cause given by changesNotKept; none after a write that succeeded.
    PreferencesWriteProblem _toldWriteProblem;
    std::unique_ptr<Settings> _defaults;
    void _keepUnreadable(const QString &key, const QString &text);
    std::shared_ptr<QPromise<void>> _pendingSave;
    QElapsedTimer _sinceWrite; // invalid until the first write
    // The documents as this copy read or last wrote them: a save writes only what
    // changed since, so what another running copy saved meanwhile stays.
    std::optional<Json> _userBase;
    std::optional<Json> _musicStoreBase;
};
