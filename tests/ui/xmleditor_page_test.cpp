// The MusicXML text page, offscreen, in a temporary home: the pretty-printed
// text of the last score, the side panel (parts, measures, credits, part
// names), choosing a part and a measure bringing its start tag to the fourth
// visible line at any font size, picking another file, and saving (the name
// checked, the real result told, nothing written when cancelled). Edits not
// saved come back when the page is left and shown again, and whatever else would
// throw them away (another file, a drop, a score opened elsewhere, closing the
// window) asks first. Every step clicks or types into the real widgets.
#include "dialog_helpers.h"
#include "home_helpers.h"
#include "app/my_home_page.h"
#include "core/files/file_handling.h"
#include "core/files/file_saving.h"
#include "core/files/future_wait.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/pages/xmleditor_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using testsupport::dataPath;
using testsupport::IsolatedHome;

using dialogs::visibleDialog;
using dialogs::textOf;
using dialogs::press;

namespace {

// Drives the MusicXML text page and the home window offscreen with QtTest, each test inside an
// IsolatedHome so settings and saved files land in a temporary home. The helpers build settings
// whose last score is a given path, show a page and wait on its loaded() future, and then act as a
// user does: arrow keys on closed combo boxes, typing in the editor, clicks on menu icons, files
// chosen in dialogs, and drag-and-drop events sent to the window. The tests compare the editor
// text, the side panel labels and the lineNumbers map with what measureLine finds in the text
// itself. Dialogs open from the event loop, so each is looked up by name with visibleDialog only
// after QTRY_VERIFY or qWaitFor has waited for it.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Settings whose last score is location.
std::unique_ptr<UserSettings> settingsWithLast(const QString &location)
{
    // The last location is set only after the load has been waited on, so the test's value is the
    // one the page reads.
    auto settings = std::make_unique<UserSettings>();
    waitOnEventLoop(settings->loadUserSettings());
    settings->musicStoreSettings->lastFileLocation = location;
    return settings;
}

// Failures here only warn and the page is still returned, so the test's own checks report what
// went wrong. Each call waits up to 10 s for the document.
std::unique_ptr<XmlEditorPage> shownPage(UserSettings &settings, QSize size = {900, 420})
{
    auto page = std::make_unique<XmlEditorPage>(size.width(), size.height(), settings);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get())) {
        qWarning("the page was not shown");
    }
    if (!waitOnEventLoop(page->loaded(), 10000)) {
        qWarning("the document never came");
    }
    return page;
}

// Gives the entries in their order, so a whole list can be compared at once.
QStringList itemTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// Chooses the entry of that text with the keyboard, as a user does on a closed drop-down.
bool chooseByKeys(QComboBox *combo, const QString &text)
{
    // findText gives -1 when no entry has the text; returning false then makes the caller's
    // QVERIFY fail instead of the loop below running forever.
    const int target = combo->findText(text);
    if (target < 0) {
        return false;
    }
    combo->setFocus();
    // Each key press moves one entry, so the choice changes step by step and sends the combo's
    // signals as a user's choice does; going from index 0 to 2 takes two Down presses.
    while (combo->currentIndex() != target) {
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    return true;
}

// The line of the text (from 1) shown on the visible row (from 1) of the editor.
int lineOnRow(QPlainTextEdit *editor, int row)
{
    // For a QPlainTextEdit the vertical scroll bar counts lines, so its value is the number (from
    // 0) of the block at the top of the view.
    const QTextBlock first = editor->document()->findBlockByNumber(editor->verticalScrollBar()->value());
    QTextCursor cursor(first);
    // The top and height of the first visible row come from the cursor at the start of that block.
    // The probe lands in the middle of the asked row: with a top of 2 and rows 16 px high, row 4
    // is probed at y = 2 + 3·16 + 8 = 58. The block number counts from 0, hence the added 1.
    const QRect top = editor->cursorRect(cursor);
    return editor->cursorForPosition(QPoint(4, top.top() + (row - 1) * top.height() + top.height() / 2)).blockNumber()
           + 1;
}

// The line of the start tag of a part's measure, found in the text itself.
int measureLine(const QString &text, const QString &part, const QString &measure)
{
    // A part's range starts at its "<part " start tag and lasts until the next one. "<part-list>"
    // does not match because it has no space after "part". Quoting the number keeps measure "1"
    // from matching number="10".
    const QStringList lines = text.split('\n');
    bool inPart = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith("<part ")) {
            inPart = line.contains("id=\"" + part + "\"");
        }
        if (inPart && line.startsWith("<measure ") && line.contains("number=\"" + measure + "\"")) {
            return i + 1;
        }
    }
    // 0 means the measure was not found in that part.
    return 0;
}

// Types a comment under the first line of the text, as a user does; gives the text then shown.
QString typeAnEdit(XmlEditorPage &page)
{
    // The click gives the editor focus; Ctrl+Home goes to the start of the text and End to the end
    // of its first line, so Return opens a new second line and every later line moves down by one.
    QPlainTextEdit *editor = page.editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "<!-- rettet -->");
    return editor->toPlainText();
}

