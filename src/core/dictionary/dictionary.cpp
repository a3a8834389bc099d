/*
 * Keeps every phrase shown to the user in five languages, one table of five UTF-16 texts per
 * phrase, and hands out the text of the chosen language. setDictionary turns a language's display
 * name into languageIndex, a position in languages(); each accessor then passes its own table and
 * that index to pick, which falls back to English for any index outside 0..4. The reading-error
 * part maps a ReadProblem to one of fourteen sentences in enum order and, when the error carries a
 * part, wraps it in a template of the same language that names the place.
 */
#include "core/dictionary/dictionary.h"

#include <algorithm>
#include <iterator>

namespace {

// One text per language, in the order of languages().
using Texts = const char16_t *const[5];

// Texts that end in a blank are meant to be followed directly by a name.
Texts appTitleTexts = {u"Choir Trainer", u"Entraîneur de chorale", u"Chortrainer", u"Kortrener", u"Körtränare"};
// Like every table here, the five entries follow the order of languages(): English, French,
// German, Norwegian, Swedish. pick indexes by position alone, so an entry out of that order shows
// up silently under the wrong language.
Texts settingsKorTexts = {u"Choir", u"Chorale", u"Chor", u"Kor", u"Kör"};
// Its texts speak of taking an entry off a list, unlike deleteItemTexts just below, whose texts
// speak of deleting the file itself.
Texts forgetItemTexts = {u"Remove from list", u"Retirer de la liste", u"Aus Liste entfernen", u"Fjern fra listen",
                         u"Ta bort från listan"};
// Same English, French, German and Swedish wording as deleteFileTexts, but the Norwegian differs
// ("Slett filen" here, "Sletting av fil" there), so the two tables are kept apart and an edit to
// one does not reach the other.
Texts deleteItemTexts = {u"Delete file", u"Supprimer le fichier", u"Datei löschen", u"Slett filen", u"Radera filen"};
// In every language this one says the saving is local ("Save locally"), while saveTexts holds only
// the bare verb and fileSavingTexts a heading-like phrase.
Texts saveItemTexts = {u"Save locally", u"Enregistrer localement", u"Lokal speichern", u"Lagre lokalt", u"Spara lokalt"};
// The text names showing the score, not opening a file; it is looked up by showItem().
Texts showItemTexts = {u"Show score", u"Afficher la partition", u"Noten anzeigen", u"Vis noter", u"Visa noter"};
// The French entry puts a no-break space (U+00A0) before the colon, as French typography asks, so
// the colon cannot wrap away from its word.
Texts sourceTexts = {u"Source: ", u"Source\u00A0: ", u"Quelle: ", u"Kilde: ", u"Källa: "};
// English "Local" is a single word while the other four say local files; the texts are set per
// language, not translated word for word.
Texts localTexts = {u"Local", u"Fichiers locaux", u"Lokale Dateien", u"Lokalt", u"Lokala filer"};
// The five texts are plain nouns without a trailing blank, so nothing is meant to be appended to
// them.
Texts playlistsTexts = {u"Playlists", u"Listes de lecture", u"Wiedergabelisten", u"Spillelister", u"Spellistor"};
// The Norwegian reads as a noun phrase ("Lagring av fil") and the others as verb phrases; it is a
// separate table from saveTexts and saveItemTexts.
Texts fileSavingTexts = {u"Save file", u"Enregistrer le fichier", u"Datei speichern", u"Lagring av fil", u"Spara filen"};
// French puts a no-break space before the question mark.
Texts wishDeleteTexts = {u"Do you want to delete the file?", u"Voulez-vous supprimer le fichier\u00A0?",
                         u"Möchten Sie die Datei löschen?", u"Ønsker du slette filen?", u"Vill du radera filen?"};
// Looked up by deleteFile(); deleteItemTexts above shows the one language where the wording
// differs.
Texts deleteFileTexts = {u"Delete file", u"Supprimer le fichier", u"Datei löschen", u"Sletting av fil", u"Radera filen"};
// The shortest label in the dictionary, the bare verb in each language.
Texts saveTexts = {u"Save", u"Enregistrer", u"Speichern", u"Lagre", u"Spara"};
// A general message with no detail in it; nothing is appended, so the texts carry no trailing
// blank or colon.
Texts someErrorTexts = {u"Something did go wrong", u"Quelque chose s'est mal passé", u"Etwas ist schiefgelaufen",
                        u"Noe gikk galt", u"Något gick fel"};
// Every language keeps the abbreviation URL as written; only the words around it change.
Texts addUrlToListTexts = {u"Add sheet music URL to list", u"Ajouter l'URL d'une partition à la liste",
                           u"Noten-URL zur Liste hinzufügen", u"Legg noteark-URL i liste", u"Lägg till noternas URL i listan"};
Texts viewUrlNotesTexts = {u"View music sheet from URL(Web)", u"Afficher la partition depuis l'URL (Web)",
                           u"Noten von URL anzeigen (Web)", u"Vis noteark fra URL(Web)",
                           u"Visa noter från URL (webb)"};
// Pairs with viewLocalNotesTexts: one adds a sheet to a list, the other only shows a sheet from
// the computer, just as the two URL tables above do for web addresses.
Texts addNotesToListTexts = {u"Add sheet music to list", u"Ajouter une partition à la liste", u"Noten zur Liste hinzufügen",
                             u"Legg noteark i liste", u"Lägg till noter i listan"};
Texts viewLocalNotesTexts = {u"View a local music sheet", u"Afficher une partition locale",
                             u"Lokale Noten anzeigen", u"Vis et lokalt noteark", u"Visa lokala noter"};
// The longest label text among the short phrases: the German entry is 44 characters long.
Texts settingsPageHeadingTexts = {u"Miscellaneous Info and Settings", u"Informations et paramètres divers",
                                  u"Verschiedene Informationen und Einstellungen", u"Diverse Info og Innstillinger",
                                  u"Övriga uppgifter och inställningar"};
// Its English text is "Group Name"; the accessor keeps the table's name, settingsGruppenavn, as it
// stands.
Texts settingsGruppenavnTexts = {u"Group Name", u"Nom du groupe", u"Gruppenname", u"Gruppenavn", u"Gruppnamn"};
// Its English text is "User Name"; like the table above it holds a label only, with no trailing
// blank.
Texts settingsBrukernavnTexts = {u"User Name", u"Nom d'utilisateur", u"Benutzername", u"Brukernavn",
                                 u"Användarnamn"};
// Label of the field whose refused and overridden values are reported by the two tables that
// follow; the environment variable name written in those texts stays the same in every language.
Texts settingsMakerUrlTexts = {u"Score server address", u"Adresse du serveur de partitions",
                               u"Adresse des Notenservers", u"Adresse til noteserveren", u"Adress till notservern"};
// Followed by the address that was refused.
Texts settingsMakerUrlRefusedTexts = {
    u"Not saved. The address must begin with http:// or https:// and name a server: ",
    u"Non enregistrée. L'adresse doit commencer par http:// ou https:// et nommer un serveur\u00A0: ",
    u"Nicht gespeichert. Die Adresse muss mit http:// oder https:// beginnen und einen Server nennen: ",
    u"Ikke lagret. Adressen må begynne med http:// eller https:// og ha et servernavn: ",
    u"Inte sparad. Adressen måste börja med http:// eller https:// och ange en server: "};
// Followed by the address the environment gives.
Texts settingsMakerUrlFromEnvironmentTexts = {
    u"CHOIR_TRAINER_MAKER_URL is set and wins over this field: ",
    u"CHOIR_TRAINER_MAKER_URL est défini et l'emporte sur ce champ\u00A0: ",
    u"CHOIR_TRAINER_MAKER_URL ist gesetzt und gilt statt dieses Feldes: ",
    u"CHOIR_TRAINER_MAKER_URL er satt og gjelder i stedet for dette feltet: ",
    u"CHOIR_TRAINER_MAKER_URL är satt och gäller i stället för detta fält: "};
// Followed by the path of the copy kept aside.
Texts preferencesKeptAsideTexts = {
    u"Your preferences file could not be read completely. The settings that could be read are kept, "
    u"and the whole file was saved as: ",
    u"Votre fichier de préférences n'a pas pu être lu entièrement. Les réglages lisibles sont conservés, "
    u"et le fichier complet a été enregistré sous\u00A0: ",
    u"Ihre Einstellungsdatei konnte nicht vollständig gelesen werden. Die lesbaren Einstellungen bleiben "
    u"erhalten, und die ganze Datei wurde gespeichert als: ",
    u"Innstillingsfilen din kunne ikke leses helt. Innstillingene som kunne leses, er beholdt, "
    u"og hele filen er lagret som: ",
    u"Din inställningsfil kunde inte läsas helt. De inställningar som kunde läsas behålls, "
    u"och hela filen sparades som: "};
// The button after a long listing's part that shows the part after it.
Texts showMoreTexts = {u"Show more", u"Afficher plus", u"Mehr anzeigen", u"Vis flere", u"Visa fler"};
// The button before a long listing's part that shows the part before it.
Texts showEarlierTexts = {u"Show earlier", u"Afficher les précédents", u"Frühere anzeigen", u"Vis tidligere",
                          u"Visa tidigare"};
// The note sheet's switch for fermatas: held as written, or played in time; and its tooltip.
Texts fermatasHeldTexts = {u"fermatas held", u"points d'orgue tenus", u"Fermaten gehalten", u"fermater holdt",
                           u"fermater hållna"};
// Norwegian and Swedish share the exact text "fermater i takt" here, while their held texts differ
// ("fermater holdt", "fermater hållna"), so each language still tells the two states apart.
Texts fermatasInTimeTexts = {u"fermatas in time", u"points d'orgue en mesure", u"Fermaten im Takt",
                             u"fermater i takt", u"fermater i takt"};
// Names both states in one sentence, the held state first, in the same order as fermatasHeldTexts
// and fermatasInTimeTexts.
Texts fermataSwitchTipTexts = {u"Hold the notes under a fermata, or play them in time",
                               u"Tenir les notes sous un point d'orgue, ou les jouer en mesure",
                               u"Noten unter einer Fermate halten oder im Takt spielen",
                               u"Hold tonene under en fermat, eller spill dem i takt",
                               u"Håll tonerna under en fermat, eller spela dem i takt"};

// Each language is one long text made of adjacent u"" literals, which the compiler joins into a
// single string; paragraphs are separated by "\n\n". The five texts are not word for word alike:
// only the English mentions skipping silent measures, and the French and German have no sentence
// about the conductor, so an edit to one language carries to none of the others. The French uses
// U+00A0 before colons and exclamation marks.
Texts aboutTexts = {
    // English
    u"Innovation is the result of sufficient resources, sufficient information and "
    u"comprehensive understanding, triggered by some unsatisfied need and paired with a vision "
    u"of a better world. This app grew out of such a need. Everyone who sings in a choir knows "
    u"the moment at the first rehearsal of a new piece: the score is in your hands, but you "
    u"have only a vague idea of how your own part goes. Much of the precious rehearsal time is "
    u"then spent going through the notes, one voice at a time, while the rest of the choir "
    u"waits.\n\n"
    u"Choir Trainer is made to shorten that learning stage. It opens a choral score in the "
    u"MusicXML format, shows the sung parts in a clear, scrolling score and plays them with "
    u"recorded piano sounds while a line follows the music. You decide which voices sound and "
    u"how loud, so you can hear your own part alone, your part against the others, or the "
    u"whole choir. You can slow the music down, start again from any measure, skip silent "
    u"measures and note the places you want to come back to.\n\n"
    u"The aim is simple: to help every singer master pitch and timing on their own, at home "
    u"and at a pace that suits them, and to learn new music quickly. When the singers come to "
    u"rehearsal already knowing their notes, the ensemble gets past the learning stage sooner "
    u"and can spend its time on what makes choral singing worth the effort: sound, balance, "
    u"phrasing, words and expression. The conductor can work with the music instead of the "
    u"notes.\n\n"
    u"The scores come from several places: the common web folder, your own choir's folder, "
    u"your own computer, and lists of web addresses and files that you put together yourself. "
    u"A score you like can be kept on your computer, so that it is at hand even without a "
    u"network. Your name, your choir and your language are remembered, and so are five presets "
    u"that decide which voices sound when you press play.\n\n"
    u"We do not believe that a tool like this can be made at a desk far away from the people "
    u"who use it. The app is therefore developed together with music ensembles: choirs that "
    u"try it in their daily work, tell us what helps and what gets in the way, and suggest "
    u"what should come next. Many of the features you find here began as a wish from a singer "
    u"or a conductor. Among the next steps are reading printed scores with a camera and a "
    u"catalogue of approved scores for each choir.\n\n"
    u"If you sing in an ensemble that would like to take part, or if you have an idea, a "
    u"question or a score that does not look right, we would be glad to hear from you. Every "
    u"piece of feedback brings us a little closer to the vision behind this work: more people "
    u"singing together, with more joy and less frustration, and more time for the music "
    u"itself. Welcome, and happy practising!",
    // French
    u"L'innovation naît de ressources suffisantes, d'informations suffisantes et d'une "
    u"compréhension globale, déclenchée par un besoin insatisfait et portée par la vision d'un "
    u"monde meilleur. Cette application est née d'un tel besoin. Tous ceux qui chantent dans "
    u"un chœur connaissent ce moment, à la première répétition d'une œuvre nouvelle\u00A0: la "
    u"partition est entre vos mains, mais vous ne savez pas encore bien comment se chante "
    u"votre partie. Une grande partie du temps de répétition est alors consacrée au "
    u"déchiffrage, pupitre par pupitre, pendant que les autres attendent.\n\n"
    u"Entraîneur de chorale veut raccourcir cette phase d'apprentissage. Il ouvre une "
    u"partition chorale au format MusicXML, affiche les voix chantées dans une partition "
    u"claire qui défile et les joue avec des sons de piano enregistrés, tandis qu'une ligne "
    u"suit la musique. Vous choisissez les voix qui sonnent et leur volume\u00A0: votre voix "
    u"seule, votre voix avec les autres, ou le chœur entier. Vous pouvez ralentir la musique, "
    u"reprendre à n'importe quelle mesure et noter les passages à retravailler.\n\n"
    u"Le but est simple\u00A0: aider chaque choriste à maîtriser la justesse et le rythme, "
    u"chez soi et à son propre rythme, et à apprendre vite une musique nouvelle. Quand chacun "
    u"arrive à la répétition en connaissant déjà ses notes, l'ensemble dépasse plus tôt le "
    u"stade de l'apprentissage et peut consacrer son temps à ce qui fait la valeur du chant "
    u"choral\u00A0: le son, l'équilibre, le phrasé, le texte et l'expression.\n\n"
    u"Les partitions viennent de plusieurs sources\u00A0: le dossier web commun, le dossier de "
    u"votre chœur, votre ordinateur, et des listes d'adresses web et de fichiers que vous "
    u"composez vous-même. Une partition peut être gardée sur votre ordinateur, pour l'avoir "
    u"sous la main même sans réseau. Votre nom, votre chœur et votre langue sont mémorisés, "
    u"ainsi que cinq préréglages qui décident des voix entendues.\n\n"
    u"Nous ne croyons pas qu'un tel outil puisse naître dans un bureau, loin de ceux qui "
    u"l'utilisent. L'application est donc développée avec des ensembles musicaux\u00A0: des "
    u"chœurs qui l'essaient dans leur travail quotidien, nous disent ce qui aide et ce qui "
    u"gêne, et proposent la suite. Beaucoup de fonctions sont nées du souhait d'un choriste ou "
    u"d'un chef. Parmi les prochaines étapes\u00A0: lire des partitions imprimées avec un "
    u"appareil photo et un catalogue de partitions approuvées pour chaque chœur.\n\n"
    u"Si vous chantez dans un ensemble qui aimerait participer, ou si vous avez une idée, une "
    u"question ou une partition qui semble comporter des erreurs, écrivez-nous. Chaque retour "
    u"nous rapproche de la vision qui porte ce travail\u00A0: plus de gens qui chantent "
    u"ensemble, avec plus de joie, moins de frustration et plus de temps pour la musique. "
    u"Bienvenue, et bonne répétition\u00A0!",
    // German
    u"Innovation entsteht aus ausreichenden Mitteln, ausreichender Information und umfassendem "
    u"Verständnis, ausgelöst durch ein unerfülltes Bedürfnis und verbunden mit der Vision "
    u"einer besseren Welt. Diese App ist aus einem solchen Bedürfnis entstanden. Wer im Chor "
    u"singt, kennt den Moment bei der ersten Probe eines neuen Stücks: Die Noten liegen vor "
    u"einem, aber man hat nur eine vage Vorstellung davon, wie die eigene Stimme geht. Ein "
    u"großer Teil der kostbaren Probenzeit geht dann mit Notenlernen verloren, Stimme für "
    u"Stimme, während der Rest des Chores wartet.\n\n"
    u"Chortrainer soll diese Lernphase verkürzen. Die App öffnet eine Chorpartitur im "
    u"MusicXML-Format, zeigt die gesungenen Stimmen in einer übersichtlichen, laufenden "
    u"Partitur und spielt sie mit aufgenommenen Klavierklängen ab, während eine Linie der "
    u"Musik folgt. Sie wählen, welche Stimmen erklingen und wie laut: die eigene Stimme "
    u"allein, die eigene gegen die anderen oder den ganzen Chor. Sie können das Tempo "
    u"verlangsamen, bei jedem Takt neu beginnen und Stellen markieren, zu denen Sie "
    u"zurückkehren möchten.\n\n"
    u"Das Ziel ist einfach: Jede Sängerin und jeder Sänger soll Tonhöhe und Rhythmus "
    u"selbstständig sicher beherrschen, zu Hause und im eigenen Tempo, und neue Musik schnell "
    u"lernen. Wenn alle ihre Noten schon können, kommt das Ensemble früher über die Lernphase "
    u"hinaus und kann sich dem widmen, was Chorsingen lohnend macht: Klang, Balance, "
    u"Phrasierung, Text und Ausdruck.\n\n"
    u"Die Noten kommen aus mehreren Quellen: aus dem gemeinsamen Webordner, aus dem Ordner "
    u"Ihres Chores, von Ihrem eigenen Rechner und aus Listen von Webadressen und Dateien, die "
    u"Sie selbst anlegen. Eine Partitur kann auf dem Rechner gespeichert werden, damit sie "
    u"auch ohne Netz griffbereit ist. Ihr Name, Ihr Chor und Ihre Sprache werden gespeichert, "
    u"ebenso fünf Voreinstellungen für die Stimmen.\n\n"
    u"Wir glauben nicht, dass ein solches Werkzeug am Schreibtisch entstehen kann, fern von "
    u"den Menschen, die es benutzen. Die App wird deshalb gemeinsam mit Musikensembles "
    u"entwickelt: mit Chören, die sie in ihrer Arbeit erproben, uns sagen, was hilft und was "
    u"stört, und vorschlagen, was als Nächstes kommen soll. Viele Funktionen begannen als "
    u"Wunsch einer Sängerin oder eines Dirigenten. Geplant sind das Einlesen gedruckter Noten "
    u"mit der Kamera und ein Katalog geprüfter Noten für jeden Chor.\n\n"
    u"Wenn Sie in einem Ensemble singen, das mitmachen möchte, oder eine Idee, eine Frage oder "
    u"eine fehlerhafte Partitur haben, freuen wir uns über Ihre Nachricht. Jede Rückmeldung "
    u"bringt uns der Vision näher: mehr Menschen, die gemeinsam singen, mit mehr Freude, "
    u"weniger Frust und mehr Zeit für die Musik. Willkommen und viel Freude beim Üben!",
    // Norwegian (bokmål)
    u"Innovasjon er resultatet av tilstrekkelige ressurser, tilstrekkelig informasjon og "
    u"helhetlig forståelse, utløst av et udekket behov og forent med en visjon om en bedre "
    u"verden. Denne appen vokste fram av et slikt behov. Alle som synger i kor, kjenner "
    u"øyeblikket på første øvelse med et nytt verk: notene ligger foran deg, men du har bare "
    u"en vag idé om hvordan din egen stemme går. Mye av den verdifulle øvingstiden går da med "
    u"til å terpe noter, stemme for stemme, mens resten av koret venter.\n\n"
    u"Kortrener er laget for å korte ned denne innlæringsfasen. Appen åpner et korpartitur i "
    u"MusicXML-format, viser de sungne stemmene i et oversiktlig partitur som ruller, og "
    u"spiller dem med innspilte pianolyder mens en strek følger musikken. Du velger hvilke "
    u"stemmer som skal høres og hvor sterkt, slik at du kan høre din egen stemme alene, din "
    u"stemme sammen med de andre eller hele koret. Du kan senke tempoet, begynne på nytt fra "
    u"hvilken som helst takt og merke deg steder du vil tilbake til.\n\n"
    u"Målet er enkelt: å hjelpe hver sanger til å mestre tonehøyde og rytme på egen hånd, "
    u"hjemme og i sitt eget tempo, og til å lære ny musikk raskt. Når alle kommer til øvelse "
    u"og allerede kan notene sine, kommer ensemblet raskere forbi innlæringsstadiet og kan "
    u"bruke tiden på det som gjør korsang verdt strevet: klang, balanse, frasering, tekst og "
    u"uttrykk. Dirigenten kan arbeide med musikken i stedet for med notene.\n\n"
    u"Notene kommer fra flere steder: fra den felles nettmappen, fra korets egen mappe, fra "
    u"din egen datamaskin og fra lister over nettadresser og filer som du setter sammen selv. "
    u"Et partitur du liker, kan lagres på maskinen, slik at du har det for hånden også uten "
    u"nett. Navnet ditt, koret ditt og språket ditt blir husket, og det samme gjør fem "
    u"forhåndsvalg som bestemmer hvilke stemmer som høres når du starter avspillingen.\n\n"
    u"Vi tror ikke at et slikt verktøy kan lages ved en skrivepult langt borte fra dem som "
    u"bruker det. Appen utvikles derfor sammen med musikkensembler: kor som prøver den i det "
    u"daglige arbeidet, forteller oss hva som hjelper og hva som står i veien, og foreslår hva "
    u"som bør komme videre. Mange av funksjonene startet som et ønske fra en sanger eller en "
    u"dirigent. Blant de neste stegene er lesing av trykte noter med kamera og en katalog med "
    u"godkjente noter for hvert kor.\n\n"
    u"Synger du i et ensemble som vil være med, eller har du en idé, et spørsmål eller et "
    u"partitur som ikke ser riktig ut, vil vi gjerne høre fra deg. Hver tilbakemelding bringer "
    u"oss et lite steg nærmere visjonen bak arbeidet: flere som synger sammen, med mer glede "
    u"og mindre frustrasjon, og mer tid til selve musikken. Velkommen, og god øving!",
    // Swedish
    u"Innovation är resultatet av tillräckliga resurser, tillräcklig information och en "
    u"helhetlig förståelse, utlöst av ett otillfredsställt behov och förenat med en vision om "
    u"en bättre värld. Den här appen växte fram ur ett sådant behov. Alla som sjunger i kör "
    u"känner igen ögonblicket på första repetitionen av ett nytt verk: noterna ligger framför "
    u"dig, men du har bara en vag aning om hur din egen stämma går. En stor del av den dyrbara "
    u"repetitionstiden går då åt till att nöta toner, stämma för stämma, medan resten av kören "
    u"väntar.\n\n"
    u"Körtränare är gjord för att korta den inlärningsfasen. Appen öppnar ett körpartitur i "
    u"MusicXML-format, visar de sjungna stämmorna i ett tydligt partitur som rullar och spelar "
    u"dem med inspelade pianoljud medan en linje följer musiken. Du väljer vilka stämmor som "
    u"hörs och hur starkt, så att du kan höra din egen stämma ensam, din stämma mot de andra "
    u"eller hela kören. Du kan sänka tempot, börja om från vilken takt som helst och notera "
    u"ställen du vill komma tillbaka till.\n\n"
    u"Målet är enkelt: att hjälpa varje sångare att på egen hand behärska tonhöjd och rytm, "
    u"hemma och i sin egen takt, och att lära sig ny musik snabbt. När alla kommer till "
    u"repetitionen och redan kan sina toner kommer ensemblen tidigare förbi inlärningsstadiet "
    u"och kan ägna tiden åt det som gör körsång värd mödan: klang, balans, frasering, text och "
    u"uttryck. Dirigenten kan arbeta med musiken i stället för med tonerna.\n\n"
    u"Noterna kommer från flera ställen: från den gemensamma webbmappen, från din körs egen "
    u"mapp, från din egen dator och från listor med webbadresser och filer som du själv sätter "
    u"ihop. Ett partitur du tycker om kan sparas på datorn, så att du har det till hands även "
    u"utan nätverk. Appen kommer ihåg ditt namn, din kör och ditt språk, och likaså fem förval "
    u"som bestämmer vilka stämmor som hörs när du trycker på spela.\n\n"
    u"Vi tror inte att ett sådant verktyg kan skapas vid ett skrivbord långt från dem som "
    u"använder det. Appen utvecklas därför tillsammans med musikensembler: körer som prövar "
    u"den i sitt dagliga arbete, berättar för oss vad som hjälper och vad som står i vägen, "
    u"och föreslår vad som ska komma härnäst. Många av funktionerna började som en önskan från "
    u"en sångare eller en dirigent. Bland nästa steg finns inläsning av tryckta noter med "
    u"kamera och en katalog med godkända noter för varje kör.\n\n"
    u"Sjunger du i en ensemble som vill vara med, eller har du en idé, en fråga eller ett "
    u"partitur som inte ser rätt ut, får du gärna höra av dig till oss. Varje återkoppling för "
    u"oss ett litet steg närmare visionen bakom arbetet: fler som sjunger tillsammans, med mer "
    u"glädje och mindre frustration, och mer tid för själva musiken. Välkommen, och lycka till "
    u"med övandet!",
};

} // namespace

