#include "my_app.h"

#include "logging.h"
#include "material_icons.h"
#include "my_home_page.h"

#include <QPalette>
#include <QStyleFactory>

namespace {

// A light theme around the standard blue, whatever the desktop's own theme is.
void useLightTheme(QApplication &app)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion);
    }
    QPalette palette;
    const QColor blue(0x21, 0x96, 0xf3);
    palette.setColor(QPalette::Window, QColor(0xfa, 0xfa, 0xfa));
    palette.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    palette.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Button, QColor(0xf5, 0xf5, 0xf5));
    palette.setColor(QPalette::ButtonText, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x75, 0x75, 0x75));
    palette.setColor(QPalette::Highlight, blue);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x19, 0x76, 0xd2));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9e, 0x9e, 0x9e));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9e, 0x9e, 0x9e));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9e, 0x9e, 0x9e));
    app.setPalette(palette);
}

} // namespace

MyApp::MyApp(QApplication &app)
{
    // These names place the preferences store: <config>/choir-trainer/choir-trainer.ini.
    QCoreApplication::setOrganizationName(QStringLiteral("choir-trainer"));
    QCoreApplication::setApplicationName(QStringLiteral("choir-trainer"));
    if (!registerBundledFonts()) {
        logLine(QStringLiteral("MyApp: the bundled fonts could not all be registered"));
    }
    useLightTheme(app);
    _home = std::make_unique<MyHomePage>();
    _home->resize(1000, 700);
}

MyApp::~MyApp() = default;

int runApp(QApplication &app, const QStringList &args)
{
    MyApp myApp(app);
    if (!args.isEmpty()) {
        logLine(QStringLiteral("runApp: opening a score from the command line is not available yet: %1")
                    .arg(args.join(QLatin1Char(' '))));
    }
    myApp.home()->show();
    return app.exec();
}