// Clicks the menu icon of the page key (the page shown too) and waits for the page made anew, a
// text page until its text has been read; nullptr when none came.
QWidget *showAnew(MyHomePage &window, const QString &key)
{
    // The page shown before is remembered so that the wait ends only when a different page has
    // been made.
    QWidget *before = window.contentPage();
    QTest::mouseClick(window.findChild<QToolButton *>("menu:" + key), Qt::LeftButton);
    // A page that came but whose key has a different title counts as a failure, like a timeout.
    if (!QTest::qWaitFor([&] { return window.contentPage() && window.contentPage() != before; }, 10000)
        || pageTitle(window.contentPageKey) != key) {
        return nullptr;
    }
    // Only a text page is waited on, since only it has a loaded() future; any other page is
    // returned at once.
    if (auto *text = qobject_cast<XmlEditorPage *>(window.contentPage());
        text && !waitOnEventLoop(text->loaded(), 10000)) {
        return nullptr;
    }
    return window.contentPage();
}

// Chooses the file in the dialog of the text page's folder icon; false when no dialog came.
bool pickThroughTheFolderIcon(XmlEditorPage &page, const QString &path)
{
    // The dialog is found by the name "fetchFilenameFromFilePicker"; qWaitFor polls with its
    // default timeout and the lambda keeps the dialog it found.
    QTest::mouseClick(page.openButton(), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] {
            return (dialog = qobject_cast<QFileDialog *>(visibleDialog("fetchFilenameFromFilePicker"))) != nullptr;
        })) {
        return false;
    }
    dialog->selectFile(path);
    // accept is called through QDialog, where it is public; together with selectFile it stands for
    // choosing the file and confirming.
    static_cast<QDialog *>(dialog)->accept();
    return true;
}

// Drags the file over the window and drops it there, as a file manager does; false when the window
// would not take it.
bool dropOn(QWidget *window, const QString &path)
{
    // The mime data lives on the stack until both events have been sent. Qt's drag protocol sends
    // the drop only after the enter event has been accepted, so a refused enter ends the drag
    // here.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// Lists every file under root, hidden ones included, so a file written anywhere in the temporary
// home shows up.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    // Sorted so that two listings compare equal whatever order the iterator walked in.
    files.sort();
    return files;
}

} // namespace

// Each private slot is one test case run by QtTest; every case that shows a page or window builds
// its own IsolatedHome first, so no case sees another's files or settings.
class XmlEditorPageTest : public QObject {
    Q_OBJECT

private slots:
    void theTextAndTheSidePanel()
    {
        IsolatedHome home;
        const QString fixture = dataPath("xmleditor/two_parts.xml");
        auto settings = settingsWithLast(fixture);
        auto page = shownPage(*settings);
        // After loaded() the page must no longer report that it is loading.
        QVERIFY(!page->isLoading);
        // The field holds the pretty-printed file, not the raw one, and the editor shows exactly
        // the field's text.
        QCOMPARE(page->xmlField.text(), prettyPrintedXml(readAll(fixture)));
        QCOMPARE(page->editor()->toPlainText(), page->xmlField.text());

        // The side panel starts on the first part and its first measure.
        QCOMPARE(itemTexts(page->partChooser()), QStringList({"Part P1", "Part P2"}));
        QCOMPARE(itemTexts(page->measureChooser()), QStringList({"Meas. 1", "Meas. 2", "Meas. 3"}));
        QCOMPARE(page->partChooser()->currentText(), QStringLiteral("Part P1"));
        QCOMPARE(page->measureChooser()->currentText(), QStringLiteral("Meas. 1"));
        // The words of the title page, one a line; an empty one leaves no line.
        QCOMPARE(page->infoLine("credits")->text(),
                 QStringLiteral("Credits: To stemmer\nNorsk folketone\nsats: Kari Nordmann"));
        // The part list label is its heading and a newline, then one part name per line.
        QCOMPARE(page->infoLine("partListInfo")->text(), QStringLiteral("Part List: \nSoprano\nAlto"));
        QCOMPARE(page->infoLine("partInfo")->text(), QStringLiteral("Part P1"));
        QCOMPARE(page->infoLine("measureInfo")->text(), QStringLiteral("Measure: 1"));

        // Every part and measure has the line of its start tag, the number where it stands in the tag.
        const QString text = page->xmlField.text();
        // lineNumbers keys join a part id and a measure number with a dash, for example "P2-3";
        // each must equal the line measureLine finds by scanning the text.
        for (const QString part : {"P1", "P2"}) {
            for (const QString measure : {"1", "2", "3"}) {
                QCOMPARE(page->lineNumbers.value(part + "-" + measure), measureLine(text, part, measure));
                QVERIFY(page->lineNumbers.value(part + "-" + measure) > 0);
            }
        }
        // A key holding only the part id gives the line just before that part's first measure tag.
        QCOMPARE(page->lineNumbers.value("P2"), measureLine(text, "P2", "1") - 1);
    }