// Built once, on the first call, as a function-local static, which the language initialises
// exactly once even with concurrent callers. The first of each pair is the display name that
// setDictionary matches and language() returns, the second a short code; the list's order is the
// column order of every Texts table, and its length must stay at the 5 that Texts and safeIndex
// use.
const std::vector<std::pair<QString, QString>> &languages()
{
    // Français comes from a u"" literal through fromUtf16, as the tables' texts do, so its
    // non-ASCII letter arrives as UTF-16.
    static const std::vector<std::pair<QString, QString>> list = {
        {QStringLiteral("English"), QStringLiteral("gb")},
        {QString::fromUtf16(u"Français"), QStringLiteral("fr")},
        {QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("Norsk"), QStringLiteral("no")},
        {QStringLiteral("Svensk"), QStringLiteral("se")},
    };
    // A reference to the static is returned, so indexes and iterators into it stay valid for the
    // program's lifetime.
    return list;
}

// Matches the display name exactly, with case-sensitive QString equality: "Norsk" gives index 3,
// while "norsk" matches nothing.
void Dictionary::setDictionary(const QString &languageName)
{
    const auto &list = languages();
    // The index is the distance from begin, so "Svensk", the fifth entry, gives 4. A name that
    // matches nothing, the empty name included, selects English (0) rather than keeping the index
    // already set.
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const auto &entry) { return entry.first == languageName; });
    // Earlier versions stored German under its English name; their settings keep their language.
    languageIndex = found != list.end()                     ? int(found - list.begin())
                    : languageName == QLatin1String("German") ? 2
                                                             : 0;
}

