// The interface texts: choosing the language, the exact texts of every key,
// and the five descriptions of the program.
#include "core/settings/dictionary.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

std::string show(const QString &text) { return text.toStdString(); }

} // namespace

TEST(Dictionary, LanguagesInTheirOrder)
{
    const std::vector<std::pair<QString, QString>> expected = {
        {"English", "gb"}, {QString::fromUtf8("Français"), "fr"}, {"German", "de"}, {"Norsk", "no"}, {"Svensk", "se"}};
    EXPECT_EQ(languages(), expected);
}

TEST(Dictionary, SetDictionaryMatchesNamesExactlyAndFallsBackToEnglish)
{
    const std::pair<QString, int> cases[] = {
        {"English", 0}, {QString::fromUtf8("Français"), 1}, {"German", 2}, {"Norsk", 3}, {"Svensk", 4},
        {"", 0},        {"norsk", 0},                      {"Norsk ", 0}, {"Francais", 0}, {"Deutsch", 0},
    };
    for (const auto &[name, index] : cases) {
        Dictionary dictionary;
        dictionary.setDictionary("Svensk"); // a previous choice must not survive an unknown name
        dictionary.setDictionary(name);
        EXPECT_EQ(dictionary.languageIndex, index) << '"' << show(name) << '"';
        EXPECT_EQ(dictionary.language(), languages()[index].first);
    }
    Dictionary norsk;
    norsk.setDictionary("Norsk");
    EXPECT_EQ(norsk.settingsKor(), "Kor");
    EXPECT_EQ(norsk.language(), "Norsk");
    Dictionary fresh;
    EXPECT_EQ(fresh.languageIndex, 0);
    EXPECT_EQ(fresh.appTitle(), "Choir Trainer");
}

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
         {"Choir Trainer", "Entraîneur de chorale", "Chorausbilder", "Kortrener", "Körtränare"}},
        {"settingsKor", &Dictionary::settingsKor, {"Choir", "Chorale", "Chor", "Kor", "Kör"}},
        {"forgetItem", &Dictionary::forgetItem,
         {"Remove from list", "Retirez de la liste", "Aus Liste entfernen", "Fjern fra listen", "Ta bort från listan"}},
        {"deleteItem", &Dictionary::deleteItem,
         {"Delete file", "Supprimer fichier", "Löschen", "Slett filen", "Slett fil"}},
        {"saveItem", &Dictionary::saveItem,
         {"Save locally", "Enregistrer localement", "Lokal speichern", "Lagre lokalt", "Lagre lokalt"}},
        {"showItem", &Dictionary::showItem,
         {"Show score", "Afficher la partition", "Noten anzeigen", "Vis noter", "Vis noter"}},
        {"source", &Dictionary::source, {"Source: ", "Source: ", "Quelle: ", "Kilde: ", "Källa: "}},
        {"local", &Dictionary::local, {"Local", "Locale", "Lokal", "Lokalt", "Lokal"}},
        {"playlists", &Dictionary::playlists,
         {"Playlists", "Playlists", "Wiedergabelisten", "Spillelister", "Spellistor"}},
        {"fileSaving", &Dictionary::fileSaving,
         {"Save file", "Sauvegarde du fichier", "Datei speichern", "Lagring av fil", "Spara filen"}},
        {"wishDelete", &Dictionary::wishDelete,
         {"Do you want to delete the file?", "Voulez-vous supprimer le fichier\u00a0?", "Möchten Sie die Datei löschen?",
          "Ønsker du slette filen?", "Vill du radera filen?"}},
        {"deleteFile", &Dictionary::deleteFile,
         {"Delete file", "Supprimer le fichier", "Datei löschen", "Sletting av fil", "Radera filen"}},
        {"save", &Dictionary::save, {"Save", "Sauvegarde", "Speichern", "Lagre", "Spara"}},
        {"someError", &Dictionary::someError,
         {"Something did go wrong", "Quelque chose s'est mal passé", "Etwas ist schief gelaufen", "Noe gikk galt",
          "Något gick fel"}},
        {"addUrlToList", &Dictionary::addUrlToList,
         {"Add sheet music URL to list", "Ajouter l'URL d'une partition à la liste", "URL der Notenliste auflisten",
          "Legg noteark-URL i liste", "Lägg noter-URL till listan"}},
        {"viewUrlNotes", &Dictionary::viewUrlNotes,
         {"View music sheet from URL(Web)", "Afficher la feuille de notes à partir de l'URL (Web)",
          "Noten von URL anzeigen (Web)", "Vis noteark fra URL(Web)", "Visa noteringsblad från URL (webb)"}},
        {"addNotesToList", &Dictionary::addNotesToList,
         {"Add sheet music to list", "Ajouter partition à la liste", "Notenliste auflisten", "Legg noteark i liste",
          "Lägg noter till listan"}},
        {"viewLocalNotes", &Dictionary::viewLocalNotes,
         {"View a local music sheet", "Afficher une partition de musique locale", "Zeigen ein lokales Notenblatt an",
          "Vis et lokalt noteark", "Visa ett lokalt notblad"}},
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
        {"language", &Dictionary::language, {"English", "Français", "German", "Norsk", "Svensk"}},
    };
    for (const Row &row : rows) {
        for (int i = 0; i < 5; ++i) {
            Dictionary dictionary;
            dictionary.setDictionary(languages()[i].first);
            EXPECT_EQ(show(std::invoke(row.get, dictionary)), row.texts[i]) << row.key << " in " << show(languages()[i].first);
        }
    }
}

TEST(Dictionary, AboutTextsDescribeTheProgramInEveryLanguage)
{
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        Dictionary dictionary;
        dictionary.languageIndex = i;
        const QString about = dictionary.about();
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
        EXPECT_FALSE(seen.contains(about)) << "every language has its own text";
        seen << about;
    }
    Dictionary english;
    EXPECT_TRUE(english.about().startsWith(
        "Innovation is the result of sufficient resources, sufficient information and comprehensive "
        "understanding, triggered by some unsatisfied need and paired with a vision of a better world."));
}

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
        for (int p = 0; p <= static_cast<int>(ReadProblem::unreadable); ++p) {
            const QString text = dictionary.readProblem(static_cast<ReadProblem>(p));
            EXPECT_FALSE(text.isEmpty());
            EXPECT_TRUE(text.endsWith('.')) << show(text);
            EXPECT_FALSE(seen.contains(text)) << show(text);
            seen << text;
        }
        EXPECT_EQ(dictionary.readProblem(ReadProblemError(ReadProblem::hugeChord, "detail", "3", "Bass")),
                  dictionary.readProblem(ReadProblem::hugeChord, "3", "Bass"));
        EXPECT_EQ(dictionary.readProblem(std::runtime_error("x")), dictionary.readProblem(ReadProblem::unreadable));
    }
}