    void aChosenMeasureComesToTheFourthLineAtAnyFontSize()
    {
        // Each case sets an editor font size in pixels and chooses a part and a measure.
        struct Case {
            int pixelSize;
            QString part;
            QString measure;
        };
        // Sizes from 9 to 31 px, with measures in both parts, show that the scroll position
        // follows the font rather than a fixed line height.
        const Case cases[] = {
            {9, "P2", "3"}, {13, "P2", "3"}, {24, "P2", "3"}, {13, "P1", "2"}, {31, "P1", "3"},
        };
        IsolatedHome home;
        auto settings = settingsWithLast(dataPath("xmleditor/two_parts.xml"));
        for (const Case &c : cases) {
            qInfo("%d px, part %s, measure %s", c.pixelSize, qPrintable(c.part), qPrintable(c.measure));
            // A new page for each case, on the same settings, so every case starts from the first
            // part and measure.
            auto page = shownPage(*settings);
            QFont font = page->editor()->font();
            font.setPixelSize(c.pixelSize);
            page->editor()->setFont(font);
            // The field's line height must follow the new font to within 1 px, since the page
            // scrolls by lines of that height.
            QVERIFY(std::abs(page->xmlField.lineHeight() - QFontMetricsF(font).lineSpacing()) < 1.0);

            // The spy is made before the choices, so a scrolled signal sent during them is not
            // missed.
            QSignalSpy arrived(&page->xmlField, &ScrollableInputField::scrolled);
            QVERIFY(chooseByKeys(page->partChooser(), "Part " + c.part));
            QVERIFY(chooseByKeys(page->measureChooser(), "Meas. " + c.measure));
            QCOMPARE(page->infoLine("partInfo")->text(), "Part " + c.part);
            QCOMPARE(page->infoLine("measureInfo")->text(), "Measure: " + c.measure);
            QTRY_VERIFY(!arrived.isEmpty());
            QTRY_COMPARE(page->editor()->verticalScrollBar()->value(),
                         page->lineNumbers.value(c.part + "-" + c.measure) - 4);

            const int line = measureLine(page->xmlField.text(), c.part, c.measure);
            QCOMPARE(lineOnRow(page->editor(), 4), line);
            // The first visible line counts from 1, three lines above the measure tag on row 4.
            QCOMPARE(page->firstVisibleLine(), line - 3);
            // findBlockByNumber counts from 0, so line - 1 is the block of that line.
            QVERIFY(page->editor()->document()->findBlockByNumber(line - 1).text().trimmed().startsWith("<measure "));
        }
    }

    void aMeasureWithoutALineGoesToTheTop()
    {
        IsolatedHome home;
        auto settings = settingsWithLast(dataPath("xmleditor/two_parts.xml"));
        auto page = shownPage(*settings);
        QVERIFY(chooseByKeys(page->partChooser(), "Part P2"));
        // Choosing the second part scrolls down, so a later value of 0 can only come from a new
        // scroll.
        QTRY_VERIFY(page->editor()->verticalScrollBar()->value() > 0);
        // The key of the first measure of P2 is removed, so the page finds no line for it.
        page->lineNumbers.remove("P2-1");
        // Measure 2 is chosen first because the combo sends a change only when its entry changes;
        // going back to measure 1 then makes the page look up the missing key and scroll to the
        // top.
        QVERIFY(chooseByKeys(page->measureChooser(), "Meas. 2"));
        QVERIFY(chooseByKeys(page->measureChooser(), "Meas. 1"));
        QTRY_COMPARE(page->editor()->verticalScrollBar()->value(), 0);
    }

    void withoutAScoreTheFieldSaysSo()
    {
        struct Case {
            QString location;
            QString error;
        };
        // No location at all, a file that is not well-formed, and a path with no file; the last
        // two name the path in the error.
        const Case cases[] = {
            {"", "Credits: Error parsing XML: no score has been shown yet"},
            {dataPath("notesheet/not_well_formed.musicxml"),
             "Credits: Error parsing XML: the file could not be read or parsed: "
                 + dataPath("notesheet/not_well_formed.musicxml")},
            {dataPath("no_such_file.xml"),
             "Credits: Error parsing XML: the file could not be read or parsed: " + dataPath("no_such_file.xml")},
        };
        IsolatedHome home;
        for (const Case &c : cases) {
            qInfo("%s", qPrintable(c.location));
            auto settings = settingsWithLast(c.location);
            auto page = shownPage(*settings);
            // In every case the field shows its placeholder instead of score text.
            QCOMPARE(page->xmlField.text(), QStringLiteral("No XML-file"));
            QCOMPARE(page->infoLine("credits")->text(), c.error);
            // Both choosers are empty and show only their placeholder texts.
            QCOMPARE(page->partChooser()->count(), 0);
            QCOMPARE(page->partChooser()->currentText(), QString());
            QCOMPARE(page->partChooser()->placeholderText(), QStringLiteral("Choose a part"));
            QCOMPARE(page->measureChooser()->placeholderText(), QStringLiteral("Choose a measure"));
        }
    }