namespace {
// Guards every lookup with the bound 5, which must equal both the Texts size and the length of
// languages(); -1 and 7 both give 0, English.
int safeIndex(int index) { return index >= 0 && index < 5 ? index : 0; }
// Takes the table by reference so its array type and size are kept; fromUtf16 copies the static
// text into a new QString on every call, so a caller may change its result, as readProblem does.
QString pick(Texts &texts, int index) { return QString::fromUtf16(texts[safeIndex(index)]); }
} // namespace

// Returns the display name, not the code, so passing it back to setDictionary selects the same
// language again; an out-of-range index reports English, the same fallback the texts use.
QString Dictionary::language() const { return languages()[safeIndex(languageIndex)].first; }

// Each accessor from here on is the same one-line lookup, its own table and the current
// languageIndex through pick; a new phrase needs a table in language order and one accessor of
// this form.
QString Dictionary::appTitle() const { return pick(appTitleTexts, languageIndex); }
QString Dictionary::settingsKor() const { return pick(settingsKorTexts, languageIndex); }
QString Dictionary::forgetItem() const { return pick(forgetItemTexts, languageIndex); }
QString Dictionary::deleteItem() const { return pick(deleteItemTexts, languageIndex); }
QString Dictionary::saveItem() const { return pick(saveItemTexts, languageIndex); }
QString Dictionary::showItem() const { return pick(showItemTexts, languageIndex); }
// The text ends in a blank (a no-break space after the French colon); in German a caller appending
// a name X gets "Quelle: X".
QString Dictionary::source() const { return pick(sourceTexts, languageIndex); }
QString Dictionary::local() const { return pick(localTexts, languageIndex); }
QString Dictionary::playlists() const { return pick(playlistsTexts, languageIndex); }
QString Dictionary::fileSaving() const { return pick(fileSavingTexts, languageIndex); }
// A whole question with its own mark, so nothing is appended to it.
QString Dictionary::wishDelete() const { return pick(wishDeleteTexts, languageIndex); }
QString Dictionary::deleteFile() const { return pick(deleteFileTexts, languageIndex); }
QString Dictionary::save() const { return pick(saveTexts, languageIndex); }
QString Dictionary::someError() const { return pick(someErrorTexts, languageIndex); }
QString Dictionary::addUrlToList() const { return pick(addUrlToListTexts, languageIndex); }
QString Dictionary::viewUrlNotes() const { return pick(viewUrlNotesTexts, languageIndex); }
QString Dictionary::addNotesToList() const { return pick(addNotesToListTexts, languageIndex); }
QString Dictionary::viewLocalNotes() const { return pick(viewLocalNotesTexts, languageIndex); }
QString Dictionary::settingsPageHeading() const { return pick(settingsPageHeadingTexts, languageIndex); }
QString Dictionary::settingsGruppenavn() const { return pick(settingsGruppenavnTexts, languageIndex); }
QString Dictionary::settingsBrukernavn() const { return pick(settingsBrukernavnTexts, languageIndex); }
// Returns the whole text of several paragraphs, thousands of characters, as one new string on
// every call.
QString Dictionary::about() const { return pick(aboutTexts, languageIndex); }
QString Dictionary::settingsMakerUrl() const { return pick(settingsMakerUrlTexts, languageIndex); }
QString Dictionary::settingsMakerUrlRefused() const { return pick(settingsMakerUrlRefusedTexts, languageIndex); }
// Followed by the address the environment gives; the sentence names the environment variable
// literally, so it reads the same in all five languages.
QString Dictionary::settingsMakerUrlFromEnvironment() const
{
    return pick(settingsMakerUrlFromEnvironmentTexts, languageIndex);
}

