#include "my_app.h"

#include <QMainWindow>

int runApp(QApplication &app, const QStringList &args)
{
    Q_UNUSED(args);
    QMainWindow window;
    window.setWindowTitle("Choir Trainer");
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
