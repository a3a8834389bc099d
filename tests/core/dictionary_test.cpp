// The interface texts: choosing the language, the exact texts of every key,
// and the five descriptions of the program.
#include "core/dictionary/dictionary.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

std::string show(const QString &text) { return text.toStdString(); }

} // namespace

// The order of languages() fixes the index that setDictionary stores in languageIndex and the
// column order of every text table below. The check pins all five names with their two-letter
// codes, so adding or moving a language shifts every index used in this file.
TEST(Dictionary, LanguagesInTheirOrder)
{
    const std::vector<std::pair<QString, QString>> expected = {
        {"English", "gb"}, {QString::fromUtf8("Français"), "fr"}, {"Deutsch", "de"}, {"Norsk", "no"}, {"Svensk", "se"}};
    EXPECT_EQ(languages(), expected);
}

// Only an exact, case- and space-sensitive match selects a language. Anything else, including the
// empty string, "norsk", "Norsk " and "Francais" without the cedilla, resets to index 0 rather
// than keeping what was set before.
TEST(Dictionary, SetDictionaryMatchesNamesExactlyAndFallsBackToEnglish)
{
    // Pairs of the name passed in and the languageIndex it must produce. The name is built with
    // fromUtf8 so that the ç of Français compares by content with what languages() returns.
    const std::pair<QString, int> cases[] = {
        {"English", 0}, {QString::fromUtf8("Français"), 1}, {"Deutsch", 2}, {"Norsk", 3}, {"Svensk", 4},
        {"", 0},        {"norsk", 0},                      {"Norsk ", 0}, {"Francais", 0}, {"deutsch", 0},
        // The name earlier versions stored for German still chooses it.
        {"German", 2},
    };
    for (const auto &[name, index] : cases) {
        Dictionary dictionary;
        dictionary.setDictionary("Svensk"); // a previous choice must not survive an unknown name
        dictionary.setDictionary(name);
        // The name is printed between quotes so that an empty name or a trailing space is visible
        // in the failure message.
        EXPECT_EQ(dictionary.languageIndex, index) << '"' << show(name) << '"';
        // Ties the index to the name: whatever index setDictionary chose, language() must read the
        // same entry of languages().
        EXPECT_EQ(dictionary.language(), languages()[index].first);
    }
    Dictionary norsk;
    norsk.setDictionary("Norsk");
    EXPECT_EQ(norsk.settingsKor(), "Kor");
    EXPECT_EQ(norsk.language(), "Norsk");
    // A Dictionary that setDictionary was never called on starts at index 0, English, and answers
    // in English.
    Dictionary fresh;
    EXPECT_EQ(fresh.languageIndex, 0);
    EXPECT_EQ(fresh.appTitle(), "Choir Trainer");
}

// The field is assigned directly here, which bypasses setDictionary. The getters themselves must
// therefore treat -1, 5 (one past the last) and 1000 as English instead of indexing out of range.
TEST(Dictionary, AnIndexOutOfRangeReadsAsEnglish)
{
    Dictionary dictionary;
    for (int index : {-1, 5, 1000}) {
        dictionary.languageIndex = index;
        EXPECT_EQ(dictionary.settingsKor(), "Choir") << index;
        EXPECT_EQ(dictionary.language(), "English") << index;
    }
}