// Followed by the path of the copy kept aside; in every language the sentence says both that the
// readable settings were kept and that the whole file was saved.
QString Dictionary::preferencesKeptAside() const { return pick(preferencesKeptAsideTexts, languageIndex); }
// showMore and showEarlier label the two buttons on either side of the shown part of a long
// listing.
QString Dictionary::showMore() const { return pick(showMoreTexts, languageIndex); }
QString Dictionary::showEarlier() const { return pick(showEarlierTexts, languageIndex); }
QString Dictionary::fermatasHeld() const { return pick(fermatasHeldTexts, languageIndex); }
QString Dictionary::fermatasInTime() const { return pick(fermatasInTimeTexts, languageIndex); }
// The tooltip speaks of both states, so its text is the same whichever way the switch stands.
QString Dictionary::fermataSwitchTip() const { return pick(fermataSwitchTipTexts, languageIndex); }

// ---- reading errors: one sentence for the singer, in the order of ReadProblem.
namespace {
// An array of Texts, one row per ReadProblem value in declaration order, fourteen rows from notXml
// to unreadable; an enum value added anywhere but the end without its own row here shifts every
// later sentence onto the wrong problem. Rows for problems that carry no place (notXml,
// notPartwise, notMusicXml, noSungPart) are full sentences with a capital letter and a period; the
// others are lowercase clauses that readProblem fits into a placing template or turns into a
// sentence itself.
Texts readProblemTexts[] = {
    {u"The file is not a readable XML document.", u"Le fichier n'est pas un document XML lisible.",
     u"Die Datei ist kein lesbares XML-Dokument.", u"Filen er ikke et lesbart XML-dokument.",
     u"Filen är inte ett läsbart XML-dokument."},
    {u"The score is written measure by measure (timewise); only scores written part by part can be read.",
     u"La partition est écrite mesure par mesure (timewise)\u00A0; seules les partitions écrites voix par voix se lisent.",
     u"Die Partitur ist Takt für Takt geschrieben (timewise); nur stimmenweise geschriebene Partituren können gelesen werden.",
     u"Partituret er skrevet takt for takt (timewise); bare partitur skrevet stemme for stemme kan leses.",
     u"Partituret är skrivet takt för takt (timewise); bara partitur skrivna stämma för stämma kan läsas."},
    {u"The file is not a MusicXML score.", u"Le fichier n'est pas une partition MusicXML.",
     u"Die Datei ist keine MusicXML-Partitur.", u"Filen er ikke et MusicXML-partitur.", u"Filen är inte ett MusicXML-partitur."},
    {u"a note has no duration", u"une note n'a pas de durée", u"eine Note hat keine Dauer", u"en note har ingen varighet",
     u"en not saknar längd"},
    {u"a note has neither a pitch nor a rest", u"une note n'a ni hauteur ni silence",
     u"eine Note hat weder Tonhöhe noch Pause", u"en note har verken tonehøyde eller pause",
     u"en not har varken tonhöjd eller paus"},
    {u"the pitch of a note cannot be read", u"la hauteur d'une note est illisible", u"die Tonhöhe einer Note ist unlesbar",
     u"tonehøyden til en note kan ikke leses", u"en nots tonhöjd kan inte läsas"},
    {u"a chord note has no note before it", u"une note d'accord n'a pas de note avant elle",
     u"eine Akkordnote hat keine Note vor sich", u"en akkordnote har ingen note foran seg",
     u"en ackordnot har ingen not före sig"},
    {u"the divisions of a quarter note are not a whole number", u"les divisions de la noire ne sont pas un nombre entier",
     u"die Teilung der Viertelnote ist keine ganze Zahl", u"inndelingen av en fjerdedel er ikke et heltall",
     u"indelningen av en fjärdedel är inte ett heltal"},
    {u"a dynamic mark names no dynamic", u"une nuance ne nomme aucune nuance", u"ein Dynamikzeichen nennt keine Dynamik",
     u"et dynamikktegn angir ingen dynamikk", u"ett dynamiktecken anger ingen dynamik"},
    {u"the notes are too long to be played", u"les notes sont trop longues pour être jouées",
     u"die Noten sind zu lang, um gespielt zu werden", u"notene er for lange til å spilles",
     u"noterna är för långa för att spelas"},
    {u"the part has more measures than the first part", u"la voix a plus de mesures que la première voix",
     u"die Stimme hat mehr Takte als die erste Stimme", u"stemmen har flere takter enn den første stemmen",
     u"stämman har fler takter än den första stämman"},
    {u"a chord has more notes than any choir sings", u"un accord a plus de notes qu'aucun chœur ne chante",
     u"ein Akkord hat mehr Noten, als ein Chor singt", u"en akkord har flere noter enn noe kor synger",
     u"ett ackord har fler noter än någon kör sjunger"},
    {u"The score has no part for singers.", u"La partition n'a aucune voix pour chanteurs.",
     u"Die Partitur hat keine Stimme für Sänger.", u"Partituret har ingen stemme for sangere.",
     u"Partituret har ingen stämma för sångare."},
    {u"the music cannot be read", u"la musique est illisible", u"die Musik ist unlesbar", u"musikken kan ikke leses",
     u"musiken kan inte läsas"},
};
// Where a problem is: %1 the measure, %2 the part, %3 the problem.
Texts readProblemInMeasureTexts = {u"Measure %1 of the %2: %3.", u"Mesure %1 (%2)\u00A0: %3.", u"Takt %1 der Stimme %2: %3.",
                                   u"Takt %1 i %2: %3.", u"Takt %1 i %2: %3."};
// %1 the part, %2 the problem.
Texts readProblemInPartTexts = {u"The %1: %2.", u"%1\u00A0: %2.", u"Stimme %1: %2.", u"%1: %2.", u"%1: %2."};
} // namespace

