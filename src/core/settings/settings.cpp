#include "core/settings/settings.h"

#include "core/base/logging.h"
#include "core/settings/json_merge.h"
#include "core/settings/preferences_file.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QFuture>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString defaultMakerUrl = QStringLiteral("https://choirtrainer.example.org");
const QString makerUrlKey = QStringLiteral("makerUrl");
const QString unreadableSuffix = QStringLiteral(".unreadable");

std::runtime_error readError(const char *owner, const QString &what)
{
    return std::runtime_error(QStringLiteral("%1.fromJson : %2").arg(QLatin1String(owner), what).toStdString());
}

// Prefixes a nested reader's error with where it happened, keeping its own text.
template <typename F>
auto within(const char *owner, const QString &where, F &&read)
{
    try {
        return read();
    } catch (const std::exception &e) {
        throw readError(owner, where + QStringLiteral(" : ") + QString::fromUtf8(e.what()));
    }
}

bool absent(const Json &json, const char *key) { return !json.contains(key) || json.at(key).is_null(); }

void requireObject(const char *owner, const Json &json)
{
    if (!json.is_object()) {
        throw readError(owner, QStringLiteral("not a JSON object"));
    }
}

QString textOr(const char *owner, const Json &json, const char *key, const QString &fallback)
{
    if (absent(json, key)) {
        return fallback;
    }
    const Json &value = json.at(key);
    if (!value.is_string()) {
        throw readError(owner, QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    }
    return QString::fromStdString(value.get<std::string>());
}

bool boolOr(const char *owner, const Json &json, const char *key, bool fallback)
{
    if (absent(json, key)) {
        return fallback;
    }
    const Json &value = json.at(key);
    if (!value.is_boolean()) {
        throw readError(owner, QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
    }
    return value.get<bool>();
}

// The list under key, every element read by readOne; missing or null gives an empty list.
template <typename T, typename F>
QList<T> listOr(const char *owner, const Json &json, const char *key, F &&readOne)
{
    QList<T> out;
    if (absent(json, key)) {
        return out;
    }
    const Json &value = json.at(key);
    if (!value.is_array()) {
        throw readError(owner, QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        out.append(within(owner, QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i),
                          [&] { return readOne(value.at(i)); }));
    }
    return out;
}

std::string utf8(const QString &text) { return text.toStdString(); }

Json decode(const QString &text)
{
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::exception &e) {
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
}

// The store, after a file that cannot be read whole was kept aside and cut to
// its readable lines; throws std::runtime_error when it could not be kept aside
// (writing then would lose it).
std::unique_ptr<QSettings> openStore()
{
    if (preferencesReadWhole(preferencesStorePath())) {
        return std::make_unique<QSettings>(preferencesStorePath(), QSettings::IniFormat);
    }
    const PreferencesLock lock(preferencesStorePath());
    const PreferencesRescue rescue = rescueUnreadablePreferences(preferencesStorePath());
    if (!rescue.error.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("the preferences file cannot be read whole: %1").arg(rescue.error).toStdString());
    }
    return std::make_unique<QSettings>(preferencesStorePath(), QSettings::IniFormat);
}

// The document stored under key; none when there is none or read refuses it.
template <typename Read>
std::optional<Json> storedDocument(const QSettings &store, const QString &key, Read &&read);

// A hand-edited INI line with commas and no quotes comes back as a list.
std::optional<QString> readText(const QSettings &store, const QString &key)
{
    if (!store.contains(key)) {
        return std::nullopt;
    }
    const QVariant value = store.value(key);
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

template <typename Read>
std::optional<Json> storedDocument(const QSettings &store, const QString &key, Read &&read)
{
    const std::optional<QString> text = readText(store, key);
    if (!text) {
        return std::nullopt;
    }
    try {
        Json document = decode(*text);
        read(document);
        return document;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

QString now() { return QDateTime::currentDateTime().toString(Qt::ISODateWithMs); }

// Keys a save leaves alone: the maker's address and texts kept from unreadable documents.
bool survivesSave(const QString &key) { return key == makerUrlKey || key.contains(unreadableSuffix); }

} // namespace

int intOrZero(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch()) {
        return 0;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

QString preferencesStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/choir-trainer/choir-trainer.ini");
}

QString makerUrl()
{
    QString url = qEnvironmentVariable("CHOIR_TRAINER_MAKER_URL").trimmed();
    if (url.isEmpty()) {
        url = storedMakerUrl();
    }
    if (url.isEmpty()) {
        url = defaultMakerUrl;
    }
    return withoutTrailingSlashes(url);
}

QString makerUrlProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("the address is empty");
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        return QStringLiteral("\"%1\" is not a web address: %2").arg(trimmed, url.errorString());
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return QStringLiteral("\"%1\" does not begin with http:// or https://").arg(trimmed);
    }
    if (url.host().isEmpty()) {
        return QStringLiteral("\"%1\" names no server").arg(trimmed);
    }
    if (url.hasQuery() || url.hasFragment()) {
        // The sources add their folders after the address; a query or fragment would end up in between.
        return QStringLiteral("\"%1\" has a ? or # part").arg(trimmed);
    }
    return {};
}

QString storedMakerUrl()
{
    QString url;
    try {
        url = openStore()->value(makerUrlKey).toString().trimmed();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("makerUrl: %1").arg(QString::fromUtf8(e.what())));
    }
    if (url.isEmpty()) {
        return {};
    }
    // A hand-edited store must not send the sources to a file or some other scheme.
    const QString problem = makerUrlProblem(url);
    if (!problem.isEmpty()) {
        logLine(QStringLiteral("makerUrl: the stored address is not used: %1").arg(problem));
        return {};
    }
    return withoutTrailingSlashes(url);
}