TEST(Dictionary, ExactTexts)
{
    using Getter = QString (Dictionary::*)() const;
    struct Row {
        const char *key;
        Getter get;
        const char *texts[5]; // UTF-8, in the order of languages()
    };
    const Row rows[] = {
        {"appTitle", &Dictionary::appTitle,
         {"Choir Trainer", "Entraîneur de chorale", "Chortrainer", "Kortrener", "Körtränare"}},
        {"settingsKor", &Dictionary::settingsKor, {"Choir", "Chorale", "Chor", "Kor", "Kör"}},
        {"forgetItem", &Dictionary::forgetItem,
         {"Remove from list", "Retirer de la liste", "Aus Liste entfernen", "Fjern fra listen", "Ta bort från listan"}},
        {"deleteItem", &Dictionary::deleteItem,
         {"Delete file", "Supprimer le fichier", "Datei löschen", "Slett filen", "Radera filen"}},
        {"saveItem", &Dictionary::saveItem,
         {"Save locally", "Enregistrer localement", "Lokal speichern", "Lagre lokalt", "Spara lokalt"}},
        {"showItem", &Dictionary::showItem,
         {"Show score", "Afficher la partition", "Noten anzeigen", "Vis noter", "Visa noter"}},
        {"source", &Dictionary::source, {"Source: ", "Source\u00a0: ", "Quelle: ", "Kilde: ", "Källa: "}},
        {"local", &Dictionary::local, {"Local", "Fichiers locaux", "Lokale Dateien", "Lokalt", "Lokala filer"}},
        {"playlists", &Dictionary::playlists,
         {"Playlists", "Listes de lecture", "Wiedergabelisten", "Spillelister", "Spellistor"}},
        {"fileSaving", &Dictionary::fileSaving,
         {"Save file", "Enregistrer le fichier", "Datei speichern", "Lagring av fil", "Spara filen"}},
        {"wishDelete", &Dictionary::wishDelete,
         {"Do you want to delete the file?", "Voulez-vous supprimer le fichier\u00a0?", "Möchten Sie die Datei löschen?",
          "Ønsker du slette filen?", "Vill du radera filen?"}},
        {"deleteFile", &Dictionary::deleteFile,
         {"Delete file", "Supprimer le fichier", "Datei löschen", "Sletting av fil", "Radera filen"}},
        {"save", &Dictionary::save, {"Save", "Enregistrer", "Speichern", "Lagre", "Spara"}},
        {"someError", &Dictionary::someError,
         {"Something did go wrong", "Quelque chose s'est mal passé", "Etwas ist schiefgelaufen", "Noe gikk galt",
          "Något gick fel"}},
        {"addUrlToList", &Dictionary::addUrlToList,
         {"Add sheet music URL to list", "Ajouter l'URL d'une partition à la liste", "Noten-URL zur Liste hinzufügen",
          "Legg noteark-URL i liste", "Lägg till noternas URL i listan"}},
        {"viewUrlNotes", &Dictionary::viewUrlNotes,
         {"View music sheet from URL(Web)", "Afficher la partition depuis l'URL (Web)",
          "Noten von URL anzeigen (Web)", "Vis noteark fra URL(Web)", "Visa noter från URL (webb)"}},
        {"addNotesToList", &Dictionary::addNotesToList,
         {"Add sheet music to list", "Ajouter une partition à la liste", "Noten zur Liste hinzufügen",
          "Legg noteark i liste", "Lägg till noter i listan"}},
        {"viewLocalNotes", &Dictionary::viewLocalNotes,
         {"View a local music sheet", "Afficher une partition locale", "Lokale Noten anzeigen",
          "Vis et lokalt noteark", "Visa lokala noter"}},
        {"settingsPageHeading", &Dictionary::settingsPageHeading,
         {"Miscellaneous Info and Settings", "Informations et paramètres divers",
          "Verschiedene Informationen und Einstellungen", "Diverse Info og Innstillinger",
          "Övriga uppgifter och inställningar"}},
        {"settingsGruppenavn", &Dictionary::settingsGruppenavn,
         {"Group Name", "Nom du groupe", "Gruppenname", "Gruppenavn", "Gruppnamn"}},
        {"settingsBrukernavn", &Dictionary::settingsBrukernavn,
         {"User Name", "Nom d'utilisateur", "Benutzername", "Brukernavn", "Användarnamn"}},
        {"settingsMakerUrl", &Dictionary::settingsMakerUrl,
         {"Score server address", "Adresse du serveur de partitions", "Adresse des Notenservers",
          "Adresse til noteserveren", "Adress till notservern"}},
        {"settingsMakerUrlRefused", &Dictionary::settingsMakerUrlRefused,
         {"Not saved. The address must begin with http:// or https:// and name a server: ",
          "Non enregistrée. L'adresse doit commencer par http:// ou https:// et nommer un serveur\u00a0: ",
          "Nicht gespeichert. Die Adresse muss mit http:// oder https:// beginnen und einen Server nennen: ",
          "Ikke lagret. Adressen må begynne med http:// eller https:// og ha et servernavn: ",
          "Inte sparad. Adressen måste börja med http:// eller https:// och ange en server: "}},
        {"settingsMakerUrlFromEnvironment", &Dictionary::settingsMakerUrlFromEnvironment,
         {"CHOIR_TRAINER_MAKER_URL is set and wins over this field: ",
          "CHOIR_TRAINER_MAKER_URL est défini et l'emporte sur ce champ\u00a0: ",
          "CHOIR_TRAINER_MAKER_URL ist gesetzt und gilt statt dieses Feldes: ",
          "CHOIR_TRAINER_MAKER_URL er satt og gjelder i stedet for dette feltet: ",
          "CHOIR_TRAINER_MAKER_URL är satt och gäller i stället för detta fält: "}},
        {"preferencesKeptAside", &Dictionary::preferencesKeptAside,
         {"Your preferences file could not be read completely. The settings that could be read are kept, and the "
          "whole file was saved as: ",
          "Votre fichier de préférences n'a pas pu être lu entièrement. Les réglages lisibles sont conservés, et le "
          "fichier complet a été enregistré sous\u00a0: ",
          "Ihre Einstellungsdatei konnte nicht vollständig gelesen werden. Die lesbaren Einstellungen bleiben "
          "erhalten, und die ganze Datei wurde gespeichert als: ",
          "Innstillingsfilen din kunne ikke leses helt. Innstillingene som kunne leses, er beholdt, og hele filen er "
          "lagret som: ",
          "Din inställningsfil kunde inte läsas helt. De inställningar som kunde läsas behålls, och hela filen "
          "sparades som: "}},
        {"showMore", &Dictionary::showMore, {"Show more", "Afficher plus", "Mehr anzeigen", "Vis flere", "Visa fler"}},
        {"showEarlier", &Dictionary::showEarlier,
         {"Show earlier", "Afficher les précédents", "Frühere anzeigen", "Vis tidligere", "Visa tidigare"}},
        {"fermatasHeld", &Dictionary::fermatasHeld,
         {"fermatas held", "points d'orgue tenus", "Fermaten gehalten", "fermater holdt", "fermater hållna"}},
        {"fermatasInTime", &Dictionary::fermatasInTime,
         {"fermatas in time", "points d'orgue en mesure", "Fermaten im Takt", "fermater i takt", "fermater i takt"}},
        {"fermataSwitchTip", &Dictionary::fermataSwitchTip,
         {"Hold the notes under a fermata, or play them in time",
          "Tenir les notes sous un point d'orgue, ou les jouer en mesure",
          "Noten unter einer Fermate halten oder im Takt spielen", "Hold tonene under en fermat, eller spill dem i takt",
          "Håll tonerna under en fermat, eller spela dem i takt"}},
        {"language", &Dictionary::language, {"English", "Français", "Deutsch", "Norsk", "Svensk"}},
    };
    // A fresh Dictionary for every row and language, so no state set for one language can leak
    // into the next comparison.
    for (const Row &row : rows) {
        for (int i = 0; i < 5; ++i) {
            Dictionary dictionary;
            dictionary.setDictionary(languages()[i].first);
            // std::invoke calls the member-function pointer on the object. show turns the QString
            // into a std::string, so EXPECT_EQ compares it by content against the UTF-8 literal
            // and prints both readably on failure.
            EXPECT_EQ(show(std::invoke(row.get, dictionary)), row.texts[i]) << row.key << " in " << show(languages()[i].first);
        }
    }
}

