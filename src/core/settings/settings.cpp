#include "core/settings/settings.h"

#include <QFuture>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

// The two documents themselves: the voices, presets, user and lists, their defaults
// and their JSON form, read strictly or value by value.

namespace {

QString readErrorText(const char *owner, const QString &what)
{
    return QStringLiteral("%1.fromJson : %2").arg(QLatin1String(owner), what);
}

std::runtime_error readError(const char *owner, const QString &what)
{
    return std::runtime_error(readErrorText(owner, what).toStdString());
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

// The values of one JSON object, read for its owner's fromJson. Without a notes list the
// first value that cannot be read throws (a document must be read whole); with one, that
// value takes its default and the reason goes to the notes, so the values that read well
// stay. An object that is no object always throws: there is nothing in it to keep.
class FieldReader {
public:
    FieldReader(const char *owner, const Json &json, QStringList *notes) : _owner(owner), _json(json), _notes(notes)
    {
        if (!json.is_object()) {
            throw readError(owner, QStringLiteral("not a JSON object"));
        }
    }

    // A value that cannot be read: thrown when strict, else noted.
    void refuse(const QString &why) const
    {
        if (!_notes) {
            throw readError(_owner, why);
        }
        _notes->append(readErrorText(_owner, why));
    }

    bool has(const char *key) const { return !absent(_json, key); }

    QString text(const char *key, const QString &fallback) const
    {
        if (!has(key)) {
            return fallback;
        }
        const Json &value = _json.at(key);
        if (!value.is_string()) {
            refuse(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
            return fallback;
        }
        return QString::fromStdString(value.get<std::string>());
    }

    bool flag(const char *key, bool fallback) const
    {
        if (!has(key)) {
            return fallback;
        }
        const Json &value = _json.at(key);
        if (!value.is_boolean()) {
            refuse(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
            return fallback;
        }
        return value.get<bool>();
    }

    // Any JSON number (70 and 70.0 alike); none when missing or refused.
    std::optional<double> number(const char *key) const
    {
        if (!has(key)) {
            return std::nullopt;
        }
        const Json &value = _json.at(key);
        if (!value.is_number()) {
            refuse(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return value.get<double>();
    }

    // A whole number, written by the program as a decimal text (a text that is no number
    // gives 0, as it always did); a JSON number is taken too, a real when it is whole.
    int wholeNumber(const char *key) const
    {
        if (!has(key)) {
            return 0;
        }
        const Json &value = _json.at(key);
        if (value.is_string()) {
            return intOrZero(QString::fromStdString(value.get<std::string>()));
        }
        if (value.is_number()) {
            const double number = value.get<double>();
            if (number == std::floor(number) && std::abs(number) <= std::numeric_limits<int>::max()) {
                return int(number);
            }
        }
        refuse(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
        return 0;
    }

    // What read makes of value (a nested object at where), its notes prefixed with where;
    // none, noted, when it cannot be read at all (thrown when strict).
    template <typename T, typename F>
    std::optional<T> nested(const QString &where, const Json &value, F &&read) const
    {
        if (!_notes) {
            return within(_owner, where, [&] { return read(value, nullptr); });
        }
        QStringList inner;
        try {
            T out = within(_owner, where, [&] { return read(value, &inner); });
            for (const QString &note : std::as_const(inner)) {
                _notes->append(readErrorText(_owner, where + QStringLiteral(" : ") + note));
            }
            return out;
        } catch (const std::exception &e) {
            _notes->append(QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }

    // The list under key, each entry read by readOne; missing or null gives an empty list.
    // An entry that cannot be read is left out, or, where its place matters, stands in by
    // standIn(its position).
    template <typename T, typename F>
    QList<T> list(const char *key, F &&readOne, const std::function<T(qsizetype)> &standIn = {}) const
    {
        QList<T> out;
        if (!has(key)) {
            return out;
        }
        const Json &value = _json.at(key);
        if (!value.is_array()) {
            refuse(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
            return out;
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            const QString where = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
            if (std::optional<T> entry = nested<T>(where, value.at(i), readOne)) {
                out.append(std::move(*entry));
            } else if (standIn) {
                out.append(standIn(qsizetype(i)));
            }
        }
        return out;
    }

private:
    const char *_owner;
    const Json &_json;
    QStringList *_notes;
};

std::string utf8(const QString &text) { return text.toStdString(); }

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

InstrumentGroup InstrumentGroup::fromJson(const Json &json, QStringList *notes)
{
    const FieldReader in("InstrumentGroup", json, notes);
    const QString instrumentName = in.text("instrumentName", QString());
    const bool choir = in.flag("choir", false);
    const bool piano = in.flag("piano", true);
    const bool mic = in.flag("mic", false);
    const double soundLevel = in.number("soundLevel").value_or(20.0);
    return InstrumentGroup(nullptr, QString(), instrumentName,
                           {.choir = choir, .piano = piano, .mic = mic, .soundLevel = soundLevel});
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

Preset Preset::fromJson(const Json &json, QStringList *notes)
{
    const FieldReader in("Preset", json, notes);
    const QString name = in.text("name", QString());
    if (!in.has("instruments")) {
        in.refuse(QStringLiteral("\"instruments\" is missing"));
    }
    // A voice that cannot be read gives way to the default voice of its place (as a new
    // preset of this name has it), so the voices around it stay where they are.
    const std::function<InstrumentGroup(qsizetype)> defaultVoice = [&name](qsizetype at) {
        const Dictionary firstLanguage; // the one the settings' check makes default voices in
        const QList<InstrumentGroup> voices = defaultInstruments(&firstLanguage, name);
        return at < voices.size() ? voices[at] : InstrumentGroup(nullptr, QString(), QString());
    };
    Preset preset(name, in.list<InstrumentGroup>("instruments", &InstrumentGroup::fromJson, defaultVoice));
    if (in.has("accompaniment")) {
        if (auto accompaniment = in.nested<InstrumentGroup>(QStringLiteral("accompaniment"), json.at("accompaniment"),
                                                            &InstrumentGroup::fromJson)) {
            preset.accompaniment = *accompaniment;
        }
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

Settings Settings::fromJson(const Json &json, QStringList *notes)
{
    const FieldReader in("Settings", json, notes);
    const QString userName = in.text("userName", QString());
    const QString language = in.text("language", QStringLiteral("English"));
    const QString groupName = in.text("groupName", QString());
    // Older documents hold a number here, newer ones its text.
    const int currentPreset = in.wholeNumber("currentPreset");
    // A preset that cannot be read gives way to the default preset of its place, so the
    // other four stay (a list of another length is replaced whole by the check anyway).
    const std::function<Preset(qsizetype)> defaultPreset = [](qsizetype at) {
        const QList<Preset> presets = Settings().defaultPresets();
        return at < presets.size() ? presets[at] : Preset(QString());
    };
    Settings settings(userName, language, groupName, currentPreset,
                      in.list<Preset>("presets", &Preset::fromJson, defaultPreset));
    // Documents from before the accompaniment: each preset takes the default of its place.
    for (int i = 0; i < settings.presets.size(); ++i) {
        const Json &stored = json.at("presets").at(std::size_t(i));
        if (!stored.is_object() || absent(stored, "accompaniment") || !stored.at("accompaniment").is_object()) {
            settings.presets[i].accompaniment = Preset::defaultAccompaniment(i == choirPresetIndex);
        }
    }
    settings.playAsWritten = in.flag("playAsWritten", true);
    settings.holdFermatas = in.flag("holdFermatas", true);
    if (const std::optional<double> offset = in.number("micOffsetMs")) {
        // Every stamp of the microphone is moved by it: a wild value would throw the singing off the notes.
        if (std::abs(*offset) <= maxMicOffsetMs) {
            settings.micOffsetMs = *offset;
        } else {
            in.refuse(QStringLiteral("\"micOffsetMs\" is not between %1 and %2").arg(-maxMicOffsetMs).arg(maxMicOffsetMs));
        }
    }
    settings.keepPracticeJournal = in.flag("keepPracticeJournal", true);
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

ListItem ListItem::fromJson(const Json &json, QStringList *notes)
{
    const QString label = FieldReader("ListItem", json, notes).text("label", QStringLiteral("empty"));
    // The path or address is the entry: one that cannot be read leaves nothing to keep.
    const QString filePath = FieldReader("ListItem", json, nullptr).text("filePath", QString());
    return ListItem(label, filePath);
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

MusicStoreSettings MusicStoreSettings::fromJson(const Json &json, QStringList *notes)
{
    const FieldReader in("MusicStoreSettings", json, notes);
    MusicStoreSettings out;
    out.lastFileLocation = in.text("lastFileLocation", QString());
    out.selectedSourceIndex = in.wholeNumber("selectedSourceIndex");
    out.selectedSubFolderIndex = in.wholeNumber("selectedSubFolderIndex");
    out.items = in.list<ListItem>("items", &ListItem::fromJson);
    out.webItems = in.list<ListItem>("webItems", &ListItem::fromJson);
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