QString storeMakerUrl(const QString &text)
{
    const QString trimmed = withoutTrailingSlashes(text.trimmed());
    if (!trimmed.isEmpty()) {
        const QString problem = makerUrlProblem(trimmed);
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    std::unique_ptr<QSettings> store;
    try {
        store = openStore();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("storeMakerUrl: %1").arg(QString::fromUtf8(e.what())));
        return QString::fromUtf8(e.what());
    }
    if (trimmed.isEmpty()) {
        store->remove(makerUrlKey);
    } else {
        store->setValue(makerUrlKey, trimmed);
    }
    store->sync();
    if (store->status() != QSettings::NoError) {
        const QString error = QStringLiteral("could not write %1").arg(store->fileName());
        logLine(QStringLiteral("storeMakerUrl: %1").arg(error));
        return error;
    }
    return {};
}

bool makerUrlFromEnvironment() { return !qEnvironmentVariable("CHOIR_TRAINER_MAKER_URL").trimmed().isEmpty(); }

bool makerUrlIsSet() { return makerUrlFromEnvironment() || !storedMakerUrl().isEmpty(); }

// ---------------------------------------------------------------- InstrumentGroup

InstrumentGroup::InstrumentGroup(const Dictionary *dictionary, const QString &presetName,
                                 const QString &instrumentName, InstrumentValues values)
    : instrumentName(instrumentName), choir(values.choir), piano(values.piano), mic(values.mic),
      soundLevel(values.soundLevel)
{
    if (presetName.isEmpty()) {
        return;
    }
    if (presetName == instrumentName) {
        soundLevel = 100.0;
        piano = true;
    } else if (dictionary && presetName == dictionary->settingsKor()) {
        soundLevel = 100.0;
        piano = true;
        choir = false;
    }
}

InstrumentGroup InstrumentGroup::fromJson(const Json &json)
{
    const char *owner = "InstrumentGroup";
    requireObject(owner, json);
    double soundLevel = 20.0;
    if (!absent(json, "soundLevel")) {
        // The program always writes a decimal point; a whole number is a document it did not write.
        if (!json.at("soundLevel").is_number_float()) {
            throw readError(owner, QStringLiteral("\"soundLevel\" is not a real number"));
        }
        soundLevel = json.at("soundLevel").get<double>();
    }
    return InstrumentGroup(nullptr, QString(), textOr(owner, json, "instrumentName", QString()),
                           {.choir = boolOr(owner, json, "choir", false),
                            .piano = boolOr(owner, json, "piano", true),
                            .mic = boolOr(owner, json, "mic", false),
                            .soundLevel = soundLevel});
}

Json InstrumentGroup::toJson() const
{
    Json json = Json::object();
    json["instrumentName"] = utf8(instrumentName);
    json["choir"] = choir;
    json["piano"] = piano;
    json["mic"] = mic;
    json["soundLevel"] = soundLevel;
    return json;
}

// ---------------------------------------------------------------- Preset