// The about text of each language must be 2500 to 3000 QString units long (UTF-16 code units, not
// bytes) and split by "\n\n" into at least three paragraphs. Example: a text with three newlines
// in a row would leave a paragraph starting with "\n", which fails both the contains and the
// trimmed checks.
TEST(Dictionary, AboutTextsDescribeTheProgramInEveryLanguage)
{
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        Dictionary dictionary;
        // languageIndex is set directly, so about() is read by index, with no name lookup in
        // between.
        dictionary.languageIndex = i;
        const QString about = dictionary.about();
        // Every failure inside this iteration is labelled with the language it came from.
        SCOPED_TRACE(show(dictionary.language()));
        EXPECT_GE(about.size(), 2500);
        EXPECT_LE(about.size(), 3000);
        const QStringList paragraphs = about.split("\n\n");
        EXPECT_GE(paragraphs.size(), 3);
        for (const QString &paragraph : paragraphs) {
            EXPECT_FALSE(paragraph.trimmed().isEmpty());
            EXPECT_FALSE(paragraph.contains('\n')) << "paragraphs are separated by exactly one empty line";
            EXPECT_EQ(paragraph, paragraph.trimmed());
        }
        // Each text names the program in its own language.
        EXPECT_TRUE(about.contains(dictionary.appTitle())) << show(dictionary.appTitle());
        // The collected texts must all differ, so no language may reuse another's about text.
        EXPECT_FALSE(seen.contains(about)) << "every language has its own text";
        seen << about;
    }
    Dictionary english;
    // The English text's opening sentence is pinned word for word.
    EXPECT_TRUE(english.about().startsWith(
        "Innovation is the result of sufficient resources, sufficient information and comprehensive "
        "understanding, triggered by some unsatisfied need and paired with a vision of a better world."));
}

