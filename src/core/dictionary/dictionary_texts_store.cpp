// The store's texts for a score on its way and a folder that could not be listed.
#include "core/dictionary/dictionary_tables.h"

namespace {

const TextRow storeFetchRows[] = {
    // Over the list while a score the singer asked for is coming; %1 is its file name.
    {TextKey::fetchingScore,
     {u"Fetching %1 …", u"Téléchargement de %1…", u"%1 wird geladen …", u"Henter %1 …", u"Hämtar %1 …"}},
    // A sub-folder whose page could not be read: %1 is its name; the reason follows on the next line.
    {TextKey::folderNotListed,
     {u"The scores in %1 could not be listed.", u"Les partitions de %1 n'ont pas pu être listées.",
      u"Die Noten in %1 konnten nicht aufgelistet werden.", u"Notene i %1 kunne ikke listes opp.",
      u"Noterna i %1 kunde inte listas."}},
};

} // namespace

std::span<const TextRow> storeFetchTexts() { return storeFetchRows; }