Preset::Preset(const QString &name, QList<InstrumentGroup> instruments)
    : name(name), instruments(std::move(instruments))
{
}

InstrumentGroup Preset::defaultAccompaniment(bool choirPreset)
{
    return InstrumentGroup(nullptr, QString(), QStringLiteral("Accompaniment"),
                           {.piano = choirPreset, .soundLevel = softAccompanimentLevel});
}

QList<InstrumentGroup> Preset::defaultInstruments(const Dictionary *dictionary, const QString &presetName)
{
    QList<InstrumentGroup> out;
    for (const char *voice : {"Soprano", "Alto", "Tenor", "Basso"}) {
        out.append(InstrumentGroup(dictionary, presetName, QString::fromLatin1(voice)));
    }
    return out;
}

std::array<bool, 4> Preset::pianoSwitches() const
{
    std::array<bool, 4> on{false, false, false, false};
    for (int i = 0; i < 4 && i < instruments.size(); ++i) {
        on[std::size_t(i)] = instruments[i].piano;
    }
    return on;
}

int Preset::micVoice() const
{
    for (int voice = 0; voice < instruments.size(); ++voice) {
        if (instruments.at(voice).mic) {
            return voice;
        }
    }
    return -1;
}

void Preset::setMicVoice(int voice)
{
    for (int i = 0; i < instruments.size(); ++i) {
        instruments[i].mic = i == voice;
    }
}

Preset Preset::fromJson(const Json &json)
{
    const char *owner = "Preset";
    requireObject(owner, json);
    if (absent(json, "instruments")) {
        throw readError(owner, QStringLiteral("\"instruments\" is missing"));
    }
    Preset preset(textOr(owner, json, "name", QString()),
                  listOr<InstrumentGroup>(owner, json, "instruments", &InstrumentGroup::fromJson));
    if (!absent(json, "accompaniment")) {
        preset.accompaniment = within(owner, QStringLiteral("accompaniment"),
                                      [&] { return InstrumentGroup::fromJson(json.at("accompaniment")); });
        preset.accompaniment.mic = false;
    }
    // The microphone follows one voice; a hand-edited document with more keeps the first.
    preset.setMicVoice(preset.micVoice());
    return preset;
}

Json Preset::toJson() const
{
    Json json = Json::object();
    json["name"] = utf8(name);
    Json list = Json::array();
    for (const InstrumentGroup &group : instruments) {
        list.push_back(group.toJson());
    }
    json["instruments"] = std::move(list);
    return json;
}

// ---------------------------------------------------------------- Settings

Settings::Settings(const QString &userName, const QString &language, const QString &groupName, int currentPreset,
                   QList<Preset> presets)
    : userName(userName), language(language), groupName(groupName), currentPreset(currentPreset),
      presets(std::move(presets))
{
}

Preset &Settings::selectedPreset()
{
    if (presets.isEmpty()) {
        checkPresetsAndInstruments();
    }
    const int index = std::clamp(currentPreset, 0, int(presets.size()) - 1);
    return presets[index];
}

void Settings::checkPresetsAndInstruments()
{
    if (presets.size() != 5) {
        presets = defaultPresets();
    }
    if (currentPreset < 0 || currentPreset > 4) {
        currentPreset = 0;
    }
    for (Preset &preset : presets) {
        if (preset.instruments.size() != 4) {
            preset.instruments = Preset::defaultInstruments(&dictionary, preset.name);
        }
        preset.setMicVoice(preset.micVoice());
    }
}

QList<Preset> Settings::defaultPresets() const
{
    QList<Preset> presets = {Preset(QStringLiteral("Soprano")), Preset(QStringLiteral("Alto")),
                             Preset(QStringLiteral("Tenor")), Preset(QStringLiteral("Basso")),
                             Preset(dictionary.settingsKor())};
    presets[choirPresetIndex].accompaniment = Preset::defaultAccompaniment(true);
    return presets;
}