// readProblem fills the measure and part into one sentence per language. Problems about the whole
// file pass empty strings, and their texts contain neither.
TEST(Dictionary, ReadingProblemsAreOneSentenceInEveryLanguage)
{
    struct Row {
        ReadProblem problem;
        const char *measure;
        const char *part;
        const char *texts[5]; // UTF-8, in the order of languages()
    };
    const Row rows[] = {
        {ReadProblem::noDuration, "12", "Alto",
         {"Measure 12 of the Alto: a note has no duration.", "Mesure 12 (Alto)\u00A0: une note n'a pas de durée.",
          "Takt 12 der Stimme Alto: eine Note hat keine Dauer.", "Takt 12 i Alto: en note har ingen varighet.",
          "Takt 12 i Alto: en not saknar längd."}},
        {ReadProblem::notMusicXml, "", "",
         {"The file is not a MusicXML score.", "Le fichier n'est pas une partition MusicXML.",
          "Die Datei ist keine MusicXML-Partitur.", "Filen er ikke et MusicXML-partitur.",
          "Filen är inte ett MusicXML-partitur."}},
        {ReadProblem::unreadable, "", "", {"The music cannot be read.", "La musique est illisible.",
                                           "Die Musik ist unlesbar.", "Musikken kan ikke leses.", "Musiken kan inte läsas."}},
    };
    // Fresh Dictionary per language, selected by name, so the lookup from name to index is
    // exercised as well.
    for (const Row &row : rows) {
        for (int i = 0; i < 5; ++i) {
            Dictionary dictionary;
            dictionary.setDictionary(languages()[i].first);
            EXPECT_EQ(show(dictionary.readProblem(row.problem, row.measure, row.part)), row.texts[i])
                << show(languages()[i].first);
        }
    }
    // Every problem has its own text in every language, and an error the
    // reader raised is told by its problem; any other as music that cannot be read.
    for (int i = 0; i < 5; ++i) {
        Dictionary dictionary;
        dictionary.setDictionary(languages()[i].first);
        QStringList seen;
        // Walks each enum value from 0 up to and including unreadable, calling readProblem with
        // the problem alone. Every text must be non-empty, end with a full stop and differ from
        // the others in the same language.
        for (int p = 0; p <= static_cast<int>(ReadProblem::unreadable); ++p) {
            const QString text = dictionary.readProblem(static_cast<ReadProblem>(p));
            EXPECT_FALSE(text.isEmpty());
            EXPECT_TRUE(text.endsWith('.')) << show(text);
            EXPECT_FALSE(seen.contains(text)) << show(text);
            seen << text;
        }
        // An error object carrying hugeChord with measure "3" and part "Bass" yields the same
        // sentence as the direct call. The "detail" string it also carries therefore does not
        // appear in the text.
        EXPECT_EQ(dictionary.readProblem(ReadProblemError(ReadProblem::hugeChord, "detail", "3", "Bass")),
                  dictionary.readProblem(ReadProblem::hugeChord, "3", "Bass"));
        // An exception that is not a ReadProblemError falls back to the unreadable text.
        EXPECT_EQ(dictionary.readProblem(std::runtime_error("x")), dictionary.readProblem(ReadProblem::unreadable));
    }
}

