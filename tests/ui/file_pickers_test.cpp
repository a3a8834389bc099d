// The dialogs around files, offscreen: questions asked for the core, the
// open-file dialog, a picked score loaded pretty-printed into a field (and
// every way that can fail), and the save dialog's answer.
#include "dialog_helpers.h"
#include "core/files/file_handling.h"
#include "core/files/file_saving.h"
#include "core/files/future_wait.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/file_pickers.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using testsupport::dataPath;
using testsupport::IsolatedHome;

using dialogs::briefMessage;
using dialogs::press;

namespace {

// Finds a shown top-level widget by its object name; nullptr when none is visible or when the one
// found is not a T.
template <typename T>
T *visible(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return qobject_cast<T *>(w);
        }
    }
    return nullptr;
}

// Loads a file through fetchXmlContent while pumping the event loop for up to five seconds; an
// empty string on timeout.
QString contentOf(const QString &path)
{
    QFuture<QString> text = fetchXmlContent(path);
    return waitOnEventLoop(text, 5000) ? text.result() : QString();
}

} // namespace

// Each test starts with a fresh 700 by 500 shown window as the dialogs' parent, made in init and
// removed in cleanup.
class FilePickersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;

private slots:
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // Dropping the window and then delivering deferred deletes removes dialogs queued for
        // deletion, so visible() in the next test cannot find a leftover.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void questionsForTheCore()
    {
        const PageContext context = dialogContext(window.get());
        // One round per button: OK must resolve the future to true, Cancel to false.
        for (const auto &[button, yes] : {std::pair{QStringLiteral("OK"), true}, {QStringLiteral("Cancel"), false}}) {
            QFuture<bool> answer = context.confirm("Lag mappe", "Skal vi lage den?");
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = visible<QDialog>("popUpConfirm")) != nullptr);
            QVERIFY(press(dialog, button));
            QTRY_VERIFY(answer.isFinished());
            QCOMPARE(answer.result(), yes);
        }
        // A page that goes while its question is open: the answer is no, and nothing breaks.
        auto page = std::make_unique<QWidget>();
        page->show();
        const PageContext gone = dialogContext(page.get());
        QFuture<bool> answer = gone.confirm("Lag mappe", "Skal vi lage den?");
        // Made on the same context, so closing the page must also settle this folder question with
        // false rather than leave it waiting.
        QFuture<bool> made = createIfMissingDirectory(gone, "/nonexistent-test-folder/x");
        QTRY_VERIFY(visible<QDialog>("popUpConfirm"));
        page.reset();
        QTRY_VERIFY(answer.isFinished());
        QCOMPARE(answer.result(), false);
        QVERIFY(waitOnEventLoop(made, 5000));
        QCOMPARE(made.result(), false);
        // Once gone, nobody is asked.
        QFuture<bool> later = gone.confirm("Lag mappe", "?");
        QVERIFY(later.isFinished());
        QCOMPARE(later.result(), false);
    }

    void theOpenFileDialog()
    {
        QFuture<QString> chosen = fetchFilenameFromFilePicker(window.get());
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visible<QFileDialog>("fetchFilenameFromFilePicker")) != nullptr);
        dialog->selectFile(dataPath("files/ave.xml"));
        static_cast<QDialog *>(dialog)->accept();
        QTRY_VERIFY(chosen.isFinished());
        // Canonical paths are compared because the dialog may hand back the file in another form
        // than dataPath gives.
        QCOMPARE(QFileInfo(chosen.result()).canonicalFilePath(), QFileInfo(dataPath("files/ave.xml")).canonicalFilePath());

        QFuture<QString> cancelled = fetchFilenameFromFilePicker(window.get());
        QTRY_VERIFY((dialog = visible<QFileDialog>("fetchFilenameFromFilePicker")) != nullptr);
        dialog->reject();
        QTRY_VERIFY(cancelled.isFinished());
        // A cancelled pick is reported as an exception from result(), carrying the text meant for
        // the user.
        try {
            cancelled.result();
            QFAIL("a cancelled dialog must fail");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No MusicXML file was chosen."));
        }
    }

    void aPickedScoreIsLoadedPrettyPrinted()
    {
        InputField field("XML", "unchanged");
        // One row per pick. Rows with a message expect the field left untouched, and the message
        // is compared by its prefix.
        const struct {
            QString file;    // "" cancels
            QString message; // the brief message, "" for none
        } cases[] = {
            {dataPath("files/ave.mxl"), ""},
            {dataPath("files/truncated.mxl"), "Error: The file could not be read: it is not a usable compressed MusicXML"},
            {dataPath("notesheet/not_well_formed.musicxml"), "Error: The file could not be read: it is not a MusicXML score."},
            {"", ""},
        };
        for (const auto &c : cases) {
            // The field is reset each round so a failed load can be told from a successful one by
            // the text left in it.
            field.setText("unchanged");
            QFuture<void> done = pickAndLoadFile(window.get(), field);
            QFileDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = visible<QFileDialog>("pickAndLoadFile")) != nullptr);
            QVERIFY(dialog->nameFilters().join(" ").contains("*.mxl"));
            if (c.file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(c.file);
                static_cast<QDialog *>(dialog)->accept();
            }
            QTRY_VERIFY(done.isFinished());
            if (c.message.isEmpty()) {
                QCOMPARE(briefMessage(window.get()), QString());
            } else {
                QVERIFY2(briefMessage(window.get()).startsWith(c.message), qPrintable(briefMessage(window.get())));
                QCOMPARE(field.text(), QStringLiteral("unchanged"));
            }
            // Only the good compressed score fills the field. Its text must equal the
            // pretty-printed content fetched separately, indented by two spaces.
            if (c.file == dataPath("files/ave.mxl")) {
                QCOMPARE(field.text(), prettyPrintedXml(contentOf(c.file)));
                QVERIFY(field.text().contains("\n  <part-list>\n    <score-part id=\"P1\">"));
            }
            // This round's brief message labels are removed so the next round's check sees only
            // its own message.
            for (QLabel *old : window->findChildren<QLabel *>("briefMessage")) {
                delete old;
            }
        }
        // A dialog left unanswered is closed and the user is told.
        QFuture<void> waited = pickAndLoadFile(window.get(), field, 200);
        QTRY_VERIFY(visible<QFileDialog>("pickAndLoadFile"));
        QTRY_VERIFY(waited.isFinished());
        QVERIFY(!visible<QFileDialog>("pickAndLoadFile"));
        QCOMPARE(briefMessage(window.get()), "Error: File picking has timed out, please try again!");
    }

    void theSaveDialogGivesACheckedTarget()
    {
        IsolatedHome home;
        // A folder named konsert is made beforehand, and the test expects the dialog's folder list
        // to preselect it.
        QDir().mkpath(systemInfo().tarvelfolderPath + "konsert");
        QFuture<std::optional<SaveTarget>> asked = askSaveTarget(window.get(), "Lagring av fil", "Lagre", "Ave.xml");
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visible<QDialog>("popUpDialog")) != nullptr);
        QCOMPARE(dialog->findChild<QComboBox *>()->currentText(), QStringLiteral("konsert"));
        auto *edit = dialog->findChild<QLineEdit *>();
        QCOMPARE(edit->text(), QStringLiteral("Ave.xml"));
        edit->selectAll();
        // Typed with spaces around it and an upper-case extension. The expected answer is AVE.mxl,
        // so the name is trimmed and only the extension is lowered.
        QTest::keyClicks(edit, " AVE.MXL ");
        QVERIFY(press(dialog, "Lagre"));
        QTRY_VERIFY(asked.isFinished());
        QVERIFY(asked.result().has_value());
        QCOMPARE(asked.result()->folder, QStringLiteral("konsert"));
        QCOMPARE(asked.result()->fileName, QStringLiteral("AVE.mxl"));
        QCOMPARE(asked.result()->existing, ExistingFile::keep);

        QFuture<std::optional<SaveTarget>> cancelled = askSaveTarget(window.get(), "Lagring av fil", "Lagre", "x.xml");
        QTRY_VERIFY((dialog = visible<QDialog>("popUpDialog")) != nullptr);
        // Cancel resolves the future with an empty optional rather than failing it.
        QVERIFY(press(dialog, "Cancel"));
        QTRY_VERIFY(cancelled.isFinished());
        QVERIFY(!cancelled.result().has_value());
    }
};

UI_TEST_MAIN(FilePickersTest, "file_pickers_test")
#include "file_pickers_test.moc"