Settings Settings::fromJson(const Json &json)
{
    const char *owner = "Settings";
    requireObject(owner, json);
    int currentPreset = 0;
    if (!absent(json, "currentPreset")) {
        // Older documents hold a number here, newer ones its text; both are read through the text form.
        const Json &value = json.at("currentPreset");
        currentPreset = intOrZero(QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
    }
    Settings settings(textOr(owner, json, "userName", QString()),
                      textOr(owner, json, "language", QStringLiteral("English")),
                      textOr(owner, json, "groupName", QString()), currentPreset,
                      listOr<Preset>(owner, json, "presets", &Preset::fromJson));
    // Documents from before the accompaniment: each preset takes the default of its place.
    for (int i = 0; i < settings.presets.size(); ++i) {
        const Json &stored = json.at("presets").at(std::size_t(i));
        if (absent(stored, "accompaniment")) {
            settings.presets[i].accompaniment = Preset::defaultAccompaniment(i == choirPresetIndex);
        }
    }
    settings.playAsWritten = boolOr(owner, json, "playAsWritten", true);
    settings.holdFermatas = boolOr(owner, json, "holdFermatas", true);
    if (!absent(json, "micOffsetMs")) {
        const Json &value = json.at("micOffsetMs");
        if (!value.is_number()) {
            throw readError(owner, QStringLiteral("\"micOffsetMs\" is not a number"));
        }
        const double offset = value.get<double>();
        // Every stamp of the microphone is moved by it: a wild value would throw the singing off the notes.
        if (!(std::abs(offset) <= maxMicOffsetMs)) {
            throw readError(owner, QStringLiteral("\"micOffsetMs\" is not between %1 and %2")
                                       .arg(-maxMicOffsetMs)
                                       .arg(maxMicOffsetMs));
        }
        settings.micOffsetMs = offset;
    }
    settings.keepPracticeJournal = boolOr(owner, json, "keepPracticeJournal", true);
    return settings;
}

Json Settings::toJson() const
{
    Json json = Json::object();
    json["userName"] = utf8(userName);
    json["language"] = utf8(language);
    json["groupName"] = utf8(groupName);
    json["currentPreset"] = std::to_string(currentPreset);
    Json list = Json::array();
    for (int i = 0; i < presets.size(); ++i) {
        Json preset = presets[i].toJson();
        // Only an accompaniment set otherwise than its place's default is stored, so documents from
        // before it stay as they were (and read back the same).
        const InstrumentGroup &own = presets[i].accompaniment;
        const InstrumentGroup standard = Preset::defaultAccompaniment(i == choirPresetIndex);
        if (own.piano != standard.piano || own.soundLevel != standard.soundLevel) {
            preset["accompaniment"] = own.toJson();
        }
        list.push_back(std::move(preset));
    }
    json["presets"] = std::move(list);
    if (!playAsWritten) {
        json["playAsWritten"] = false;
    }
    if (!holdFermatas) {
        json["holdFermatas"] = false;
    }
    if (micOffsetMs != 0 && std::isfinite(micOffsetMs)) {
        json["micOffsetMs"] = std::clamp(micOffsetMs, -maxMicOffsetMs, maxMicOffsetMs);
    }
    if (!keepPracticeJournal) {
        json["keepPracticeJournal"] = false;
    }
    return json;
}

// ---------------------------------------------------------------- ListItem, MusicStoreSettings

ListItem ListItem::fromJson(const Json &json)
{
    const char *owner = "ListItem";
    requireObject(owner, json);
    return ListItem(textOr(owner, json, "label", QStringLiteral("empty")), textOr(owner, json, "filePath", QString()));
}

Json ListItem::toJson() const
{
    Json json = Json::object();
    json["label"] = utf8(label);
    json["filePath"] = utf8(filePath);
    return json;
}

namespace {

bool _addedOnce(QList<ListItem> &list, const QString &label, const QString &filePath)
{
    const bool there = std::any_of(list.cbegin(), list.cend(),
                                   [&filePath](const ListItem &item) { return item.filePath == filePath; });
    if (!there) {
        list.append(ListItem(label, filePath));
    }
    return !there;
}

} // namespace

bool MusicStoreSettings::addItem(const QString &label, const QString &filePath)
{
    return _addedOnce(items, label, filePath);
}

bool MusicStoreSettings::addWebItem(const QString &label, const QString &filePath)
{
    return _addedOnce(webItems, label, filePath);
}

void MusicStoreSettings::removeItem(const QString &label, const QString &filePath)
{
    items.removeOne(ListItem(label, filePath));
}

void MusicStoreSettings::removeWebItem(const QString &label, const QString &filePath)
{
    webItems.removeOne(ListItem(label, filePath));
}

QFuture<QList<ListItem> *> MusicStoreSettings::itemsFuture() { return QtFuture::makeReadyFuture(&items); }

QFuture<QList<ListItem> *> MusicStoreSettings::webItemsFuture() { return QtFuture::makeReadyFuture(&webItems); }

MusicStoreSettings MusicStoreSettings::fromJson(const Json &json)
{
    const char *owner = "MusicStoreSettings";
    requireObject(owner, json);
    MusicStoreSettings out;
    out.lastFileLocation = textOr(owner, json, "lastFileLocation", QString());
    out.selectedSourceIndex = intOrZero(textOr(owner, json, "selectedSourceIndex", QStringLiteral("0")));
    out.selectedSubFolderIndex = intOrZero(textOr(owner, json, "selectedSubFolderIndex", QStringLiteral("0")));
    out.items = listOr<ListItem>(owner, json, "items", &ListItem::fromJson);
    out.webItems = listOr<ListItem>(owner, json, "webItems", &ListItem::fromJson);
    return out;
}

Json MusicStoreSettings::toJson() const
{
    Json json = Json::object();
    json["lastFileLocation"] = utf8(lastFileLocation);
    json["selectedSourceIndex"] = std::to_string(selectedSourceIndex);
    json["selectedSubFolderIndex"] = std::to_string(selectedSubFolderIndex);
    for (const auto &[key, list] : {std::pair{"items", &items}, std::pair{"webItems", &webItems}}) {
        Json array = Json::array();
        for (const ListItem &item : *list) {
            array.push_back(item.toJson());
        }
        json[key] = std::move(array);
    }
    return json;
}

// ---------------------------------------------------------------- UserSettings

UserSettings::UserSettings(QObject *parent) : QObject(parent) {}

Settings &UserSettings::settingsOrDefaults()
{
    if (settings) {
        return *settings;
    }
    if (!_defaults) {
        _defaults = std::make_unique<Settings>();
        _defaults->checkPresetsAndInstruments();
    }
    return *_defaults;
}

UserSettings::~UserSettings()
{
    // A save asked for just before the program ends must still reach the disk.
    if (_pendingSave) {
        _writeSettings();
    }
}

QFuture<void> UserSettings::loadUserSettings()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QTimer::singleShot(0, this, [this, promise] {
        try {
            logLine(QStringLiteral("loadUserSettings: opening the preferences store %1").arg(now()));
            const auto store = openStore();
            logLine(QStringLiteral("loadUserSettings: the preferences store is open %1").arg(now()));
            if (store->status() != QSettings::NoError) {
                logLine(QStringLiteral("loadUserSettings: the preferences store %1 could not be read completely")
                            .arg(store->fileName()));
            }
            userSettingsJson = readText(*store, userSettingsKey);
            musicStoreSettingsJson = readText(*store, musicStoreSettingsKey);
            extractUserSettings();
        } catch (const std::exception &e) {
            logLine(QStringLiteral("loadUserSettings: %1").arg(QString::fromUtf8(e.what())));
        }
        // Every page needs the settings, so a failure still leaves the defaults in place.
        if (!settings) {
            settings = std::make_unique<Settings>();
            settings->checkPresetsAndInstruments();
        }
        if (!musicStoreSettings) {
            musicStoreSettings = std::make_unique<MusicStoreSettings>();
        }
        promise->finish();
    });
    return future;
}