// For each key, the multiset of %1 to %9 markers must match English in every language. The lists
// are sorted, so a language may place them in another order: "%2 … %1" gives ["%1", "%2"], the
// same as "%1 … %2".
TEST(Dictionary, EveryKeyHasFiveTextsWithTheSamePlaceholders)
{
    // Static, so the pattern is compiled once for all calls of the lambda.
    static const QRegularExpression placeholder("%[1-9]");
    const auto placeholders = [](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) {
            found << it.next().captured();
        }
        found.sort();
        return found;
    };
    // Iterates every key from 0 up to TextKey::count, which serves only as the end marker, not as
    // a real key.
    for (int k = 0; k < int(TextKey::count); ++k) {
        SCOPED_TRACE(k);
        Dictionary english;
        const QStringList wanted = placeholders(english.text(TextKey(k)));
        for (int i = 0; i < 5; ++i) {
            Dictionary dictionary;
            dictionary.languageIndex = i;
            const QString text = dictionary.text(TextKey(k));
            EXPECT_FALSE(text.isEmpty()) << "in " << show(dictionary.language());
            EXPECT_EQ(placeholders(text), wanted) << show(text);
            // Fails for a text made only of whitespace, since such a text is then compared against
            // an empty QString. Any other text compares equal to itself.
            EXPECT_EQ(text, text.trimmed().isEmpty() ? QString() : text) << show(text);
        }
    }
    // Asking for the end marker itself gives an empty QString rather than some other key's text.
    EXPECT_EQ(Dictionary().text(TextKey::count), QString());
}

