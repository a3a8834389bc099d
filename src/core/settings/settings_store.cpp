#include "core/settings/settings.h"

#include "core/base/logging.h"
#include "core/settings/json_merge.h"
#include "core/settings/preferences_file.h"

#include <QDateTime>
#include <QSignalBlocker>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <utility>

// The store of the two documents: where it lives, how it is read at start and
// written after each change, and the maker's address kept beside them.

namespace {

const QString defaultMakerUrl = QStringLiteral("https://choirtrainer.example.org");
const QString makerUrlKey = QStringLiteral("makerUrl");
const QString unreadableSuffix = QStringLiteral(".unreadable");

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
        read(document, nullptr); // strictly: only a document that reads whole is merged with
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

// Whether a note of Settings::fromJson is about the presets (the list, or one of its entries).
bool aboutPresets(const QString &note)
{
    return note.startsWith(QLatin1String("Settings.fromJson : presets["))
           || note.startsWith(QLatin1String("Settings.fromJson : \"presets\""));
}

// Keys a save leaves alone: the maker's address and texts kept from unreadable documents.
bool survivesSave(const QString &key) { return key == makerUrlKey || key.contains(unreadableSuffix); }

} // namespace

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
    // A save asked for just before the program ends must still reach the disk. Nobody is
    // left to tell if it cannot (the window that listens is going as well).
    if (_pendingSave) {
        const QSignalBlocker quiet(this);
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
    _readResets = {};
    // Reads one stored document value by value with read; what could not be read goes to the
    // log and the resets, and the stored text is kept whole. Gives the document read, if any.
    const auto readDocument = [this](const QString &key, const std::optional<QString> &text, auto &&read) {
        std::optional<Json> document;
        if (!text) {
            return document;
        }
        QStringList notes;
        bool whole = true;
        try {
            document = decode(*text);
            read(*document, &notes);
        } catch (const std::exception &e) {
            document.reset();
            whole = false;
            notes = {QString::fromUtf8(e.what())};
            logLine(QStringLiteral("extractUserSettings: the stored \"%1\" document cannot be read, starting with "
                                   "the defaults: %2")
                        .arg(key, notes.constFirst()));
        }
        if (notes.isEmpty()) {
            return document;
        }
        const auto reset = [this](SettingsPart part) {
            if (!_readResets.parts.contains(part)) {
                _readResets.parts << part;
            }
        };
        if (!whole) {
            // Nothing of it was read: every part it holds is the default now.
            if (key == musicStoreSettingsKey) {
                reset(SettingsPart::lists);
            } else {
                reset(SettingsPart::user);
                reset(SettingsPart::presets);
            }
        }
        for (const QString &note : std::as_const(notes)) {
            if (whole) {
                logLine(QStringLiteral("extractUserSettings: a value of the stored \"%1\" document cannot be read "
                                       "and takes its default: %2")
                            .arg(key, note));
                // The User document holds the user's own values and the presets.
                reset(key == musicStoreSettingsKey ? SettingsPart::lists
                      : aboutPresets(note)         ? SettingsPart::presets
                                                   : SettingsPart::user);
            }
            _readResets.details << QStringLiteral("%1: %2").arg(key, note);
        }
        _keepUnreadable(key, *text);
        return document;
    };

    auto user = std::make_unique<Settings>();
    _userBase = readDocument(userSettingsKey, userSettingsJson, [&user](const Json &json, QStringList *notes) {
        *user = Settings::fromJson(json, notes);
    });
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
    _musicStoreBase = readDocument(musicStoreSettingsKey, musicStoreSettingsJson,
                                   [&store](const Json &json, QStringList *notes) {
                                       *store = MusicStoreSettings::fromJson(json, notes);
                                   });
    if (!_musicStoreBase) {
        _musicStoreBase = store->toJson();
    }
    musicStoreSettings = std::move(store);
    // Told in the order the singer meets them.
    std::sort(_readResets.parts.begin(), _readResets.parts.end());
}

SettingsResets UserSettings::takeReadResets() { return std::exchange(_readResets, {}); }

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
    PreferencesWriteProblem problem;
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
        if (lock.writeProblem().cause != PreferencesWriteCause::none) {
            problem = lock.writeProblem();
            throw std::runtime_error(problem.detail.toStdString());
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
            // The store says only that it failed; the file system says why.
            problem = preferencesWriteProblem(store->fileName());
            if (problem.cause == PreferencesWriteCause::none) {
                problem = {PreferencesWriteCause::other, store->fileName(),
                           QStringLiteral("could not write %1").arg(store->fileName())};
            }
            throw std::runtime_error(problem.detail.toStdString());
        }
        // What this copy has now is what its next save compares against.
        _userBase = user;
        _musicStoreBase = musicStore;
        _toldWriteProblem = {};
    } catch (const std::exception &e) {
        logLine(QStringLiteral("saveSettings: %1").arg(QString::fromUtf8(e.what())));
    }
    // Told once for each cause: a dragged slider saves again and again, into the same wall.
    if (problem.cause != PreferencesWriteCause::none
        && (problem.cause != _toldWriteProblem.cause || problem.path != _toldWriteProblem.path)) {
        _toldWriteProblem = problem;
        emit changesNotKept(problem);
    }
    if (promise) {
        promise->finish();
    }
}
