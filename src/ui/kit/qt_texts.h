#pragma once
// Qt's own texts (the file dialogs, the standard buttons, the edit menu of a
// text field) in the language the window shows, from the catalogs Debian ships
// in qt6-translations-l10n. English needs none; a catalog that is not installed
// leaves Qt's texts English (logged once per language).

// Puts Qt's catalog for the language at that position of languages() in force, in place of
// the one before; English (or any other position) takes it away. False when the language has
// a catalog that could not be loaded.
bool followLanguageInQtTexts(int languageIndex);