// Pins the English and Norwegian wording of each key. Some rows are deliberately identical in both
// languages, such as "Part %1" and "OK".
TEST(Dictionary, NorskKeepsTheNorwegianWordingAndEnglishTheEnglish)
{
    struct Row {
        TextKey key;
        const char *english;
        const char *norsk;
    };
    const Row rows[] = {
        {TextKey::noScoreTitle, "No score loaded, or no choir parts recognised",
         "ingen XML lest inn, eller ingen korstemmer identifisert"},
        {TextKey::noScoreText, "(.xml, .musicxml and .mxl)", "(.xml, .musicxml og .mxl)"},
        {TextKey::fileSaved, "The file \"%1\" was saved", "Filen \"%1\" er lagret"},
        {TextKey::fileRemoved, "The file \"%1\" was deleted", "Filen \"%1\" er fjernet"},
        {TextKey::savingFailed, "Could not save: %1", "Feil ved lagring: %1"},
        {TextKey::removingFailed, "Could not delete: %1", "Feil ved fjerning: %1"},
        {TextKey::storedAs, "File saved: %1", "Fil lagret : %1"},
        {TextKey::notMusicXmlName, "The file is not MusicXML - %1", "Filen er ikke musicXML - %1"},
        {TextKey::makeFolderTitle, "Create folder", "Lag mappe"},
        {TextKey::makeFolderQuestion, "The folder \"%1\" does not exist. Shall we create it?",
         "Mappen \"%1\" finnes ikke. Skal vi lage den?"},
        {TextKey::somethingMissing, "Something is missing", "Noe manglet"},
        {TextKey::typeAnAddress, "Enter a web address in the URL field", "Legg inn en web-adresse i URL-feltet"},
        {TextKey::noItemsFound, "No items found", "Ingen noter funnet"},
        {TextKey::noMusicXmlChosen, "No MusicXML file was chosen.", "Ingen musicXML-filer valgt"},
        {TextKey::noMusicXmlReturned, "The file dialog gave no file back.",
         "Ingen musicXML-filer returnert til programmet"},
        {TextKey::pickingTimedOut, "File picking has timed out, please try again!",
         "Filvalget tok for lang tid, prøv igjen!"},
        {TextKey::folderField, "Folder", "Mappe"},
        {TextKey::fileNameField, "File name:", "Filnavn:"},
        {TextKey::xmlFieldInitial, "The content of the file is shown here", "Her vises innholdet av filen"},
        {TextKey::noXmlFile, "No XML-file", "Ingen XML-fil"},
        {TextKey::xmlEditorTitle, "XML Editor", "XML-redigering"},
        {TextKey::choosePart, "Choose a part", "Velg part"},
        {TextKey::chooseMeasure, "Choose a measure", "Velg measure"},
        {TextKey::partEntry, "Part %1", "Part %1"},
        {TextKey::measureEntry, "Meas. %1", "Takt %1"},
        {TextKey::creditsLine, "Credits: %1", "Kreditering: %1"},
        {TextKey::partListLine, "Part List: %1", "Stemmeliste: %1"},
        {TextKey::measureLine, "Measure: %1", "Takt: %1"},
        {TextKey::errorParsingXml, "Error parsing XML: %1", "Feil ved lesing av XML: %1"},
        {TextKey::presetTitle, "Preset: ", "Forhåndsvalg: "},
        {TextKey::couldNotLaunch, "Could not launch %1", "Kunne ikke åpne %1"},
        {TextKey::tipSliders, "Show the speed and volume controls", "Vis regulering av hastighet og volum"},
        {TextKey::tipGoToNumber, "Go back to the number", "Gå tilbake til tallet"},
        {TextKey::tipSaveNumber, "Save the number", "Lagre tallet"},
        {TextKey::tipSavedNumbers, "Show the saved numbers", "Vis lagrede tall"},
        {TextKey::allVoices, "All voices", "Alle stemmer"},
        {TextKey::withoutVoice, "Without %1", "Uten %1"},
        {TextKey::cancel, "Cancel", "Avbryt"},
        {TextKey::ok, "OK", "OK"},
        {TextKey::asWritten, "as written", "som skrevet"},
        {TextKey::straightThrough, "straight through", "rett gjennom"},
        {TextKey::practiceTracks, "Practice tracks…", "Øvespor…"},
        {TextKey::defaultFolderFavourites, "favourites", "favoritter"},
        {TextKey::defaultFolderConcert, "concert", "konsert"},
        {TextKey::defaultFolderWarmUp, "warm-up", "oppvarming"},
        {TextKey::defaultFolderRepertoire, "standard repertoire", "standardrepertoar"},
        {TextKey::scoreNotMusicXml, "The file could not be read: it is not a MusicXML score.",
         "Filen kunne ikke leses: den er ikke et MusicXML-partitur."},
    };
    // One English and one Norwegian dictionary serve every row; neither is changed inside the
    // loop.
    Dictionary english;
    Dictionary norsk;
    norsk.setDictionary("Norsk");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.english);
        EXPECT_EQ(show(english.text(row.key)), row.english);
        EXPECT_EQ(show(norsk.text(row.key)), row.norsk);
    }
}

// Compares every pair of languages once, 10 pairs for five. Texts of 12 UTF-16 units or fewer are
// skipped, because short words can coincide by chance. Only the first language's text length
// decides; an equal second text would have the same length anyway.
TEST(Dictionary, NoLanguageBorrowsAnotherOnesSentences)
{
    // A text that only one other language should show gives the gap away (a Swedish page in
    // Norwegian words); names, signs and words that are the same in both are allowed to match.
    const QStringList sameEverywhere = {"OK", "URL", "XML", "MusicXML (*.xml *.mxl)", "WAV (*.wav)", "%1 (%2)",
                                        "Pause", "Home", "End", "Tenor", "Soprano", "Alto", "concert", "konsert",
                                        "Details", "Standardrepertoire", "standardrepertoar", "Part %1", "Ingen XML-fil"};
    for (int a = 0; a < 5; ++a) {
        for (int b = a + 1; b < 5; ++b) {
            Dictionary first;
            first.languageIndex = a;
            Dictionary second;
            second.languageIndex = b;
            for (int k = 0; k < int(TextKey::count); ++k) {
                const QString text = first.text(TextKey(k));
                // Texts in sameEverywhere are exempt because they are names, file filters or words
                // shared by both languages.
                if (text.size() > 12 && !sameEverywhere.contains(text)) {
                    EXPECT_NE(text, second.text(TextKey(k)))
                        << show(text) << " in " << show(first.language()) << " and " << show(second.language());
                }
            }
        }
    }
}