void UserSettings::extractUserSettings()
{
    _userBase.reset();
    _musicStoreBase.reset();
    auto user = std::make_unique<Settings>();
    if (userSettingsJson) {
        try {
            *user = Settings::fromJson(decode(*userSettingsJson));
            _userBase = decode(*userSettingsJson);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("extractUserSettings: the stored \"%1\" document cannot be read, starting with "
                                   "the defaults: %2")
                        .arg(userSettingsKey, QString::fromUtf8(e.what())));
            _keepUnreadable(userSettingsKey, *userSettingsJson);
            *user = Settings();
        }
    }
    user->checkPresetsAndInstruments();
    user->dictionary.setDictionary(user->language);
    if (user->language == QLatin1String("German")) {
        user->language = user->dictionary.language(); // stored by earlier versions; German is named in itself now
    }
    if (!_userBase) {
        // Started on the defaults: what another copy stores over them is its change, not ours.
        _userBase = user->toJson();
    }
    settings = std::move(user);

    auto store = std::make_unique<MusicStoreSettings>();
    if (musicStoreSettingsJson) {
        try {
            *store = MusicStoreSettings::fromJson(decode(*musicStoreSettingsJson));
            _musicStoreBase = decode(*musicStoreSettingsJson);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("extractUserSettings: the stored \"%1\" document cannot be read, starting with "
                                   "the defaults: %2")
                        .arg(musicStoreSettingsKey, QString::fromUtf8(e.what())));
            _keepUnreadable(musicStoreSettingsKey, *musicStoreSettingsJson);
            *store = MusicStoreSettings();
        }
    }
    if (!_musicStoreBase) {
        _musicStoreBase = store->toJson();
    }
    musicStoreSettings = std::move(store);
}

