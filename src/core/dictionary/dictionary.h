#pragma once
// The interface texts that follow the user's chosen language: every text a
// singer sees comes from here, by a getter of its own or by a TextKey.
#include "core/base/read_problem.h"
#include "core/dictionary/dictionary_keys.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

// The five interface languages in their fixed order: name (as stored in the
// settings) and two-letter code (names the flag "assets/icons/<code>.png").
// Each language is named in itself.
const std::vector<std::pair<QString, QString>> &languages();

class Dictionary;

// The dictionary of the language the window shows, English until the window sets it from
// the settings. Core results meant for the singer (saving, singing along, practice-track
// names) are worded in it; the command line never sets it, so it answers in English.
Dictionary &shownDictionary();

// shownDictionary().text(key).
QString shownText(TextKey key);

// The name of a preset's voice (0 Soprano, 1 Alto, 2 Tenor, 3 Basso) in the language shown;
// "" for any other position.
QString shownVoiceName(int voice);

class Dictionary {
public:
    // Position of the current language in languages(); a value outside 0..4 reads as English.
    int languageIndex = 0;

    // Switches to the language of that exact name; any other name (also "") gives English.
    // "German", the name earlier versions stored, still means Deutsch.
    void setDictionary(const QString &languageName);

    // The name of the current language, as listed in languages().
    QString language() const;

    // The text of that key in the current language, "%1".. still to be filled in; "" for count.
    QString text(TextKey key) const;
    // Whether shown is a text of the current language: one of its texts, or one with its
    // "%1".. filled by pieces that are themselves such texts, names (isName says which),
    // or no words at all (numbers, signs, one character). Lines are checked one by one.
    bool holds(const QString &shown, const std::function<bool(const QString &)> &isName = {}) const;

    QString appTitle() const;
    QString settingsKor() const;
    QString forgetItem() const;
    QString deleteItem() const;
    QString saveItem() const;
    QString showItem() const;
    QString source() const;
    QString local() const;
    QString playlists() const;
    QString fileSaving() const;
    QString wishDelete() const;
    QString deleteFile() const;
    QString save() const;
    QString someError() const;
    QString addUrlToList() const;
    QString viewUrlNotes() const;
    QString addNotesToList() const;
    QString viewLocalNotes() const;
    QString settingsPageHeading() const;
    QString settingsGruppenavn() const;
    QString settingsBrukernavn() const;
    // The settings page's field for the address of the score server, and what it says about it.
    QString settingsMakerUrl() const;
    QString settingsMakerUrlRefused() const;
    QString settingsMakerUrlFromEnvironment() const;
    // Told once when the preferences file could not be read whole; followed by the path of its copy.
    QString preferencesKeptAside() const;
    // The button that shows the next tiles or rows of a long listing.
    QString showMore() const;
    // The button that shows the tiles or rows before those shown.
    QString showEarlier() const;
    // The note sheet's fermata switch: its two states and its tooltip.
    QString fermatasHeld() const;
    QString fermatasInTime() const;
    QString fermataSwitchTip() const;
    // The description of the program shown on the start page: paragraphs separated by an empty line.
    QString about() const;

    // ---- reading errors: one sentence for the singer ("Measure 12 of the Alto: a note has no duration.")
    // The sentence for a problem reading a score, with its measure and part when it has them (never fails).
    QString readProblem(ReadProblem problem, const QString &measure = {}, const QString &part = {}) const;
    // The same for an error the reader raised (unreadable when it is no ReadProblemError).
    QString readProblem(const std::exception &error) const;
    // ---- end of reading errors
};