// holds answers whether a shown string is made only of this language's texts. Parts the predicate
// accepts are allowed in between, as are numbers, a percent sign and a lone symbol. A filled-in
// template passes only when its filler is itself a name or a text of the same language.
TEST(Dictionary, HoldsTheTextsOfItsLanguageOnly)
{
    // Accepts exactly one title and any path under /tmp/, so "Ein Lied" in the same template is
    // refused.
    const auto isName = [](const QString &text) { return text == "Deilig er jorden" || text.startsWith("/tmp/"); };
    struct Case {
        const char *language;
        const char *shown;
        bool held;
    };
    // "(Home)" fails in German but passes in Norwegian. Each language's key names are therefore
    // judged as its own texts, so the English word is not accepted everywhere.
    const Case cases[] = {
        {"English", "Cancel", true},
        {"English", "Avbryt", false},
        {"Norsk", "Avbryt", true},
        {"Deutsch", "Abbrechen", true},
        {"Deutsch", "Cancel", false},
        // Filled in: the pieces are names, numbers or texts of the same language.
        {"English", "The file \"/tmp/x/konsert/a.xml\" was saved", true},
        {"English", "The file \"Deilig er jorden\" was saved", true},
        {"English", "The file \"Ein Lied\" was saved", false},
        {"Deutsch", "Zum ersten Takt (Pos1)", true},
        {"Deutsch", "Zum ersten Takt (Home)", false},
        {"Norsk", "Til første takt (Home)", true},
        {"English", "12 (2nd time)", true},
        {"English", "75%", true},
        {"English", "\u2669", true},
        {"Svensk", "Ingen stemme har mikrofonen slått på (Oppsett)", false},
        {"Svensk", "Ingen stämma har mikrofonen påslagen (Inställningar)", true},
        {"English", "Credits: ", true},
        {"English", "Part List: \nSoprano\nDeilig er jorden", true},
        {"English", "Part List: \nSoprano\nWer singt", false},
        // The getters' texts that a name follows directly.
        {"Français", "Source\u00a0: Deilig er jorden", true},
        {"English", "Something did go wrong", true},
        {"Norsk", "Something did go wrong", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.shown);
        Dictionary dictionary;
        dictionary.setDictionary(QString::fromUtf8(c.language));
        // The shown string is built with fromUtf8 so that accented and non-ASCII characters match
        // the dictionary's texts.
        EXPECT_EQ(dictionary.holds(QString::fromUtf8(c.shown), isName), c.held);
    }
}

// shownDictionary is shared by the whole program. The test saves its languageIndex and puts it
// back at the end, so other tests still see the language they expect. EXPECT failures do not
// return early, so the restore always runs.
TEST(Dictionary, ShownVoiceNamesFollowTheShownLanguage)
{
    Dictionary &shown = shownDictionary();
    const int before = shown.languageIndex;
    shown.setDictionary("Deutsch");
    // Voice names follow the shown language. Index 4 lies past the four voices and gives an empty
    // name; the bass is "Bass" in German but "Basso" in Norwegian.
    EXPECT_EQ(shownVoiceName(0), "Sopran");
    EXPECT_EQ(shownVoiceName(3), "Bass");
    EXPECT_EQ(shownVoiceName(4), "");
    EXPECT_EQ(shownText(TextKey::cancel), "Abbrechen");
    shown.setDictionary("Norsk");
    EXPECT_EQ(shownVoiceName(3), "Basso");
    shown.languageIndex = before;
}
