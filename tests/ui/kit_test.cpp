// The shared dialogs and controls, driven by clicks and keys on the real widgets.
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pictures.h"
#include "core/files/file_handling.h"
#include "dialog_helpers.h"
#include "test_support.h"
#include "ui_test_registry.h"

#include <QApplication>
#include <QBuffer>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using testsupport::LogCapture;

namespace {

// Searches every widget in the application, because the pop-ups are found only by their object
// name. It returns the first visible match, or null when none matches or the match is not a
// QDialog.
QDialog *visibleDialog(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return qobject_cast<QDialog *>(w);
        }
    }
    return nullptr;
}

// Matches exact text and skips hidden buttons. The result is null when nothing matches, and
// callers that click the result at once depend on a match.
QPushButton *buttonIn(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

// Scales the source to cover 50 by 50, keeping its aspect ratio, then crops the centre. For
// example, a 120 by 60 source becomes 100 by 50 and is cropped from x=25, y=0. The result is
// compared pixel for pixel with what fetchImage shows for the fallback.
QPixmap covered(const QPixmap &source)
{
    const QPixmap scaled = source.scaled(50, 50, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - 50) / 2, (scaled.height() - 50) / 2, 50, 50);
}

// Encodes a solid colour image as PNG bytes in memory. The same bytes are written to the temporary
// file and served by PictureServer.
QByteArray pngOf(const QColor &color, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves one picture at /pic.png and 404 for everything else.
class PictureServer : public QTcpServer {
public:
    // The request buffer belongs to the server and is shared by every connection. Each reply
    // clears it.
    explicit PictureServer(QByteArray picture) : png(std::move(picture))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    // Bytes are gathered until the blank line that ends the headers. A request
                    // body is never read.
                    if (!request.contains("\r\n\r\n")) {
                        return;
                    }
                    // The path is the second space-separated word of the request line; for
                    // example, "GET /pic.png HTTP/1.1" gives "/pic.png". value(1) gives an empty
                    // array when there is no space.
                    const bool found = request.split(' ').value(1) == "/pic.png";
                    request.clear();
                    const QByteArray body = found ? png : QByteArray("Not here");
                    // Each reply carries an exact Content-Length and "Connection: close", and the
                    // socket is closed after the write, so every connection serves one request.
                    socket->write((found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                         : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n")
                                  + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        // Binds to the loopback interface on a port chosen by the system, which url() reads back
        // through serverPort().
        listen(QHostAddress::LocalHost);
    }
    // For a path of "/pic.png", this gives the loopback address with the listening port and that
    // path appended.
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    QByteArray png;
    QByteArray request;
};

} // namespace

// init and cleanup run around every test slot. Each test gets a fresh 600 by 400 window holding
// one large button, over which dialogs open. The button's click count tells whether a click passed
// through a dialog.
class KitTest : public QObject {
    Q_OBJECT

private:
    // The window owns the button through parenting, so resetting the window destroys both.
    std::unique_ptr<QWidget> window;
    QPushButton *underlying = nullptr;
    int underlyingClicks = 0;

private slots:
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto *layout = new QVBoxLayout(window.get());
        underlying = new QPushButton("Under", window.get());
        // The minimum size gives a large target for a tap outside a dialog.
        underlying->setMinimumSize(200, 200);
        layout->addWidget(underlying);
        underlyingClicks = 0;
        connect(underlying, &QPushButton::clicked, this, [this] { ++underlyingClicks; });
        window->show();
        // Waits until the window is on screen, so synthesised clicks are delivered.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        // Widgets scheduled with deleteLater during a test are destroyed here, before the next
        // test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void confirmResults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("expected");
        QTest::newRow("OK") << "OK" << true;
        QTest::newRow("Cancel") << "Cancel" << false;
        // An empty button name means Escape is pressed instead of a click.
        QTest::newRow("Escape") << "" << false;
    }

    void confirmResults()
    {
        QFETCH(QString, button);
        QFETCH(bool, expected);
        // popUpConfirm returns at once with an unfinished future. The dialog is modal but does not
        // block, so the test can drive it.
        QFuture<bool> closed = popUpConfirm(window.get(), "Slette?", "Vil du slette filen?");
        QDialog *dialog = visibleDialog("popUpConfirm");
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QVERIFY(!dialog->findChildren<QLabel *>().isEmpty());
        QVERIFY(!closed.isFinished());
        if (button.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QPushButton *b = buttonIn(dialog, button);
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QTRY_VERIFY(closed.isFinished());
        // OK gives true, while Cancel and Escape give false.
        QCOMPARE(closed.result(), expected);
        QTRY_VERIFY(!visibleDialog("popUpConfirm"));
    }

    void inputDialogReturnsFolderAndName_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("confirm") << "Lagre";
        QTest::newRow("cancel") << "Cancel";
    }

    void inputDialogReturnsFolderAndName()
    {
        QFETCH(QString, button);
        // Three kinds of field. SomeInputField is the kind the log reports as unknown on confirm.
        DropDownField folder("Mappe", {"favoritter", "konsert", "oppvarming"}, "favoritter");
        InputField name("Filnavn", "Ave Maria.xml");
        SomeInputField note("Velg mappe og navn", "");
        // On confirm the log should hold one line per field, in field order; on cancel it should
        // hold nothing.
        LogCapture log;
        QFuture<bool> closed = popUpDialog(window.get(), "Lagre fil", {&folder, &name, &note}, "Lagre");
        QDialog *dialog = visibleDialog("popUpDialog");
        QVERIFY(dialog);

        auto *combo = dialog->findChild<QComboBox *>();
        auto *edit = dialog->findChild<QLineEdit *>();
        QVERIFY(combo && edit);
        QCOMPARE(combo->currentText(), QString("favoritter"));
        QCOMPARE(edit->text(), QString("Ave Maria.xml"));
        bool plainLabelShown = false;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            plainLabelShown |= l->text() == "Velg mappe og navn";
        }
        QVERIFY(plainLabelShown);

        combo->setFocus();
        // Two Down keys from the first entry select the third. folder.selected follows the combo
        // at once, before the dialog closes.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(folder.selected, QString("oppvarming"));
        edit->setFocus();
        // selectAll makes the typed text replace the old name, and name.text() follows each key.
        edit->selectAll();
        QTest::keyClicks(edit, "Sanctus.xml");
        QCOMPARE(name.text(), QString("Sanctus.xml"));

        QTest::mouseClick(buttonIn(dialog, button), Qt::LeftButton);
        QTRY_VERIFY(closed.isFinished());
        // Both buttons leave the edited values in the fields; only the result and the log differ.
        QCOMPARE(closed.result(), button == "Lagre");
        QCOMPARE(folder.selected, QString("oppvarming"));
        QCOMPARE(name.text(), QString("Sanctus.xml"));
        if (button == "Lagre") {
            QCOMPARE(log.lines(), QStringList({"oppvarming", "Sanctus.xml", "ukjent SomeInputField"}));
        } else {
            QVERIFY(log.lines().isEmpty());
        }
    }

    void returnConfirmsOnlyWhereNothingIsLost()
    {
        struct Case {
            const char *what;
            const char *name; // the dialog's object name
            std::function<QFuture<bool>()> open;
            bool confirmed; // what Return gives; false: Return leaves it open, Escape then closes it
        };
        DropDownField folder("Mappe", {"favoritter", "konsert"}, "konsert");
        InputField name("Filnavn", "Ave Maria.xml");
        QWidget *context = window.get();
        // Return confirms the save dialog, the alert, the error and a question opened with
        // ReturnKey::confirms. The deletion and discard questions ignore Return and need Escape.
        const std::vector<Case> cases = {
            {"the save dialog, typed into", "popUpDialog",
             [&] { return popUpDialog(context, "Lagre fil", {&folder, &name}, "Lagre"); }, true},
            {"a question that loses nothing", "popUpConfirm",
             [&] { return popUpConfirm(context, "Ikke XML", "Lagre likevel?", "Lagre likevel", ReturnKey::confirms); },
             true},
            {"a question before a deletion", "popUpConfirm",
             [&] { return popUpConfirm(context, "Slette?", "Vil du slette filen?"); }, false},
            {"a question before edits are thrown away", "popUpConfirm",
             [&] { return popUpConfirm(context, "Endringer", "Forkaste dem?", "Forkast"); }, false},
            {"an alert", "popUpAlert", [&] { return popUpAlert(context, "Feil", "Filen finnes ikke"); }, true},
            {"an error", "popUpError", [&] { return popUpError(context, "Det gikk galt", "detaljer"); }, true},
        };
        for (const Case &c : cases) {
            // Names the case in the test output, so a failure can be traced to it.
            qInfo("%s", c.what);
            QFuture<bool> closed = c.open();
            QDialog *dialog = nullptr;
            // The dialog is waited for, not assumed to be there at once.
            QTRY_VERIFY((dialog = visibleDialog(c.name)) != nullptr);
            // Return where the singer is: in the name field of the save dialog, else the dialog itself.
            QWidget *target = dialog;
            // Among these cases only the save dialog holds a line edit. Its text is replaced
            // before Return, which checks that Return in a field just typed into still confirms.
            if (auto *edit = dialog->findChild<QLineEdit *>()) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, "Sanctus.xml");
                target = edit;
            }
            QTest::keyClick(target, Qt::Key_Return);
            if (c.confirmed) {
                QTRY_VERIFY(closed.isFinished());
                QVERIFY(closed.result());
            } else {
                // The 50 ms gives a dialog that wrongly closes on Return time to close before the
                // check.
                QTest::qWait(50);
                QVERIFY2(!closed.isFinished() && dialog->isVisible(), c.what);
                QTest::keyClick(dialog, Qt::Key_Escape);
                QTRY_VERIFY(closed.isFinished());
                QVERIFY(!closed.result());
            }
            QTRY_VERIFY(!visibleDialog(c.name));
        }
        // The name field keeps the text typed in the save dialog after that dialog has closed.
        QCOMPARE(name.text(), QString("Sanctus.xml"));
    }

    void alertOkAndTapOutside()
    {
        // OK
        QFuture<bool> answered = popUpAlert(window.get(), "Feil", "Filen finnes ikke");
        QDialog *alert = visibleDialog("popUpAlert");
        QVERIFY(alert);
        QTest::mouseClick(buttonIn(alert, "OK"), Qt::LeftButton);
        QTRY_VERIFY(answered.isFinished());
        QCOMPARE(answered.result(), true);

        // A tap outside closes it unanswered and reaches nothing below.
        QFuture<bool> dismissed = popUpAlert(window.get(), "Feil", "Filen finnes ikke");
        alert = visibleDialog("popUpAlert");
        QVERIFY(alert);
        // The click lands on the button under the alert. The alert closes with false, and the
        // button counts nothing.
        QTest::mouseClick(underlying, Qt::LeftButton);
        QTRY_VERIFY(dismissed.isFinished());
        QCOMPARE(dismissed.result(), false);
        QCOMPARE(underlyingClicks, 0);
        QTRY_VERIFY(!visibleDialog("popUpAlert"));

        // Once closed, the program's own clicks work again.
        QTest::mouseClick(underlying, Qt::LeftButton);
        // Once the alert is gone, clicks reach the window again.
        QCOMPARE(underlyingClicks, 1);
    }

    void alertFutureWaitsForTheText()
    {
        // A promise started by hand has not delivered its text yet. popUpAlertFuture waits on its
        // future before showing anything.
        QPromise<QString> saving;
        saving.start();
        QFuture<void> shown = popUpAlertFuture(window.get(), "Lagret", saving.future());
        QTest::qWait(50);
        // No alert is shown while the text is pending.
        QVERIFY(!visibleDialog("popUpAlert"));
        saving.addResult(QStringLiteral("Filen \"/tmp/a.xml\" er lagret"));
        saving.finish();
        // The returned future finishes once the alert is shown, not when it is closed, since the
        // OK click comes afterwards.
        QTRY_VERIFY(shown.isFinished());
        QDialog *alert = visibleDialog("popUpAlert");
        QVERIFY(alert);
        bool textShown = false;
        for (QLabel *l : alert->findChildren<QLabel *>()) {
            textShown |= l->text() == "Filen \"/tmp/a.xml\" er lagret";
        }
        QVERIFY(textShown);
        QTest::mouseClick(buttonIn(alert, "OK"), Qt::LeftButton);
        QTRY_VERIFY(!visibleDialog("popUpAlert"));
    }

    void sliderStepsAndLabel()
    {
        QList<double> changes;
        // Starts at 100 in the range 0 to 200, with "%" after the number in the label.
        SliderItem speed(100, 0, 200, QIcon(), "%", [&changes](double v) { changes << v; });
        std::unique_ptr<QWidget> row(speed.showSlider());
        row->show();
        auto *slider = row->findChild<QSlider *>();
        auto *label = row->findChild<QLabel *>("valueLabel");
        QVERIFY(slider && label);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 200);
        QCOMPARE(slider->value(), 100);
        QCOMPARE(label->text(), QString("100%"));
        // Right moves one step, from 100 to 101. The change reaches the item, the callback (once)
        // and the label.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(speed.value, 101.0);
        QCOMPARE(changes, QList<double>({101.0}));
        QCOMPARE(label->text(), QString("101%"));
        // Home jumps to the minimum of 0, and the label follows.
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(speed.value, 0.0);
        QCOMPARE(label->text(), QString("0%"));

        // A non-integral maximum still moves in whole divisions up to that maximum.
        SliderItem odd(1.5, 0, 2.5, QIcon(), "", {});
        std::unique_ptr<QWidget> oddRow(odd.showSlider());
        auto *oddSlider = oddRow->findChild<QSlider *>();
        QCOMPARE(oddSlider->maximum(), 3);  // 2.5 rounds to 3 divisions
        // End goes to the last division, which maps back to the maximum of 2.5, not to 3.
        QTest::keyClick(oddSlider, Qt::Key_End);
        QCOMPARE(odd.value, 2.5);
    }

    // A page that holds a slider scrolls when the wheel turns over the slider; the slider moves
    // by the wheel only once it has been clicked (and so has the focus).
    void theWheelMovesASliderOnlyOnceItWasClicked()
    {
        QList<double> changes;
        SliderItem volume(50, 0, 100, QIcon(), "%", [&changes](double v) { changes << v; });
        QScrollArea page;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        QWidget *row = volume.showSlider(content);
        column->addWidget(row);
        // 2000 pixels of spacing make the content far taller than the 200-pixel page, so the page
        // can scroll.
        column->addSpacing(2000);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(300, 200);
        dialogs::showActive(&page);
        auto *slider = row->findChild<QSlider *>();
        QScrollBar *bar = page.verticalScrollBar();
        QVERIFY(slider && bar->maximum() > 0);
        // A window gives its first control the focus; this slider has not been clicked.
        page.setFocus();
        QVERIFY(!slider->hasFocus());

        // Over the slider that lacks focus, the wheel scrolls the page down and leaves the slider
        // at 50, with no callback.
        dialogs::turnWheel(slider, -1);
        QVERIFY(bar->value() > 0);
        QCOMPARE(slider->value(), 50);
        QVERIFY(changes.isEmpty());

        // The page is scrolled back to the top, so the second turn can show that the page no
        // longer moves.
        bar->setValue(0);
        QTest::mouseClick(slider, Qt::LeftButton);
        QVERIFY(slider->hasFocus());
        // The click itself may move the slider, so its value after the click is the baseline.
        const int clicked = slider->value();
        dialogs::turnWheel(slider, -1);
        QVERIFY(slider->value() < clicked);
        // The item's value follows the slider's value.
        QCOMPARE(volume.value, double(slider->value()));
        QCOMPARE(bar->value(), 0);
    }

    void listSelectsRowAndShowsButtons()
    {
        QList<ListItem> pressed;
        const QList<ListItem> items{{"Ave Maria", "/a.xml"}, {"Sanctus", "/s.mxl"}, {"Gloria", "/g.xml"}};
        // Two row buttons, each given the selected row's item.
        SelectableScrollableList list(items, {{"Vis", [&](const ListItem &i) { pressed << i; }, Qt::darkGreen},
                                              {"Slett", [&](const ListItem &i) { pressed << i; }, Qt::red}});
        list.resize(300, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // There is no selection at first, and so no buttons: buttons exist only on the selected
        // row.
        QVERIFY(!list.selectedIndex());
        QVERIFY(list.findChildren<QPushButton *>().isEmpty());
        const auto clickRow = [&list](int index) {
            QTest::mouseClick(list.rowsWidget(), Qt::LeftButton, {}, list.rowRect(index).center());
        };
        const auto colourOf = [&list](int index) {
            const QRect row = list.rowRect(index);
            return list.rowsWidget()->grab().toImage().pixelColor(row.right() - 2, row.top() + 4);
        };

        clickRow(1);
        QCOMPARE(list.selectedIndex(), std::optional<int>(1));
        // Replaced row buttons are deleted later, so pending deletions are flushed before children
        // are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list.rowButtons());
        QCOMPARE(list.rowButtons()->findChildren<QPushButton *>().size(), 2);
        QCOMPARE(list.findChildren<QPushButton *>().size(), 2);
        // The buttons stand on the selected row, under its label.
        QVERIFY(list.rowRect(1).contains(list.rowButtons()->geometry()));
        // The selected row grows to hold its buttons.
        QVERIFY(list.rowRect(1).height() > list.rowRect(0).height());
        // Each row is sampled near its top right corner: the selected row has the selection
        // colour, and the other rows are white.
        QCOMPARE(colourOf(1), QColor(0x60, 0x7d, 0x8b));
        QCOMPARE(colourOf(0), QColor(Qt::white));
        QCOMPARE(colourOf(2), QColor(Qt::white));

        QPushButton *remove = nullptr;
        for (QPushButton *b : list.rowButtons()->findChildren<QPushButton *>()) {
            // Picks the button labelled Slett.
            remove = b->text() == "Slett" ? b : remove;
        }
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        // The callback receives the item of the selected row, and no other item.
        QCOMPARE(pressed, QList<ListItem>({items[1]}));

        // A click on the selected row's button line keeps that row.
        QTest::mouseClick(list.rowsWidget(), Qt::LeftButton, {}, QPoint(2, list.rowRect(1).bottom() - 1));
        QCOMPARE(list.selectedIndex(), std::optional<int>(1));

        // Another row; then fewer items: the position stays, and beyond the end nothing is selected.
        clickRow(2);
        QCOMPARE(list.selectedIndex(), std::optional<int>(2));
        // With row 2 selected, the list shrinks to two items. Index 2 is now past the end, so no
        // row shows buttons and rowRect(2) is empty.
        list.setItems({items[0], items[1]});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list.findChildren<QPushButton *>().isEmpty());
        QVERIFY(list.rowRect(2).isEmpty());
        // Restoring three items brings back the buttons at the kept position 2.
        list.setItems(items);
        QCOMPARE(list.rowButtons()->findChildren<QPushButton *>().size(), 2);
        QCOMPARE(colourOf(2), QColor(0x60, 0x7d, 0x8b));
    }

    void listKeysAndDoubleClicks()
    {
        QList<ListItem> items;
        for (int i = 0; i < 200; ++i) {
            items << ListItem(QStringLiteral("Score %1").arg(i), QStringLiteral("/%1.xml").arg(i));
        }
        // 200 rows with one button, far more rows than the 200-pixel view holds.
        SelectableScrollableList list(items, {{"Vis", {}, Qt::white}});
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy activated(&list, &SelectableScrollableList::rowActivated);
        // A double click both selects row 3 and emits rowActivated with its index.
        QTest::mouseDClick(list.rowsWidget(), Qt::LeftButton, {}, list.rowRect(3).center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.takeFirst().at(0).toInt(), 3);
        QCOMPARE(list.selectedIndex(), std::optional<int>(3));

        list.setFocus();
        // Up from row 3 selects row 2, and Return activates the selected row.
        QTest::keyClick(&list, Qt::Key_Up);
        QCOMPARE(list.selectedIndex(), std::optional<int>(2));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(activated.takeFirst().at(0).toInt(), 2);
        // Down to the end: the selected row is brought into sight.
        for (int i = 0; i < 250; ++i) {
            QTest::keyClick(&list, Qt::Key_Down);
        }
        QCOMPARE(list.selectedIndex(), std::optional<int>(199));
        const QRect last = list.rowRect(199);
        const int shownTop = list.verticalScrollBar()->value();
        // The last row lies entirely within the scrolled viewport.
        QVERIFY(last.top() >= shownTop && last.bottom() <= shownTop + list.viewport()->height());
        // Rows after the selected one keep their place under its buttons.
        QCOMPARE(list.rowRect(198).bottom() + 1, last.top());
        // Selecting row 0 moves the buttons there. Row 1 then starts just below row 0, and rows 1
        // and 2 are back to equal heights.
        QTest::mouseClick(list.rowsWidget(), Qt::LeftButton, {}, list.rowRect(0).center());
        QCOMPARE(list.rowRect(1).top(), list.rowRect(0).bottom() + 1);
        QCOMPARE(list.rowRect(2).top() - list.rowRect(1).top(), list.rowRect(1).height());
    }

    void inputFieldFocusAndController()
    {
        InputField first("Navn", "Guest");
        InputField second("Gruppe", "");
        int lost = 0;
        // Counts the times focus leaves the first field.
        first.onLostFocus([&lost] { ++lost; });
        auto *layout = window->layout();
        layout->addWidget(first.showInputField());
        layout->addWidget(second.showInputField());
        // The window must be active for focus changes to reach the fields.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const auto edits = window->findChildren<QLineEdit *>();
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[0]->text(), QString("Guest"));

        edits[0]->setFocus();
        QTRY_VERIFY(first.focusNode.hasFocus());
        QCOMPARE(lost, 0);
        QTest::keyClicks(edits[0], "X");
        QCOMPARE(first.text(), QString("GuestX"));
        // Clicking the second field takes focus from the first, so the callback runs once.
        QTest::mouseClick(edits[1], Qt::LeftButton);
        QTRY_COMPARE(lost, 1);
        // The setter reaches the shown field.
        first.setText("Ny");
        // setText on the field reaches its shown line edit.
        QCOMPARE(edits[0]->text(), QString("Ny"));
    }

    void dropDownWithPictures()
    {
        // Each item pairs a label with a flag name, from which its icon comes.
        DropDownIconField language("Språk", {{"English", "gb"}, {"Norsk", "no"}}, "Norsk");
        int calls = 0;
        std::unique_ptr<QWidget> combo(language.showDropDownIconField([&calls] { ++calls; }));
        auto *box = qobject_cast<QComboBox *>(combo.get());
        QVERIFY(box);
        QCOMPARE(box->currentText(), QString("Norsk"));
        QVERIFY(!box->itemIcon(0).isNull());
        // An arrow key opens the list and changes nothing; the choice in the list does.
        box->setFocus();
        // Up on the closed box opens the list, without changing the selection or calling the
        // callback.
        QTest::keyClick(box, Qt::Key_Up);
        QTRY_VERIFY(box->view()->isVisible());
        QCOMPARE(language.selected, QString("Norsk"));
        QCOMPARE(calls, 0);
        QTest::keyClick(box->view(), Qt::Key_Up);
        // Up then Return in the open list picks English, which updates selected and calls the
        // callback once.
        QTest::keyClick(box->view(), Qt::Key_Return);
        QTRY_COMPARE(language.selected, QString("English"));
        QCOMPARE(calls, 1);

        LogCapture log;
        DropDownIconField broken("Språk", {{"English", "gb"}, {"Klingon", "no-such-flag"}}, "English");
        std::unique_ptr<QWidget> plain(broken.showDropDownIconField());
        auto *plainBox = qobject_cast<QComboBox *>(plain.get());
        QCOMPARE(plainBox->count(), 2);
        // With one flag missing, even the first item, whose flag exists, has no icon. The missing
        // name is logged.
        QVERIFY(plainBox->itemIcon(0).isNull());
        QVERIFY(log.contains("no-such-flag"));
        plainBox->setFocus();
        QTest::keyClick(plainBox, Qt::Key_Down);
        QTRY_VERIFY(plainBox->view()->isVisible());
        QCOMPARE(broken.selected, QString("English"));
        QTest::keyClick(plainBox->view(), Qt::Key_Down);
        QTest::keyClick(plainBox->view(), Qt::Key_Return);
        QTRY_COMPARE(broken.selected, QString("Klingon"));
    }

    void fetchImageSourcesAndFallback()
    {
        // The fallback is loaded from resources and cropped with covered(), to match what
        // fetchImage shows.
        const QPixmap fallbackSource(":/" + fallbackPicture);
        QVERIFY2(!fallbackSource.isNull(), "the fallback picture is missing from the assets");
        const QImage fallback = covered(fallbackSource).toImage();

        QTemporaryDir tmp;
        const QByteArray red = pngOf(Qt::red, 120, 60);
        QFile png(tmp.filePath("red.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(red);
        png.close();
        QFile junk(tmp.filePath("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        PictureServer server(red);
        const int oldTimeout = webRequestTimeout();
        // The timeout is lowered to 2000 for the failing web fetch and restored after the loop.
        setWebRequestTimeout(2000);

        // The cases are a local file, a file that is not a picture, a missing file, an asset, a
        // missing asset, a served picture and a 404.
        const struct {
            QString path;
            bool isFallback;
        } cases[] = {
            {tmp.filePath("red.png"), false},
            {tmp.filePath("junk.png"), true},
            {tmp.filePath("missing.png"), true},
            {"assets/icons/gb.png", false},
            {"assets/icons/no-such.png", true},
            {server.url("/pic.png"), false},
            {server.url("/gone.png"), true},
        };
        for (const auto &c : cases) {
            LogCapture log;
            // The label is 50 by 50 at once, but the picture may arrive later, so the pixmap is
            // waited for.
            std::unique_ptr<QLabel> label(fetchImage(c.path));
            QCOMPARE(label->size(), QSize(50, 50));
            QTRY_VERIFY2(!label->pixmap().isNull(), qPrintable(c.path));
            const QImage shown = label->pixmap().toImage();
            QCOMPARE(shown.size(), QSize(50, 50));
            // A case counts as the fallback exactly when the shown image equals the cropped
            // fallback.
            QVERIFY2((shown == fallback) == c.isFallback, qPrintable(c.path));
            // Red sources must show red at the centre. The asset icon is skipped because the test
            // does not set its colours.
            if (!c.isFallback && !c.path.contains("gb.png")) {
                QCOMPARE(shown.pixelColor(25, 25), QColor(Qt::red));
            }
            if (c.path.startsWith("assets") && c.isFallback) {
                // A missing asset is logged with its path.
                QVERIFY(log.lines().contains("fetchImage - assets/icons/no-such.png - no such asset picture"));
            }
        }
        setWebRequestTimeout(oldTimeout);
    }

    void listItemOfASource()
    {
        const ListItem item = getListItem("Felles", "https://example.org/common/");
        QCOMPARE(item.label, QString("Felles"));
        // The source ends with a slash, so "img.png" is appended to it directly, and the label
        // stays as given.
        QCOMPARE(item.filePath, QString("https://example.org/common/img.png"));
    }
};

UI_TEST_MAIN(KitTest, "kit_test")
#include "kit_test.moc"
