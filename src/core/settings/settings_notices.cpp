/*
 * Turns stored-settings problems into sentences in the dictionary's language, for the window to
 * show. changesNotKeptSentence picks a reason text for the write cause, fills in the path, and
 * wraps it in the settingsNotKept sentence. settingsResetSentence joins the names of the parts
 * that were set back and wraps them in the settingsReset sentence. Both give an empty string when
 * there is nothing to tell.
 */
#include "core/settings/settings_notices.h"

#include "core/dictionary/dictionary.h"

#include <QDir>

QString changesNotKeptSentence(const Dictionary &dictionary, const PreferencesWriteProblem &problem)
{
    // The path is shown with the platform's own separators, for example backslashes on Windows.
    const QString path = QDir::toNativeSeparators(problem.path);
    QString why;
    switch (problem.cause) {
    case PreferencesWriteCause::none:
        return {};
    case PreferencesWriteCause::heldByAnotherCopy:
        why = dictionary.text(TextKey::settingsHeldByAnotherCopy).arg(path);
        break;
    case PreferencesWriteCause::folderNotMade:
        why = dictionary.text(TextKey::settingsFolderNotMade).arg(path);
        break;
    case PreferencesWriteCause::folderNotWritable:
        why = dictionary.text(TextKey::settingsFolderNotWritable).arg(path);
        break;
    case PreferencesWriteCause::fileNotWritable:
        why = dictionary.text(TextKey::settingsFileNotWritable).arg(path);
        break;
    case PreferencesWriteCause::other:
        why = dictionary.text(TextKey::settingsWriteFailed).arg(path);
        break;
    }
    // The cause-specific reason becomes the one argument of the outer sentence.
    return dictionary.text(TextKey::settingsNotKept).arg(why);
}

QString settingsResetSentence(const Dictionary &dictionary, const QList<SettingsPart> &parts)
{
    QString listed;
    // The fixed order means the names always read user, presets, lists, whatever the order of
    // parts. A part listed twice is still named once.
    for (const SettingsPart part : {SettingsPart::user, SettingsPart::presets, SettingsPart::lists}) {
        if (!parts.contains(part)) {
            continue;
        }
        const QString name = dictionary.text(part == SettingsPart::user      ? TextKey::settingsPartUser
                                             : part == SettingsPart::presets ? TextKey::settingsPartPresets
                                                                             : TextKey::settingsPartLists);
        // The names are joined two at a time, with the list so far as the first argument. For user
        // and lists the result is listOfTwo(user, lists); for all three it is
        // listOfTwo(listOfTwo(user, presets), lists).
        listed = listed.isEmpty() ? name : dictionary.text(TextKey::listOfTwo).arg(listed, name);
    }
    return listed.isEmpty() ? QString() : dictionary.text(TextKey::settingsReset).arg(listed);
}
