#include "ui/kit/qt_texts.h"

#include "core/base/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

// The catalog file (without ".qm") of the language at that position; "" when Qt's own English is meant.
QString qtCatalogOf(int languageIndex)
{
    // In the order of languages(): English, Français, Deutsch, Norsk, Svensk. Qt has no
    // Bokmål catalog; Nynorsk is the nearest written Norwegian it has. The Swedish one
    // is a whole catalog of its own, the others name their modules' catalogs.
    static const std::array<const char *, 5> catalogs = {"", "qt_fr", "qt_de", "qt_nn", "qt_sv"};
    return languageIndex > 0 && languageIndex < int(catalogs.size()) ? QString::fromLatin1(catalogs[languageIndex])
                                                                     : QString();
}

} // namespace

bool followLanguageInQtTexts(int languageIndex)
{
    static std::unique_ptr<QTranslator> inForce;
    static QString inForceCatalog;
    static QString toldMissing;
    const QString catalog = qtCatalogOf(languageIndex);
    if (catalog == inForceCatalog && (inForce || catalog.isEmpty())) {
        return true;
    }
    if (inForce) {
        QCoreApplication::removeTranslator(inForce.get());
        inForce.reset();
    }
    inForceCatalog = catalog;
    if (catalog.isEmpty()) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(catalog, folder) || !QCoreApplication::installTranslator(translator.get())) {
        if (toldMissing != catalog) {
            toldMissing = catalog;
            logLine(QStringLiteral("Qt's own texts stay English: no catalog %1 in %2").arg(catalog, folder));
        }
        return false;
    }
    inForce = std::move(translator);
    return true;
}
