/*
 * Maps each page value to the title the menu shows for it.
 */
#include "ui/pages/app_page.h"

QString pageTitle(AppPage page)
{
    switch (page) {
    case AppPage::start: return QStringLiteral("Tarvel");
    case AppPage::settings: return QStringLiteral("Oppsett");
    case AppPage::musicStore: return QStringLiteral("Musikk");
    case AppPage::noteSheet: return QStringLiteral("NoteArk");
    case AppPage::xmlEditor: return QStringLiteral("MusicXML");
    case AppPage::piano: return QStringLiteral("Piano");
    }
    // Reached only for a value outside the enumerators, such as a cast integer, and it falls back
    // to the start page's title.
    return QStringLiteral("Tarvel");
}