void UserSettings::_keepUnreadable(const QString &key, const QString &text)
{
    std::unique_ptr<QSettings> store;
    try {
        store = openStore();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("extractUserSettings: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // An older unreadable text under the same key is kept as well: the next free numbered key.
    QString backupKey = key + unreadableSuffix;
    for (int n = 2; store->contains(backupKey) && store->value(backupKey).toString() != text; ++n) {
        backupKey = key + unreadableSuffix + QLatin1Char('.') + QString::number(n);
    }
    store->setValue(backupKey, text);
    store->sync();
    if (store->status() != QSettings::NoError) {
        logLine(QStringLiteral("extractUserSettings: could not keep the unreadable \"%1\" document in %2")
                    .arg(key, store->fileName()));
        return;
    }
    logLine(QStringLiteral("extractUserSettings: the unreadable \"%1\" document is kept under \"%2\"")
                .arg(key, backupKey));
}

QFuture<void> UserSettings::saveSettings()
{
    if (!_pendingSave) {
        _pendingSave = std::make_shared<QPromise<void>>();
        _pendingSave->start();
        const qint64 wait = _sinceWrite.isValid() ? std::max<qint64>(0, saveSpacingMs - _sinceWrite.elapsed()) : 0;
        QTimer::singleShot(std::chrono::milliseconds(wait), this, [this] { _writeSettings(); });
    }
    return _pendingSave->future();
}

void UserSettings::_writeSettings()
{
    const std::shared_ptr<QPromise<void>> promise = std::move(_pendingSave);
    _pendingSave.reset();
    _sinceWrite.start();
    try {
        if (!settings || !musicStoreSettings) {
            // Writing now would replace the stored documents with nothing.
            throw std::runtime_error("the settings are not loaded yet, nothing is written");
        }
        const Json user = settings->toJson();
        const Json musicStore = musicStoreSettings->toJson();
        // Another running copy may have saved since this one read the store: under
        // the lock, this copy's changes are laid onto what the store holds now.
        const PreferencesLock lock(preferencesStorePath());
        if (!lock.problem().isEmpty()) {
            throw std::runtime_error(lock.problem().toStdString());
        }
        const auto store = openStore();
        store->sync(); // what the other copy wrote last
        // Both texts are made before the store is touched, so a failure leaves it as it was.
        const QString mergedUser = QString::fromStdString(
            mergeDocuments(_userBase, user, storedDocument(*store, userSettingsKey, Settings::fromJson)).dump());
        const QString mergedMusicStore = QString::fromStdString(
            mergeDocuments(_musicStoreBase, musicStore,
                           storedDocument(*store, musicStoreSettingsKey, MusicStoreSettings::fromJson))
                .dump());
        for (const QString &key : store->allKeys()) {
            if (!survivesSave(key) && key != userSettingsKey && key != musicStoreSettingsKey) {
                store->remove(key);
            }
        }
        // Only what changed is written: QSettings lays its changes onto the file as it is then.
        if (readText(*store, userSettingsKey) != mergedUser) {
            store->setValue(userSettingsKey, mergedUser);
        }
        if (readText(*store, musicStoreSettingsKey) != mergedMusicStore) {
            store->setValue(musicStoreSettingsKey, mergedMusicStore);
        }
        store->sync();
        if (store->status() != QSettings::NoError) {
            throw std::runtime_error(QStringLiteral("could not write %1").arg(store->fileName()).toStdString());
        }
        // What this copy has now is what its next save compares against.
        _userBase = user;
        _musicStoreBase = musicStore;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("saveSettings: %1").arg(QString::fromUtf8(e.what())));
    }
    if (promise) {
        promise->finish();
    }
}
