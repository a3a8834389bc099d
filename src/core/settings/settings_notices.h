#pragma once
// What the singer is told about the stored settings: that their changes cannot be
// kept (and why), and that stored values which could not be read were set back.
// The store reports; the window words it here, in the language it shows.
#include "core/settings/preferences_file.h"

#include <QList>
#include <QString>
#include <QStringList>

class Dictionary;

// The parts of the stored settings as the singer knows them.
enum class SettingsPart { user, presets, lists };

// What the load set back to the defaults.
struct SettingsResets {
    QList<SettingsPart> parts; // each once, in the order user, presets, lists; empty when all read well
    QStringList details;       // what was set back and why, one line each, for the log and "Details"
};

// "Your changes to the settings cannot be saved: <why>. ..." in the dictionary's language;
// "" for the cause none.
QString changesNotKeptSentence(const Dictionary &dictionary, const PreferencesWriteProblem &problem);

// "Some of your stored settings could not be read ...: <parts>. ..." in the dictionary's
// language; "" when parts is empty.
QString settingsResetSentence(const Dictionary &dictionary, const QList<SettingsPart> &parts);