    void pickingAFileReplacesTheTextOnly()
    {
        IsolatedHome home;
        auto settings = settingsWithLast(dataPath("xmleditor/two_parts.xml"));
        auto page = shownPage(*settings);
        // A copy of the line map made before the new file, to prove it stays unchanged.
        const auto lines = page->lineNumbers;
        QTest::mouseClick(page->openButton(), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        // On a page shown alone, the folder icon opens a dialog named "pickAndLoadFile".
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(visibleDialog("pickAndLoadFile"))) != nullptr);
        dialog->selectFile(dataPath("files/ave.xml"));
        static_cast<QDialog *>(dialog)->accept();
        // The expected text is pretty-printed, just like the text read when the page opened.
        const QString ave = prettyPrintedXml(readAll(dataPath("files/ave.xml")));
        QTRY_COMPARE(page->editor()->toPlainText(), ave);
        QCOMPARE(page->xmlField.text(), ave);
        // The side panel still tells of the document read when the page opened.
        QCOMPARE(itemTexts(page->partChooser()), QStringList({"Part P1", "Part P2"}));
        QCOMPARE(page->infoLine("partListInfo")->text(), QStringLiteral("Part List: \nSoprano\nAlto"));
        QCOMPARE(page->lineNumbers, lines);
    }

    void cancellingTheSaveWritesNothing()
    {
        IsolatedHome home;
        // The folder is made so that the save dialog has a folder to propose, shown in its combo
        // box.
        QVERIFY(QDir().mkpath(home.documents() + "/tarvel/konsert"));
        auto settings = settingsWithLast(dataPath("xmleditor/two_parts.xml"));
        auto page = shownPage(*settings);
        // Snapshot of every file in the home, compared after the dialog is cancelled.
        const QStringList before = filesUnder(home.home());
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleDialog("popUpDialog")) != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save file"));
        // The proposed name is the file name of the last score, in the folder just made.
        QCOMPARE(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("two_parts.xml"));
        QCOMPARE(dialog->findChild<QComboBox *>()->currentText(), QStringLiteral("konsert"));
        QVERIFY(press(dialog, "Cancel"));
        QTRY_VERIFY(!visibleDialog("popUpDialog"));
        QTest::qWait(100); // a write or an alert, were one on its way, would come now
        QVERIFY(!visibleDialog("popUpAlert"));
        QCOMPARE(filesUnder(home.home()), before);
    }

    void savingWritesTheTextAndTellsTheRealResult()
    {
        // Each case is a file name typed into the save dialog, the expected start of the alert,
        // and whether the file then exists.
        struct Case {
            QString typed;
            QString alert;  // what the alert says, <target> standing for the file's path
            bool written;
        };
        // Refused first: the edits stay unsaved until one is written.
        const Case cases[] = {
            {"../Endret.xml", "Save file | The file name \"../Endret.xml\" cannot be used", false},
            {"Endret.txt", "Save file | The file is not MusicXML - <target>", false},
            {"Endret.xml", "Save file | The file \"<target>\" was saved", true},
            {"Endret.MXL", "Save file | The file \"<target>\" was saved", true},
        };
        IsolatedHome home;
        QVERIFY(QDir().mkpath(home.documents() + "/tarvel/konsert"));
        auto settings = settingsWithLast(dataPath("xmleditor/two_parts.xml"));
        auto page = shownPage(*settings);
        // An edit of the text is what gets saved.
        const QString edited = typeAnEdit(*page);
        QVERIFY(edited.contains("<!-- rettet -->"));
        QVERIFY(page->hasUnsavedEdits());
        QCOMPARE(page->xmlField.text(), edited);

        bool savedOnce = false;
        for (const Case &c : cases) {
            qInfo("%s", qPrintable(c.typed));
            // The target follows from scoreFileName of the typed name, so the .MXL case is looked
            // for under the name the program gives it.
            const QString target = home.documents() + "/tarvel/konsert/" + scoreFileName(c.typed);
            // Removed first so that a file from an earlier case cannot make this case pass.
            QFile::remove(target);
            QTest::mouseClick(page->saveButton(), Qt::LeftButton);
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = visibleDialog("popUpDialog")) != nullptr);
            QLineEdit *name = dialog->findChild<QLineEdit *>();
            // Selecting the proposed name makes the typed keys replace it.
            name->selectAll();
            QTest::keyClicks(name, c.typed);
            QVERIFY(press(dialog, "Save"));
            QDialog *alert = nullptr;
            QTRY_VERIFY((alert = visibleDialog("popUpAlert")) != nullptr);
            const QString expected = QString(c.alert).replace("<target>", target);
            // Only the start is compared, so the alert may say more after it; its whole text is
            // printed when the check fails.
            QVERIFY2(textOf(alert).startsWith(expected), qPrintable(textOf(alert)));
            QVERIFY(press(alert, "OK"));
            QTRY_VERIFY(!visibleDialog("popUpAlert"));
            QCOMPARE(QFileInfo::exists(target), c.written);
            // Once in a file, the edits are no longer unsaved; a refused save leaves them so.
            QCOMPARE(page->hasUnsavedEdits(), !c.written && !savedOnce);
            // Worked through the cases: the two refused ones leave the edits unsaved (true, true);
            // after the .xml save they are saved, and the .MXL save keeps them so (false, false).
            savedOnce = savedOnce || c.written;
            if (c.written) {
                // Read back through the loader: the .mxl is unpacked, the .xml read as it is.
                auto back = fetchXml(target);
                QVERIFY(waitOnEventLoop(back, 5000));
                // The loader must give a result for both the plain and the packed file.
                QVERIFY(back.result());
            }
        }
        // The .xml holds exactly the edited text, and the name with ".." wrote nothing in the
        // parent folder.
        QCOMPARE(readAll(home.documents() + "/tarvel/konsert/Endret.xml"), edited);
        QVERIFY(!QFileInfo::exists(home.documents() + "/tarvel/Endret.xml"));
    }

    void thePlaceholderIsNeverSavedAsAScore()
    {
        // A score shown once, then renamed on disk: the page opens on its name with nothing to show.
        IsolatedHome home;
        const QString konsert = home.documents() + "/tarvel/konsert";
        QVERIFY(QDir().mkpath(konsert));
        QVERIFY(QFile::copy(dataPath("xmleditor/two_parts.xml"), konsert + "/two_parts.xml"));
        // The file's bytes are kept before the rename, to prove later that Save left them
        // untouched.
        const QByteArray good = readAll(konsert + "/two_parts.xml").toUtf8();
        QVERIFY(QFile::rename(konsert + "/two_parts.xml", konsert + "/elsewhere.xml"));
        // The last location names a file that no longer exists, so the page opens with nothing to
        // show.
        auto settings = settingsWithLast(konsert + "/two_parts.xml");
        auto page = shownPage(*settings);
        QCOMPARE(page->xmlField.text(), QStringLiteral("No XML-file"));
        QVERIFY(!page->holdsScoreText());
        // The file comes back under its name; Save must not write the placeholder over it.
        QVERIFY(QFile::rename(konsert + "/elsewhere.xml", konsert + "/two_parts.xml"));
        // The snapshot is taken after the file is back, so only a write by Save could change it.
        const QStringList before = filesUnder(home.home());
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QDialog *alert = nullptr;
        QTRY_VERIFY((alert = visibleDialog("popUpAlert")) != nullptr);
        // Save gives this alert and never opens the name dialog while the field holds no score
        // text.
        QCOMPARE(textOf(alert), QStringLiteral("Save file | There is no score text to save. Open a score first (the "
                                               "folder button at the top)."));
        QVERIFY(!visibleDialog("popUpDialog"));
        QVERIFY(press(alert, "OK"));
        QTRY_VERIFY(!visibleDialog("popUpAlert"));
        // A short wait, so a save dialog that came late would still be caught.
        QTest::qWait(100);
        QVERIFY(!visibleDialog("popUpDialog"));
        QCOMPARE(filesUnder(home.home()), before);
        QCOMPARE(readAll(konsert + "/two_parts.xml").toUtf8(), good);
    }

    void aTextThatIsNotXmlIsWrittenOnlyWhenTheSingerSaysSo()
    {
        // Each case adds a piece after the score's last line, and the answer given to the question
        // decides whether a file is written.
        struct Case {
            const char *what;
            QString typed;    // put after the score's last line
            QString problem;  // the start of the question, "" when none is asked
            QString answer;   // the button pressed, "Return" for the key
            bool written;
        };
        const Case cases[] = {
            {"an element opened and never closed, cancelled", "\n<oops>",
             "An end tag does not match the open element (or an element is never closed) on line ", "Cancel", false},
            {"a second element, saved anyway with Return", "\n<oops/>",
             "There is an element or text outside the document's element on line ", "Return", true},
            {"a comment after it: well-formed, nothing asked", "\n<!-- fine -->", "", "", true},
        };
        IsolatedHome home;
        const QString konsert = home.documents() + "/tarvel/konsert";
        QVERIFY(QDir().mkpath(konsert));
        auto settings = settingsWithLast(dataPath("xmleditor/two_parts.xml"));
        auto page = shownPage(*settings);
        // Every case starts from the unedited text, so the pieces never pile up.
        const QString original = page->xmlField.text();
        for (const Case &c : cases) {
            qInfo("%s", c.what);
            const QString target = konsert + "/two_parts.xml";
            QFile::remove(target);
            // The text is set on the field directly rather than typed into the editor.
            page->xmlField.setText(original + c.typed);
            // A text with n newlines has n + 1 lines; the problem is expected on the last line,
            // where the added piece sits.
            const int lines = int(page->xmlField.text().count('\n')) + 1;
            QTest::mouseClick(page->saveButton(), Qt::LeftButton);
            if (!c.problem.isEmpty()) {
                QDialog *question = nullptr;
                // Only a text that is not well-formed brings the question, and it comes before any
                // file name is asked.
                QTRY_VERIFY((question = visibleDialog("popUpConfirm")) != nullptr);
                QCOMPARE(question->windowTitle(), QStringLiteral("The text is not well-formed XML"));
                // Nothing is asked for a file name, let alone written, before the answer.
                QVERIFY(!visibleDialog("popUpDialog"));
                QVERIFY2(textOf(question).contains(c.problem + QString::number(lines) + ", column "),
                         qPrintable(textOf(question)));
                QVERIFY(textOf(question).endsWith("Save it anyway?"));
                // Return picks the dialog's default answer; in this case the file is then written,
                // as with Save.
                if (c.answer == "Return") {
                    QTest::keyClick(question, Qt::Key_Return);
                } else {
                    QVERIFY(press(question, c.answer));
                }
                QTRY_VERIFY(!visibleDialog("popUpConfirm"));
            }
            // A cancelled question must leave no save dialog and no file.
            if (!c.written) {
                QTest::qWait(100);
                QVERIFY(!visibleDialog("popUpDialog"));
                QVERIFY(!QFileInfo::exists(target));
                continue;
            }
            // The save dialog confirms with Return from its name field, as a click on Save does.
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = visibleDialog("popUpDialog")) != nullptr);
            QLineEdit *name = dialog->findChild<QLineEdit *>();
            // The name field gets focus so that Return reaches it, keeping the proposed name.
            name->setFocus();
            QTest::keyClick(name, Qt::Key_Return);
            QDialog *alert = nullptr;
            QTRY_VERIFY((alert = visibleDialog("popUpAlert")) != nullptr);
            QVERIFY2(textOf(alert).startsWith("Save file | The file \"" + target + "\" was saved"),
                     qPrintable(textOf(alert)));
            QTest::keyClick(alert, Qt::Key_Return);
            QTRY_VERIFY(!visibleDialog("popUpAlert"));
            // Exactly the text with the added piece is written, whether or not it is well-formed.
            QCOMPARE(readAll(target), original + c.typed);
        }
    }

    void theSidePanelSpeaksTheLanguageShown()
    {
        // Each case pairs a dictionary language with a location and the expected end of the
        // credits line.
        struct Case {
            const char *language;
            QString location;
            QString credits;
        };
        const QString missing = dataPath("no_such_file.xml");
        const QString noParts = dataPath("xmleditor/no_parts.xml");
        const Case cases[] = {
            {"Svensk", "", QString::fromUtf8("Fel vid läsning av XML: inga noter har visats än")},
            {"Svensk", missing, QString::fromUtf8("Fel vid läsning av XML: filen kunde inte läsas eller tolkas: ") + missing},
            {"Svensk", noParts, QString::fromUtf8("Fel vid läsning av XML: dokumentet har inget part-element")},
            {"Deutsch", "", QString::fromUtf8("Fehler beim Lesen des XML: es wurde noch keine Partitur angezeigt")},
            {"Deutsch", noParts, QString::fromUtf8("Fehler beim Lesen des XML: das Dokument hat kein part-Element")},
            {"English", noParts, "Error parsing XML: the document has no part element"},
        };
        IsolatedHome home;
        for (const Case &c : cases) {
            qInfo("%s %s", c.language, qPrintable(c.location));
            auto settings = settingsWithLast(c.location);
            // The dictionary is set in the settings before the page is made, so the page opens in
            // that language.
            settings->settings->dictionary.setDictionary(QString::fromUtf8(c.language));
            auto page = shownPage(*settings);
            const QString line = page->infoLine("credits")->text();
            QVERIFY2(line.endsWith(c.credits), qPrintable(line));
            // The line is also checked against the dictionary shown, with the score's location let
            // through by the test given.
            QVERIFY2(shownDictionary().holds(line, [&](const QString &piece) { return piece == c.location; }),
                     qPrintable(line));
        }
        // The dictionary is set back so that the tests after this one read English texts.
        shownDictionary().setDictionary("English");
    }

    void editsNotSavedComeBackWithThePage()
    {
        // The page left for; "MusicXML" is the text page's own icon, which makes it anew.
        const QString cases[] = {"NoteArk", "Oppsett", "Piano", "MusicXML"};
        for (const QString &away : cases) {
            qInfo("%s", qPrintable(away));
            // A fresh home and window for each case, so no edits carry over from the case before.
            IsolatedHome home;
            auto window = homes::shownHome();
            auto *page = qobject_cast<XmlEditorPage *>(showAnew(*window, "MusicXML"));
            QVERIFY(page);
            const QString edited = typeAnEdit(*page);
            // The window sees the page's unsaved edits.
            QVERIFY(window->hasUnsavedTextEdits());

            QWidget *shown = showAnew(*window, away);
            QVERIFY(shown);
            // Leaving the text page keeps the unsaved edits known to the window.
            QVERIFY(window->hasUnsavedTextEdits());
            // When the page left for is the text page itself, the page just shown is already the
            // new text page.
            page = qobject_cast<XmlEditorPage *>(away == "MusicXML" ? shown : showAnew(*window, "MusicXML"));
            QVERIFY(page);
            // Leaving the page and coming back asks nothing.
            QVERIFY(!visibleDialog("popUpConfirm"));
            QCOMPARE(page->editor()->toPlainText(), edited);
            QVERIFY(page->hasUnsavedEdits());
            // The measures are found in the text as it was edited.
            const int line = measureLine(edited, "P1", "1");
            QVERIFY(line > 0);
            // The typed line moves every measure tag down by one, and the map follows the edited
            // text, not the file.
            QCOMPARE(page->lineNumbers.value("P1-1"), line);
        }
    }

    void editsNotSavedGoOnlyWhenTheUserSaysSo()
    {
        // The four ways another score could replace or drop the edited text.
        enum class Way { folderIcon, drop, fromTheNoteSheet, closing };
        struct Case {
            const char *name;
            Way way;
            bool discard; // the answer: "Discard", else "Cancel"
        };
        const Case cases[] = {
            {"another file through the folder icon, kept", Way::folderIcon, false},
            {"another file through the folder icon, discarded", Way::folderIcon, true},
            {"a file dropped on the window, kept", Way::drop, false},
            {"a file dropped on the window, discarded", Way::drop, true},
            {"a score opened while the note sheet shows, kept", Way::fromTheNoteSheet, false},
            {"a score opened while the note sheet shows, discarded", Way::fromTheNoteSheet, true},
            {"closing the window, kept", Way::closing, false},
            {"closing the window, discarded", Way::closing, true},
        };
        // An absolute path, since the window's scoreLocation is compared with it.
        const QString ave = QFileInfo(dataPath("files/ave.xml")).absoluteFilePath();
        const QString aveText = prettyPrintedXml(readAll(ave));
        for (const Case &c : cases) {
            qInfo("%s", c.name);
            IsolatedHome home;
            auto window = homes::shownHome();
            auto *page = qobject_cast<XmlEditorPage *>(showAnew(*window, "MusicXML"));
            QVERIFY(page);
            const QString edited = typeAnEdit(*page);
            switch (c.way) {
            case Way::folderIcon:
                QVERIFY(pickThroughTheFolderIcon(*page, ave));
                break;
            case Way::drop:
                QVERIFY(dropOn(window.get(), ave));
                break;
            case Way::fromTheNoteSheet:
                // The note sheet is shown first, so the score is opened from another page than the
                // text page.
                QVERIFY(showAnew(*window, "NoteArk"));
                window->openScore(ave);
                break;
            case Way::closing:
                window->close();
                break;
            }
            QDialog *question = nullptr;
            QTRY_VERIFY((question = visibleDialog("popUpConfirm")) != nullptr);
            QCOMPARE(textOf(question), "Unsaved changes | The MusicXML text has changes that are not saved. "
                                       "Do you want to discard them?");
            // While the question is open, the window stays visible even in the closing cases.
            QVERIFY(window->isVisible());
            QVERIFY(press(question, c.discard ? "Discard" : "Cancel"));
            QTRY_VERIFY(!visibleDialog("popUpConfirm"));
            if (c.way == Way::closing) {
                // A kept close leaves the window open; a discarded close hides it and ends the
                // case.
                QCOMPARE(window->isVisible(), !c.discard);
                if (c.discard) {
                    continue;
                }
            } else if (c.discard) {
                // Only a discarded edit lets the new file become the window's score.
                QTRY_COMPARE(window->scoreLocation, ave);
            } else {
                QVERIFY(window->scoreLocation != ave);
            }
            // The text page (come back to when another page shows) has the new file's text, or the edits.
            page = qobject_cast<XmlEditorPage *>(window->contentPage());
            if (!page) {
                page = qobject_cast<XmlEditorPage *>(showAnew(*window, "MusicXML"));
            }
            QVERIFY(page);
            QVERIFY(waitOnEventLoop(page->loaded(), 10000));
            QCOMPARE(page->editor()->toPlainText(), c.discard ? aveText : edited);
            // After a discard the page shows the new file's pretty-printed text with no unsaved
            // edits; otherwise the typed edits remain unsaved.
            QCOMPARE(page->hasUnsavedEdits(), !c.discard);
        }
    }

    void nothingIsAskedWithoutUnsavedEdits()
    {
        // Three ways to reach a page with no unsaved edits: never editing, saving the edit, and
        // undoing it.
        enum class Before { nothing, saved, undone };
        const QPair<const char *, Before> cases[] = {
            {"not edited", Before::nothing},
            {"edited and saved", Before::saved},
            {"edited and undone", Before::undone},
        };
        const QString ave = QFileInfo(dataPath("files/ave.xml")).absoluteFilePath();
        const QString aveText = prettyPrintedXml(readAll(ave));
        for (const auto &[name, before] : cases) {
            qInfo("%s", name);
            IsolatedHome home;
            // The folder gives the save dialog a place to write.
            QVERIFY(QDir().mkpath(home.documents() + "/tarvel/konsert"));
            auto window = homes::shownHome();
            auto *page = qobject_cast<XmlEditorPage *>(showAnew(*window, "MusicXML"));
            QVERIFY(page);
            if (before != Before::nothing) {
                typeAnEdit(*page);
                QVERIFY(page->hasUnsavedEdits());
            }
            if (before == Before::saved) {
                QTest::mouseClick(page->saveButton(), Qt::LeftButton);
                QDialog *dialog = nullptr;
                QTRY_VERIFY((dialog = visibleDialog("popUpDialog")) != nullptr);
                // Saving under the proposed name, with nothing typed in the dialog.
                QVERIFY(press(dialog, "Save"));
                QDialog *alert = nullptr;
                QTRY_VERIFY((alert = visibleDialog("popUpAlert")) != nullptr);
                QVERIFY2(textOf(alert).contains("was saved"), qPrintable(textOf(alert)));
                QVERIFY(press(alert, "OK"));
                QTRY_VERIFY(!visibleDialog("popUpAlert"));
            }
            if (before == Before::undone) {
                // Ctrl+Z is pressed until the document has nothing left to undo, back at the text
                // as loaded.
                while (page->editor()->document()->isUndoAvailable()) {
                    QTest::keyClick(page->editor(), Qt::Key_Z, Qt::ControlModifier);
                }
            }
            QVERIFY(!page->hasUnsavedEdits());
            QVERIFY(!window->hasUnsavedTextEdits());

            // Another file replaces the text at once, and the window closes at once.
            QVERIFY(pickThroughTheFolderIcon(*page, ave));
            QTRY_COMPARE(window->scoreLocation, ave);
            QVERIFY(!visibleDialog("popUpConfirm"));
            page = qobject_cast<XmlEditorPage *>(window->contentPage());
            QVERIFY(page);
            QVERIFY(waitOnEventLoop(page->loaded(), 10000));
            QCOMPARE(page->editor()->toPlainText(), aveText);
            // The window then closes at once, with no question.
            window->close();
            QVERIFY(!window->isVisible());
        }
    }

    void theProposedNameIsOneTheProgramWrites()
    {
        // Location and proposed name: a resource path's .musicxml becomes .xml, an .MXL name keeps
        // its suffix, %20 in a URL becomes a space, a name without a suffix gets .xml, and an
        // empty location proposes nothing.
        const QPair<QString, QString> cases[] = {
            {":/assets/scores/joyful-joyful.musicxml", "joyful-joyful.xml"},
            {"/home/kari/Ave Maria.MXL", "Ave Maria.MXL"},
            {"https://example.org/noter/Ave%20Verum.xml", "Ave Verum.xml"},
            {"https://example.org/noter/score", "score.xml"},
            {"", ""},
        };
        IsolatedHome home;
        for (const auto &[location, name] : cases) {
            auto settings = settingsWithLast(QString());
            // The page is never shown; its location is set directly for each case.
            XmlEditorPage page(600, 400, *settings);
            page.location = location;
            QCOMPARE(page.proposedFileName(), name);
        }
    }

    void aNewUserReadsTheExampleHymnAndJumpsToAMeasure()
    {
        IsolatedHome home;
        // A whole window in a fresh home, with no score chosen before.
        MyHomePage window;
        window.resize(1000, 700);
        window.show();
        // The text page is opened only after the window has finished loading and shows a page.
        QTRY_VERIFY(!window.isLoading && window.contentPage());
        QTest::mouseClick(window.findChild<QToolButton *>("menu:MusicXML"), Qt::LeftButton);
        XmlEditorPage *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<XmlEditorPage *>(window.contentPage())) != nullptr);
        QVERIFY(waitOnEventLoop(page->loaded(), 10000));
        // The score shown is the four-part hymn with this work title.
        QVERIFY(page->xmlField.text().contains("<work-title>Joyful, Joyful, We Adore Thee</work-title>"));
        QCOMPARE(itemTexts(page->partChooser()), QStringList({"Part P1", "Part P2", "Part P3", "Part P4"}));
        QCOMPARE(page->infoLine("partListInfo")->text(), QStringLiteral("Part List: \nSoprano\nAlto\nTenor\nBass"));
        QVERIFY(chooseByKeys(page->partChooser(), "Part P3"));
        QVERIFY(chooseByKeys(page->measureChooser(), "Meas. 5"));
        const int line = measureLine(page->xmlField.text(), "P3", "5");
        QVERIFY(line > 0);
        // QTRY because the scroll may settle after the choice; the measure tag must end up on the
        // fourth visible row.
        QTRY_COMPARE(lineOnRow(page->editor(), 4), line);
    }
};

// A Q_OBJECT class defined in a .cpp file needs moc's output included after it, as on the next
// line.
UI_TEST_MAIN(XmlEditorPageTest, "xmleditor_page_test")
#include "xmleditor_page_test.moc"