// Takes the problem's row in the current language, then wraps it by how much place is known:
// measure and part, part only, or none. A measure given without a part is dropped, since no
// template names a measure alone.
QString Dictionary::readProblem(ReadProblem problem, const QString &measure, const QString &part) const
{
    // An enum class converts to its underlying value, so notXml is 0 and unreadable is 13.
    const auto at = static_cast<size_t>(problem);
    // A value past the table, such as 14 if the enum gained a member before the table did, falls
    // back to the last row, the unreadable sentence, instead of indexing outside the array.
    const QString text = pick(readProblemTexts[at < std::size(readProblemTexts) ? at : std::size(readProblemTexts) - 1],
                              languageIndex);
    if (!measure.isEmpty() && !part.isEmpty()) {
        // QString's multi-argument arg fills %1, %2 and %3 in one pass, so a percent sign and
        // digit inside a measure or part name is not replaced again. In English, measure "12",
        // part "Alto" and noDuration give "Measure 12 of the Alto: a note has no duration."
        return pick(readProblemInMeasureTexts, languageIndex).arg(measure, part, text);
    }
    if (!part.isEmpty()) {
        // In English, part "Tenor" and hugeChord give "The Tenor: a chord has more notes than any
        // choir sings."
        return pick(readProblemInPartTexts, languageIndex).arg(part, text);
    }
    // A problem without a place is told as a sentence of its own.
    QString sentence = text;
    // Turns a lowercase clause into a sentence: "a note has no duration" becomes "A note has no
    // duration.", and a row that already ends in a period, like notXml's, gets no second one.
    if (!sentence.isEmpty()) {
        // Upper-cases the first QChar only; every row of readProblemTexts begins with an ASCII
        // letter, so one UTF-16 unit is the whole letter.
        sentence[0] = sentence[0].toUpper();
    }
    return sentence.endsWith(QLatin1Char('.')) ? sentence : sentence + QLatin1Char('.');
}

// Lets a catch block that holds any std::exception get a sentence for the singer: a
// ReadProblemError keeps its problem and its place, anything else is told as unreadable with no
// place.
QString Dictionary::readProblem(const std::exception &error) const
{
    // dynamic_cast on a pointer gives null rather than throwing when error is of another type, so
    // the fallback below is reached.
    if (const auto *p = dynamic_cast<const ReadProblemError *>(&error)) {
        return readProblem(p->problem, p->measure, p->part);
    }
    // The other exception's what() text never reaches the singer; only the placeless unreadable
    // sentence is returned.
    return readProblem(ReadProblem::unreadable);
}
// ---- end of reading errors
