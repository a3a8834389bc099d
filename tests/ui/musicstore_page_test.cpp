// The music store page, offscreen, against a real web server on 127.0.0.1 and
// a program folder in a temporary home: choosing sources and sub-folders,
// the row buttons of each kind of source, showing, saving, deleting and
// forgetting scores, the two hand-made lists, what is kept across a restart,
// and a web folder that answers slowly. Every step clicks the real widgets.
#include "dialog_helpers.h"
#include "app/my_home_page.h"
#include "core/files/file_handling.h"
#include "core/files/file_saving.h"
#include "core/files/future_wait.h"
#include "folder_server.h"
#include "store_support.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/lists.h"
#include "ui/kit/text_page.h"
#include "ui/pages/musicstore_page.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <zip.h>

using testsupport::dataPath;
using testsupport::IsolatedHome;
using testsupport::LogCapture;
using namespace storesupport;

using dialogs::briefMessage;
using dialogs::visibleDialog;
using dialogs::textOf;
using dialogs::press;

namespace {

// Waits for the dialog of that name (popUpConfirm, popUpAlert, popUpDialog).
QDialog *waitForDialog(const QString &name)
{
    // Polls visibleDialog for up to 10 s, storing each try in found from inside the lambda. After
    // a timeout only a warning is logged, so callers get nullptr and must check it themselves.
    QDialog *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = visibleDialog(name)) != nullptr; }, 10000)) {
        qWarning("no dialog %s came", qPrintable(name));
    }
    return found;
}

// Answers the dialog of that name with the button text; gives the dialog's text ("" when none came).
QString answer(const QString &name, const QString &button)
{
    // When no dialog of that name turns up, an empty string comes back, which makes any later
    // QCOMPARE against the expected text fail.
    QDialog *dialog = waitForDialog(name);
    if (!dialog) {
        return {};
    }
    // The text is read before pressing, because the dialog may be deleted as soon as it is
    // answered.
    const QString text = textOf(dialog);
    // QPointer turns null if the dialog is deleted, so the wait below accepts either deletion or
    // hiding as "gone".
    const QPointer<QDialog> answered(dialog);
    // A missing button gives a marker string instead of the dialog text, so the failing comparison
    // names the button that was not found.
    if (!press(dialog, button)) {
        return "(no button " + button + ")";
    }
    // The next question may open at once under the same name: this one must have gone.
    if (!QTest::qWaitFor([&] { return !answered || !answered->isVisible(); }, 5000)) {
        // The text is prefixed rather than dropped, so a failure still shows which question stayed
        // open.
        return "(still open) " + text;
    }
    return text;
}

// The texts of the buttons over the row, when it is the selected one.
QStringList rowButtons(SelectableScrollableList *list, int row)
{
    QStringList out;
    // An unselected row, or no button widget at all, yields an empty list; the row-button test
    // relies on this before its first click.
    if (list->selectedIndex() == row && list->rowButtons()) {
        for (QPushButton *b : list->rowButtons()->findChildren<QPushButton *>()) {
            out << b->text();
        }
    }
    return out;
}

void clickRow(SelectableScrollableList *list, int row)
{
    // Clicks at the centre of the row's rectangle, in the coordinates of the widget that paints
    // the rows, as a user click would.
    QTest::mouseClick(list->rowsWidget(), Qt::LeftButton, {}, list->rowRect(row).center());
}

void doubleClickRow(SelectableScrollableList *list, int row)
{
    // Same point as clickRow, with a double click; the page treats this like "Show score".
    QTest::mouseDClick(list->rowsWidget(), Qt::LeftButton, {}, list->rowRect(row).center());
}

// Selects the row and presses the button of that text over it; false when there is none.
bool pressOnRowOf(SelectableScrollableList *list, int row, const QString &button)
{
    // An empty rectangle means the row does not exist or is not laid out, so there is nothing to
    // click.
    if (list->rowRect(row).isEmpty()) {
        return false;
    }
    clickRow(list, row);
    // The buttons appear only after the click selects the row, so they are waited for, for up to 2
    // s.
    if (!QTest::qWaitFor([&] { return list->rowButtons() != nullptr; }, 2000)) {
        return false;
    }
    // The first button whose text matches exactly is clicked; other buttons are ignored.
    for (QPushButton *b : list->rowButtons()->findChildren<QPushButton *>()) {
        if (b->text() == button) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

QByteArray fixture(const QString &name)
{
    // Reads a file from the test data folder. A missing or unreadable file gives an empty byte
    // array, not a failure, so the mismatch shows up in the comparison that uses it.
    QFile f(dataPath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList zipEntries(const QString &path)
{
    // Lists the entry names of a zip archive in libzip's index order. If the archive cannot be
    // opened, the error code is ignored and the list is empty.
    QStringList names;
    int error = 0;
    if (zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error)) {
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            names << QString::fromUtf8(zip_get_name(archive, i, 0));
        }
        zip_close(archive);
    }
    return names;
}

// What the page asked to open.
QString contentOf(const QString &path)
{
    // Reads the score through the program's own loader, waiting up to 10 s. A timeout or a missing
    // result gives "(unreadable)", so comparisons fail with a visible value.
    QFuture<QString> text = fetchXmlContent(path);
    return waitOnEventLoop(text, 10000) && text.resultCount() > 0 ? text.result() : QStringLiteral("(unreadable)");
}

// One call to the page's open callback: the location asked for and whether the page asked for it
// to be remembered as the last score.
struct Opened {
    QString location;
    bool remember = false;
};

} // namespace

class MusicStorePageTest : public QObject {
    Q_OBJECT

private:
    // A fresh temporary home for each test, made in init and removed last in cleanup.
    std::unique_ptr<IsolatedHome> home;
    // The folder served over HTTP. It is built once in initTestCase and shared by every test.
    std::unique_ptr<QTemporaryDir> web;
    std::unique_ptr<FolderServer> server;
    // The page is built on *settings, so cleanup and openPage always destroy the page before
    // replacing or resetting this.
    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<MusicStorePage> page;
    // Filled by the open callback in openPage; cleared in init so each test counts from zero.
    QList<Opened> opened;
    // The program folder inside the isolated home's documents folder; tests create sub-folders in
    // it by hand.
    QString tarvel;

    void storeSettings(const QString &user, const QString &musicStore)
    {
        // Writes raw JSON strings under the keys User and MusicStore of the INI file the program
        // reads at start. An empty argument leaves that key out, so the program's defaults apply.
        // QSettings writes the file when store goes out of scope.
        QSettings store(preferencesStorePath(), QSettings::IniFormat);
        if (!user.isEmpty()) {
            store.setValue("User", user);
        }
        if (!musicStore.isEmpty()) {
            store.setValue("MusicStore", musicStore);
        }
    }

    // The settings as the next start of the program reads them.
    std::unique_ptr<UserSettings> reloaded()
    {
        // Loads the settings the same way a fresh start would, waiting up to 10 s; the outcome of
        // the wait is not checked here.
        auto again = std::make_unique<UserSettings>();
        waitOnEventLoop(again->loadUserSettings(), 10000);
        return again;
    }

    // A shown page on freshly read settings; waits until its source is read.
    MusicStorePage &openPage()
    {
        // The old page goes first, since it was built on the settings object replaced on the next
        // line.
        page.reset();
        settings = reloaded();
        // The callback only records the request and returns an already finished empty future, so
        // no score is really opened.
        page = std::make_unique<MusicStorePage>(960, 614, *settings, [this](const QString &location, bool remember) {
            opened << Opened{location, remember};
            return QtFuture::makeReadyFuture(QString());
        });
        page->show();
        // Failures only warn here; each test then checks the page state itself.
        if (!QTest::qWaitForWindowExposed(page.get()) || !waitForSource()) {
            qWarning("the page was not shown or its source not read");
        }
        return *page;
    }

    // Waits up to 20 s for the page to finish reading the chosen source.
    bool waitForSource() { return QTest::qWaitFor([this] { return !page->isFetching; }, 20000); }

    bool waitForList()
    {
        // Stricter than waitForSource: the item list must also have stopped showing its waiting
        // state.
        return QTest::qWaitFor([this] { return !page->isFetching && !page->listIsWaiting(); }, 20000);
    }

    void chooseSource(int index)
    {
        // Clicks the source picture at that index, as a user would. An index of -1 from
        // sourceOfKind is passed on unchanged.
        QTest::mouseClick(page->sourceRow()->picture(index), Qt::LeftButton);
        if (!waitForList()) {
            qWarning("source %d was not read", index);
        }
    }

    int sourceOfKind(MusicSourceType type) const
    {
        // Returns the first source of that kind, or -1 when the page has none.
        for (int i = 0; i < page->sources.size(); ++i) {
            if (page->sources[i]->type == type) {
                return i;
            }
        }
        return -1;
    }

    bool pressOnRow(int row, const QString &button) { return pressOnRowOf(page->itemList(), row, button); }

    // Fills the save dialog and confirms it.
    bool fillSaveDialog(const QString &folder, const QString &name)
    {
        // Takes the first combo box and line edit inside the save dialog; false on any missing
        // part or unknown folder name, so the caller's QVERIFY fails.
        QDialog *dialog = waitForDialog("popUpDialog");
        if (!dialog) {
            return false;
        }
        auto *combo = dialog->findChild<QComboBox *>();
        auto *edit = dialog->findChild<QLineEdit *>();
        if (!combo || !edit) {
            return false;
        }
        const int index = combo->findText(folder);
        if (index < 0) {
            return false;
        }
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
        // emitted by hand to let the dialog react as to a real pick.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        // Selecting all first makes the typed name replace the suggested one (for example
        // "Ave.xml") instead of being appended to it.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        // True only when a button labelled Save was found and pressed.
        return press(dialog, "Save");
    }

private slots:
    void initTestCase()
    {
        // Builds the served tree. "common" is the store's own folder with an info.json naming two
        // sub-folders; "chorustestus" and "slowsite" serve the group and slow-server tests.
        web = std::make_unique<QTemporaryDir>();
        const QString r = web->path();
        // These bytes are written as every folder picture below.
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
        // The folder names in "folders" pair by position with the shown names in "contentnames";
        // the listing test expects "Konsert" and "Oppvarming" as labels.
        writeFile(r + "/common/info.json", R"({"folders": ["konsert", "oppvarming"], "contentnames": ["Konsert", "Oppvarming"]})");
        writeFile(r + "/common/img.png", png);
        writeFile(r + "/common/konsert/img.png", png);
        writeFile(r + "/common/konsert/Ave.xml", fixture("files/ave.xml"));
        writeFile(r + "/common/konsert/Ave.mxl", fixture("files/ave.mxl"));
        // A non-score file, so the listing test can check that only .xml and .mxl files are shown.
        writeFile(r + "/common/konsert/notes.pdf", "pdf");
        writeFile(r + "/common/oppvarming/img.png", png);
        writeFile(r + "/common/oppvarming/Two.xml", fixture("notesheet/two_measures.musicxml"));
        // A group folder without info.json or pictures; the page must find its sub-folders from
        // the directory listing.
        writeFile(r + "/chorustestus/alt/Alt.xml", fixture("files/ave.xml"));
        writeFile(r + "/slowsite/common/konsert/Ave.xml", fixture("files/ave.xml"));
        server = std::make_unique<FolderServer>(r, 2.0);
        // Any failure to start the server stops the whole test case here, with the server's error
        // text.
        QVERIFY2(server->ok(), qPrintable(server->error));
    }

    void init()
    {
        // A new isolated home per test, so preferences and the program folder never leak between
        // tests.
        home = std::make_unique<IsolatedHome>();
        tarvel = home->documents() + "/tarvel";
        // The page is pointed at the local server through this variable; two tests change or unset
        // it again.
        qputenv("CHOIR_TRAINER_MAKER_URL", server->url().toUtf8());
        opened.clear();
    }

    void cleanup()
    {
        // Page before settings, for the same reason as in openPage.
        page.reset();
        settings.reset();
        // Dialogs left open by a failed test are closed, so visibleDialog in the next test cannot
        // find them.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w)) {
                w->close();
            }
        }
        // Widgets scheduled with deleteLater are destroyed now, before the home they may refer to
        // is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Restores the timeout that the slow-server and no-server tests lower.
        setWebRequestTimeout(30000);
        qunsetenv("CHOIR_TRAINER_MAKER_URL");
        // Removed last, after everything that might still read or write inside it.
        home.reset();
    }

    void theSourcesFollowTheGroupName()
    {
        // An empty group name gives the four fixed sources. The stored index "9" points past them,
        // which tests the fallback to the first one.
        storeSettings("{\"userName\":\"a\",\"groupName\":\"\"}", "{\"selectedSourceIndex\":\"9\"}");
        openPage();
        QCOMPARE(labels(page->sourceRow()->model().items), (QStringList{"Tarvel", "Playlists", "URL", "Local"}));
        QCOMPARE(page->sourceRow()->model().label, QStringLiteral("Source: "));
        // A stored position that is none opens the first source.
        QCOMPARE(page->sourceIndex, 0);
        QCOMPARE(page->sourceRow()->indexSelectedPicture(), 0);
        // The first source's picture comes from the served common folder.
        QCOMPARE(page->sourceRow()->model().items[0].filePath, server->url("/common/img.png"));

        // With a group name, a group source is put first and pushes the others down one place. The
        // stored index 1 then means Tarvel.
        storeSettings("{\"userName\":\"a\",\"groupName\":\"Chorus Testus\"}", "{\"selectedSourceIndex\":\"1\"}");
        openPage();
        QCOMPARE(labels(page->sourceRow()->model().items),
                 (QStringList{"Chorus Testus", "Tarvel", "Playlists", "URL", "Local"}));
        // The test expects the group name lower-cased with spaces dropped, as a folder under the
        // server root.
        QCOMPARE(page->sources[0]->folderPath, server->url("/chorustestus/"));
        QCOMPARE(page->sourceIndex, 1);
        // The group folder has no info.json: its directory page names the sub-folders.
        chooseSource(0);
        QCOMPARE(labels(page->subFolderRow()->model().items), QStringList{"alt"});
        QCOMPARE(labels(page->shownItems()), QStringList{"Alt.xml"});
    }

    void choosingASourceAndASubFolderListsItsScores()
    {
        // Both positions point at the first source and its first sub-folder, konsert.
        storeSettings("{\"groupName\":\"\"}", "{\"selectedSourceIndex\":\"0\",\"selectedSubFolderIndex\":\"0\"}");
        openPage();
        QVERIFY(waitForList());
        DropdownAndPictures *folders = page->subFolderRow();
        QVERIFY(folders->isVisible());
        // The labels come from contentnames in info.json, not from the folder names.
        QCOMPARE(labels(folders->model().items), (QStringList{"Konsert", "Oppvarming"}));
        QCOMPARE(folders->model().label, QStringLiteral("Tarvel: "));
        QCOMPARE(folders->model().items[1].filePath, server->url("/common/oppvarming/img.png"));
        // Only .xml and .mxl files as written.
        QCOMPARE(labels(page->shownItems()), (QStringList{"Ave.mxl", "Ave.xml"}));

        // Each wait() below needs a fresh emission of itemsShown, so every choice must lead to a
        // new listing.
        QSignalSpy shown(page.get(), &MusicStorePage::itemsShown);
        QTest::mouseClick(folders->picture(1), Qt::LeftButton);
        QVERIFY(shown.wait(10000));
        QCOMPARE(labels(page->shownItems()), QStringList{"Two.xml"});
        QCOMPARE(folders->indexSelectedPicture(), 1);
        QCOMPARE(folders->dropDown()->currentText(), QStringLiteral("Oppvarming"));

        // The drop-down chooses as well.
        folders->dropDown()->setCurrentIndex(0);
        emit folders->dropDown()->activated(0);
        QVERIFY(shown.wait(10000));
        QCOMPARE(labels(page->shownItems()), (QStringList{"Ave.mxl", "Ave.xml"}));
        QTest::mouseClick(folders->picture(1), Qt::LeftButton);
        QVERIFY(shown.wait(10000));

        // The positions outlive the page.
        QTRY_COMPARE(reloaded()->musicStoreSettings->selectedSubFolderIndex, 1);
        openPage();
        QVERIFY(waitForList());
        QCOMPARE(page->subFolderIndex, 1);
        QCOMPARE(page->subFolderRow()->indexSelectedPicture(), 1);
        QCOMPARE(labels(page->shownItems()), QStringList{"Two.xml"});

        // Another source starts at its first sub-folder and is kept too.
        QDir().mkpath(tarvel + "/a");
        QDir().mkpath(tarvel + "/b");
        writeFile(tarvel + "/a/x.xml", fixture("files/ave.xml"));
        chooseSource(sourceOfKind(MusicSourceType::local));
        QCOMPARE(page->subFolderIndex, 0);
        // Sub-folders of the program folder are labelled by their folder names.
        QCOMPARE(labels(page->subFolderRow()->model().items), (QStringList{"a", "b"}));
        // Scores of the program's folder are listed by the titles they give themselves.
        QCOMPARE(labels(page->shownItems()), QStringList{QString::fromUtf8("Sørgesang (x.xml)")});
        QTRY_COMPARE(reloaded()->musicStoreSettings->selectedSourceIndex, sourceOfKind(MusicSourceType::local));
        QCOMPARE(reloaded()->musicStoreSettings->selectedSubFolderIndex, 0);
    }

    void theRowButtonsFollowTheKindOfSource()
    {
        // Each hand-made list gets one entry, so every kind of source has a row 0 to click.
        storeSettings("{\"groupName\":\"\"}", "{\"items\":[{\"label\":\"f\",\"filePath\":\"/f.xml\"}],"
                                              "\"webItems\":[{\"label\":\"w\",\"filePath\":\"http://x/w.xml\"}]}");
        // The local source needs a sub-folder with a score to have a row 0.
        QDir().mkpath(tarvel + "/konsert");
        writeFile(tarvel + "/konsert/x.xml", fixture("files/ave.xml"));
        openPage();
        // Each kind of source is paired with the exact buttons, in order, shown over a selected
        // row.
        const struct {
            MusicSourceType type;
            QStringList buttons;
        } cases[] = {
            {MusicSourceType::web, {"Show score", "Save locally"}},
            {MusicSourceType::local, {"Show score", "Save locally", "Delete file"}},
            {MusicSourceType::webLinks, {"Show score", "Save locally", "Remove from list"}},
            {MusicSourceType::localLinks, {"Show score", "Save locally", "Remove from list"}},
        };
        for (const auto &c : cases) {
            chooseSource(sourceOfKind(c.type));
            SelectableScrollableList *list = page->itemList();
            QVERIFY(!list->rowRect(0).isEmpty());
            // Before any click nothing is selected, so no buttons are shown.
            QVERIFY(rowButtons(list, 0).isEmpty());
            clickRow(list, 0);
            // Retried, since the buttons appear only after the selection is handled.
            QTRY_COMPARE(rowButtons(list, 0), c.buttons);
            // The middle shows what the kind needs.
            QCOMPARE(page->urlControls()->isVisible(), c.type == MusicSourceType::webLinks);
            QCOMPARE(page->localControls()->isVisible(), c.type == MusicSourceType::localLinks);
            QCOMPARE(page->subFolderRow()->isVisible(),
                     c.type == MusicSourceType::web || c.type == MusicSourceType::local);
        }
    }

    void showingAScore()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        openPage();
        QVERIFY(waitForList());
        // The konsert listing is sorted, so row 0 is Ave.mxl and row 1 is Ave.xml.
        const QList<ListItem> items = page->shownItems();
        QCOMPARE(items.size(), 2);
        QVERIFY(pressOnRow(1, "Show score"));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened[0].location, server->url("/common/konsert/Ave.xml"));
        // A score from the store is asked to be remembered as the last one.
        QVERIFY(opened[0].remember);

        // A double click and Enter on a row do the same.
        doubleClickRow(page->itemList(), 0);
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened[1].location, server->url("/common/konsert/Ave.mxl"));
        page->itemList()->setFocus();
        // The double click left row 0 selected, so Down moves to row 1 and Return opens Ave.xml.
        QTest::keyClick(page->itemList(), Qt::Key_Down);
        QCOMPARE(page->itemList()->selectedIndex(), std::optional<int>(1));
        QTest::keyClick(page->itemList(), Qt::Key_Return);
        QTRY_COMPARE(opened.size(), 3);
        QCOMPARE(opened[2].location, server->url("/common/konsert/Ave.xml"));

        // An address in the URL field is shown without becoming the last score.
        chooseSource(sourceOfKind(MusicSourceType::webLinks));
        auto *field = page->urlControls()->findChild<QLineEdit *>();
        QVERIFY(field);
        // Upper-case scheme letters are accepted; the address is passed on exactly as typed.
        QTest::keyClicks(field, "HTTPS://example.org/Ave.xml");
        QTest::mouseClick(page->urlControls()->findChild<QPushButton *>("viewUrlNotes"), Qt::LeftButton);
        QTRY_COMPARE(opened.size(), 4);
        QCOMPARE(opened[3].location, QStringLiteral("HTTPS://example.org/Ave.xml"));
        QVERIFY(!opened[3].remember);

        field->clear();
        // An ftp address is refused with the same alert as an empty field, and the open count
        // stays at 4.
        QTest::keyClicks(field, "ftp://example.org/Ave.xml");
        QTest::mouseClick(page->urlControls()->findChild<QPushButton *>("viewUrlNotes"), Qt::LeftButton);
        QCOMPARE(answer("popUpAlert", "OK"), QStringLiteral("Something is missing | Enter a web address in the URL field"));
        QCOMPARE(opened.size(), 4);
    }

    void savingAWebScoreIntoTheProgramFolder()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        // favoritter sorts first and is the folder the dialog preselects, as checked below.
        QDir().mkpath(tarvel + "/favoritter");
        QDir().mkpath(tarvel + "/konsert");
        openPage();
        QVERIFY(waitForList());
        const QString target = tarvel + "/konsert/ave.mxl";

        QVERIFY(pressOnRow(1, "Save locally")); // Ave.xml
        QDialog *dialog = waitForDialog("popUpDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("Ave.xml"));
        QCOMPARE(dialog->findChild<QComboBox *>()->currentText(), QStringLiteral("favoritter"));
        // An .xml score saved under a .mxl name is stored compressed; the zip check below expects
        // a single score.xml entry.
        QVERIFY(fillSaveDialog("konsert", "ave.mxl"));
        QCOMPARE(answer("popUpAlert", "OK"), "Save file | The file \"" + target + "\" was saved");
        QCOMPARE(zipEntries(target), QStringList{"score.xml"});
        const QString text = fixture("files/ave.xml");
        // Reading the saved file back gives the same text as the source .xml.
        QFuture<QString> back = fetchXmlContent(target);
        QVERIFY(waitOnEventLoop(back, 5000));
        QCOMPARE(back.result(), text);

        // The same name again: replaced only after a yes.
        const QByteArray before = hashOf(target);
        QVERIFY(pressOnRow(0, "Save locally")); // Ave.mxl, a different score file
        QVERIFY(fillSaveDialog("konsert", "ave.mxl"));
        QCOMPARE(answer("popUpConfirm", "Cancel"),
                 "The file exists | The file \"" + target + "\" already exists. Do you want to replace it?");
        QCOMPARE(hashOf(target), before);
        QVERIFY(pressOnRow(0, "Save locally"));
        QVERIFY(fillSaveDialog("konsert", "ave.mxl"));
        // OK replaces the file, so the success alert follows.
        answer("popUpConfirm", "OK");
        QCOMPARE(answer("popUpAlert", "OK"), "Save file | The file \"" + target + "\" was saved");

        // Names that would leave the folder, or hide the file, are refused with the reason; nothing is written.
        const QMap<QString, QByteArray> tree = snapshot(home->home());
        const struct {
            const char *name;
            const char *reason;
        } refused[] = {{"../ave.mxl", "the name cannot contain / or \\"},
                       {"..", "the name cannot be . or .."},
                       {".ave.mxl", "the name cannot begin with a full stop"}};
        for (const auto &r : refused) {
            QVERIFY(pressOnRow(1, "Save locally"));
            QVERIFY(fillSaveDialog("konsert", r.name));
            const QString said = answer("popUpAlert", "OK");
            // Only part of the alert is checked, since its full text may hold more than the
            // reason.
            QVERIFY2(said.contains(QString::fromUtf8(r.reason)), qPrintable(said));
            QVERIFY2(said.contains("Nothing was saved"), qPrintable(said));
        }
        // A name of no score form: said, not written.
        QVERIFY(pressOnRow(1, "Save locally"));
        QVERIFY(fillSaveDialog("konsert", "ave.txt"));
        // A name without a score extension is refused with the full path in the message.
        QCOMPARE(answer("popUpAlert", "OK"), "Save file | The file is not MusicXML - " + tarvel + "/konsert/ave.txt");
        // Cancelled: nothing.
        QVERIFY(pressOnRow(1, "Save locally"));
        QVERIFY(waitForDialog("popUpDialog"));
        // A second lookup returns the same still-visible save dialog.
        QVERIFY(press(waitForDialog("popUpDialog"), "Cancel"));
        // A short pause lets any unwanted alert appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!visibleDialog("popUpAlert"));
        QCOMPARE(snapshot(home->home()), tree);
    }

    void savingOverALinkThatLeadsOutIsRefused()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        QDir().mkpath(tarvel + "/konsert");
        // A file outside the program folder, reached through a file link inside konsert.
        const QString outside = home->home() + "/outside.xml";
        QVERIFY(writeFile(outside, "outside"));
        QVERIFY(QFile::link(outside, tarvel + "/konsert/link.xml"));
        QVERIFY(QDir().mkpath(home->home() + "/elsewhere"));
        // A folder link inside the program folder that leads to a folder outside it.
        QVERIFY(QFile::link(home->home() + "/elsewhere", tarvel + "/linked"));
        openPage();
        QVERIFY(waitForList());

        QVERIFY(pressOnRow(1, "Save locally")); // Ave.xml
        QDialog *dialog = waitForDialog("popUpDialog");
        QVERIFY(dialog);
        // findText gives -1 when the entry is missing, so the linked folder is not offered.
        QCOMPARE(dialog->findChild<QComboBox *>()->findText("linked"), -1); // leads out: not offered
        QVERIFY(fillSaveDialog("konsert", "link.xml"));
        // Replace is confirmed, so the refusal checked next comes from the link leading out, not
        // from the dialog.
        answer("popUpConfirm", "OK"); // the link's target exists: replace it?
        const QString said = answer("popUpAlert", "OK");
        QVERIFY2(said.startsWith("Save file | Could not save: "), qPrintable(said));
        QVERIFY2(said.contains("lies outside"), qPrintable(said));
        // The outside file still holds its old bytes and the link is still a link, so nothing was
        // written through it.
        QCOMPARE(readFile(outside), QByteArray("outside"));
        QVERIFY(QFileInfo(tarvel + "/konsert/link.xml").isSymLink());
    }

    void savingFromEachKindOfSource()
    {
        // The program's own files are copied byte for byte; everything else is
        // read and stored in the form the typed name asks for.
        const QString localList = QFileInfo(dataPath("files/ave.mxl")).canonicalFilePath();
        storeSettings("{\"groupName\":\"\"}",
                      QStringLiteral("{\"items\":[{\"label\":\"l\",\"filePath\":\"%1\"}],"
                                     "\"webItems\":[{\"label\":\"w\",\"filePath\":\"%2\"}]}")
                          .arg(localList, server->url("/common/oppvarming/Two.xml")));
        // own.mxl is the only score in konsert, so row 0 is this file.
        writeFile(tarvel + "/konsert/own.mxl", fixture("files/ave.mxl"));
        QDir().mkpath(tarvel + "/favoritter");
        openPage();
        // expected holds bytes for a byte-for-byte copy; when it is empty, the saved file is read
        // back and compared as text with expectedText.
        const struct {
            MusicSourceType type;
            const char *name;
            QByteArray expected; // the bytes written, or "" to compare the text read back
            QString expectedText;
        } cases[] = {
            {MusicSourceType::local, "copy.mxl", fixture("files/ave.mxl"), {}},
            {MusicSourceType::localLinks, "fromlist.xml", {}, contentOf(localList)},
            {MusicSourceType::webLinks, "fromweb.mxl", {}, QString::fromUtf8(fixture("notesheet/two_measures.musicxml"))},
            {MusicSourceType::web, "fromsite.xml", {}, contentOf(dataPath("files/ave.mxl"))},
        };
        for (const auto &c : cases) {
            chooseSource(sourceOfKind(c.type));
            if (c.type == MusicSourceType::local) {
                // Sub-folders are sorted by name, favoritter before konsert, so picture 1 is
                // konsert.
                QTest::mouseClick(page->subFolderRow()->picture(1), Qt::LeftButton); // konsert
                QVERIFY(waitForList());
            }
            QVERIFY2(pressOnRow(0, "Save locally"), c.name);
            QVERIFY(fillSaveDialog("favoritter", c.name));
            const QString target = tarvel + "/favoritter/" + c.name;
            QCOMPARE(answer("popUpAlert", "OK"), "Save file | The file \"" + target + "\" was saved");
            if (!c.expected.isEmpty()) {
                QCOMPARE(readFile(target), c.expected);
            } else {
                QCOMPARE(contentOf(target), c.expectedText);
            }
        }
    }

    void savingWithoutSubFoldersOffersTheDefaultOnes()
    {
        // No program folder exists at all in this test.
        storeSettings("{\"groupName\":\"\"}", "");
        openPage();
        QVERIFY(waitForList());
        QVERIFY(pressOnRow(1, "Save locally"));
        // One question names all four.
        QCOMPARE(answer("popUpConfirm", "Cancel"),
                 "Create folder | The folder \"tarvel\" has no sub-folders yet. Shall we create "
                     + defaultSubFolders().join(", ") + " in it?");
        // Declined: said, instead of an empty choice of folders.
        QCOMPARE(answer("popUpAlert", "OK"),
                 "Save file | To keep scores on this computer, the program needs its folder " + tarvel
                     + "/ with sub-folders.");
        QVERIFY(!visibleDialog("popUpDialog"));
        // Declining creates nothing, not even the program folder itself.
        QVERIFY(!QFileInfo::exists(tarvel));

        QVERIFY(pressOnRow(1, "Save locally"));
        // This time creation is accepted, so the save dialog follows.
        answer("popUpConfirm", "OK");
        QDialog *dialog = waitForDialog("popUpDialog");
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>();
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) {
            offered << combo->itemText(i);
        }
        // The dialog lists the created folders sorted, so the defaults are sorted before
        // comparing.
        QStringList made = defaultSubFolders();
        made.sort(); // the folders are listed by name
        QCOMPARE(offered, made);
        press(dialog, "Cancel");
    }

    void deletingAScoreOfTheProgramFolder()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        // One score of each form in the same sub-folder.
        writeFile(tarvel + "/konsert/a.xml", fixture("files/ave.xml"));
        writeFile(tarvel + "/konsert/b.mxl", fixture("files/ave.mxl"));
        openPage();
        chooseSource(sourceOfKind(MusicSourceType::local));
        // Paths are listed in name order, a.xml before b.mxl.
        QCOMPARE(paths(page->shownItems()), (QStringList{tarvel + "/konsert/a.xml", tarvel + "/konsert/b.mxl"}));

        // The question names the file; the answer is titled as the deletion it tells of.
        QVERIFY(pressOnRow(0, "Delete file"));
        // Cancel leaves the file in place.
        QCOMPARE(answer("popUpConfirm", "Cancel"), QStringLiteral("Delete file | Do you want to delete \"a.xml\"?"));
        QVERIFY(QFileInfo::exists(tarvel + "/konsert/a.xml"));

        QVERIFY(pressOnRow(0, "Delete file"));
        answer("popUpConfirm", "OK");
        QCOMPARE(answer("popUpAlert", "OK"), "Delete file | The file \"" + tarvel + "/konsert/a.xml\" was deleted");
        QVERIFY(!QFileInfo::exists(tarvel + "/konsert/a.xml"));
        // The list is retried until it is read again without the deleted file.
        QTRY_COMPARE(paths(page->shownItems()), QStringList{tarvel + "/konsert/b.mxl"});

        // The Delete key asks the same.
        clickRow(page->itemList(), 0);
        QTest::keyClick(page->itemList(), Qt::Key_Delete);
        answer("popUpConfirm", "OK");
        answer("popUpAlert", "OK");
        QVERIFY(!QFileInfo::exists(tarvel + "/konsert/b.mxl"));
        // When the last score is gone, the empty-list message takes the list's place.
        QTRY_COMPARE(page->itemsMessage()->text(), QStringLiteral("No items found"));
        QVERIFY(page->itemsMessage()->isVisible());
    }

    void theHandMadeListsAreKeptAcrossARestart()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        openPage();
        chooseSource(sourceOfKind(MusicSourceType::webLinks));
        auto *field = page->urlControls()->findChild<QLineEdit *>();
        auto *add = page->urlControls()->findChild<QPushButton *>("addUrlToList");
        // Every "http" in the address is upper-cased, which shows the label keeps the text exactly
        // as typed.
        const QString address = server->url("/common/konsert/Ave.xml").replace("http", "HTTP");
        QTest::keyClicks(field, address);
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_COMPARE(labels(page->shownItems()), QStringList{address});
        // A successful add clears the field.
        QCOMPARE(field->text(), QString());
        // An address without a scheme is refused.
        QTest::keyClicks(field, "www.example.org/x.xml");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(answer("popUpAlert", "OK"), QStringLiteral("Something is missing | Enter a web address in the URL field"));
        // The refused text stays to be mended.
        QCOMPARE(field->text(), QStringLiteral("www.example.org/x.xml"));
        field->clear();
        QTest::keyClicks(field, "http://example.org/twice.xml");
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_COMPARE(page->shownItems().size(), 2);
        // An address the list holds already is not added again; a brief message says so.
        QTest::keyClicks(field, "http://example.org/twice.xml");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(briefMessage(page.get()), QStringLiteral("http://example.org/twice.xml is already in the list."));
        const QStringList once = {address, "http://example.org/twice.xml"};
        QCOMPARE(labels(page->shownItems()), once);
        // The settings object the page holds is updated at once as well.
        QCOMPARE(labels(settings->musicStoreSettings->webItems), once);

        // A local file picked in the file dialog.
        chooseSource(sourceOfKind(MusicSourceType::localLinks));
        // The canonical path is what the list shows, so the comparisons below use it.
        const QString picked = QFileInfo(dataPath("files/ave.mxl")).canonicalFilePath();
        QTest::mouseClick(page->localControls()->findChild<QPushButton *>("addNotesToList"), Qt::LeftButton);
        QFileDialog *files = nullptr;
        // The assignment inside the condition keeps the dialog once it is found.
        QTRY_VERIFY((files = qobject_cast<QFileDialog *>(visibleDialog("fetchFilenameFromFilePicker"))) != nullptr);
        files->selectFile(picked);
        static_cast<QDialog *>(files)->accept(); // as the dialog's own Open button does
        QTRY_COMPARE(labels(page->shownItems()), QStringList{picked});
        // The same file again: told, not added.
        QTest::mouseClick(page->localControls()->findChild<QPushButton *>("addNotesToList"), Qt::LeftButton);
        QTRY_VERIFY((files = qobject_cast<QFileDialog *>(visibleDialog("fetchFilenameFromFilePicker"))) != nullptr);
        files->selectFile(picked);
        static_cast<QDialog *>(files)->accept();
        QTRY_COMPARE(briefMessage(page.get()), picked + " is already in the list.");
        QCOMPARE(labels(page->shownItems()), QStringList{picked});
        // Cancelled: the reason, nothing added.
        QTest::mouseClick(page->localControls()->findChild<QPushButton *>("addNotesToList"), Qt::LeftButton);
        QTRY_VERIFY((files = qobject_cast<QFileDialog *>(visibleDialog("fetchFilenameFromFilePicker"))) != nullptr);
        // Rejecting the picker counts as choosing no file and is reported in an alert.
        files->reject();
        QCOMPARE(answer("popUpAlert", "OK"), QStringLiteral("Something did go wrong | No MusicXML file was chosen."));
        QCOMPARE(page->shownItems().size(), 1);

        // After a restart both lists are there.
        openPage();
        // The last chosen source, the local list, is restored.
        QCOMPARE(page->sourceIndex, sourceOfKind(MusicSourceType::localLinks));
        waitForList();
        QCOMPARE(labels(page->shownItems()), QStringList{picked});
        chooseSource(sourceOfKind(MusicSourceType::webLinks));
        QCOMPARE(labels(page->shownItems()), (QStringList{address, "http://example.org/twice.xml"}));

        // Forgetting takes that one entry; the file is not touched.
        QVERIFY(pressOnRow(1, "Remove from list"));
        QTRY_COMPARE(labels(page->shownItems()), QStringList{address});
        chooseSource(sourceOfKind(MusicSourceType::localLinks));
        QVERIFY(pressOnRow(0, "Remove from list"));
        QTRY_COMPARE(page->itemsMessage()->text(), QStringLiteral("No items found"));
        QVERIFY(QFileInfo::exists(picked));
        // The stored settings, read fresh, hold the local list empty and one web entry.
        auto again = reloaded();
        QCOMPARE(again->musicStoreSettings->items.size(), 0);
        QCOMPARE(labels(again->musicStoreSettings->webItems), QStringList{address});
    }

    void aSlowWebFolderNeverHoldsThePage()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        // The store is pointed at the slowsite folder, whose common folder has a sub-folder but no
        // info.json.
        qputenv("CHOIR_TRAINER_MAKER_URL", server->url("/slowsite").toUtf8());
        QDir().mkpath(tarvel + "/konsert");
        // The page is built by hand because openPage would wait for the source and hide the
        // waiting state.
        settings = reloaded();
        page = std::make_unique<MusicStorePage>(960, 614, *settings, [](const QString &, bool) {
            return QtFuture::makeReadyFuture(QString());
        });
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // While the web folder has not answered, progress indicators stand in.
        QVERIFY(page->isFetching);
        QVERIFY(page->middleIsWaiting());
        QVERIFY(page->listIsWaiting());
        // Another source can be chosen meanwhile, and it is shown at once.
        QTest::mouseClick(page->sourceRow()->picture(sourceOfKind(MusicSourceType::local)), Qt::LeftButton);
        QTRY_VERIFY(!page->isFetching);
        QCOMPARE(labels(page->subFolderRow()->model().items), QStringList{"konsert"});
        // The slow source's folders are still empty when the local source is already shown.
        QVERIFY(page->sources[0]->folders.isEmpty());
        // When the slow folder does answer, the later choice stays.
        QTRY_VERIFY_WITH_TIMEOUT(!page->sources[0]->folders.isEmpty(), 15000);
        // A short pause lets events that follow the late answer run before the choice is checked.
        QTest::qWait(50);
        QCOMPARE(page->sourceIndex, sourceOfKind(MusicSourceType::local));
        QCOMPARE(labels(page->subFolderRow()->model().items), QStringList{"konsert"});

        // A folder that never answers in time gives up, and says which server and why, with a
        // retry and a way to the server's setting.
        setWebRequestTimeout(300);
        int toSettings = 0;
        // The hook is replaced by a counter, so the settings button's effect can be counted.
        page->openServerSettings = [&toSettings] { ++toSettings; };
        chooseSource(0);
        QVERIFY(page->problemPanel()->isVisible());
        QCOMPARE(page->problemText()->text(),
                 "The score server " + QUrl(server->url("/")).adjusted(QUrl::RemovePath).toString()
                     + " could not be reached: it did not answer in time.");
        QVERIFY(page->retryButton()->isVisible());
        QVERIFY(page->serverSettingsButton()->isVisible());
        QTest::mouseClick(page->serverSettingsButton(), Qt::LeftButton);
        QCOMPARE(toSettings, 1);
        // Once the server answers in time, a retry shows its folders.
        setWebRequestTimeout(20000);
        QTest::mouseClick(page->retryButton(), Qt::LeftButton);
        // Right after the retry, the middle shows its waiting state again.
        QVERIFY(page->middleIsWaiting());
        QTRY_VERIFY_WITH_TIMEOUT(page->subFolderRow()->isVisible(), 15000);
        QVERIFY(!page->problemPanel()->isVisible());
        QVERIFY(!page->sources[0]->folders.isEmpty());
    }

    void withoutAServerTheWebSourceSaysSo()
    {
        storeSettings("{\"groupName\":\"\"}", "");
        qunsetenv("CHOIR_TRAINER_MAKER_URL");
        // The built-in address is in force; it must not answer here, so it is pointed at a closed port
        // through the stored address being empty and the default being unreachable offline.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString gone = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close();
        // Keeps the first attempt at the built-in address short.
        setWebRequestTimeout(2000); // the built-in address is tried first and must not hold the test
        settings = reloaded();
        page = std::make_unique<MusicStorePage>(960, 614, *settings, [](const QString &, bool) {
            return QtFuture::makeReadyFuture(QString());
        });
        // The first source is aimed at the closed port before the page is shown, so the retry
        // reads from there.
        page->sources[0]->folderPath = gone + "common/";
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // click() presses the retry button directly, without a mouse event.
        page->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->problemPanel()->isVisible(), 15000);
        QVERIFY2(page->problemText()->text().startsWith("No score server is set."),
                 qPrintable(page->problemText()->text()));
        // Nothing to go to without a way to the settings.
        QVERIFY(!page->serverSettingsButton()->isVisible());
        QVERIFY(page->retryButton()->isVisible());
    }

    void aFreshMachineFromAddressToDeletion()
    {
        // The whole road through the real window: the folder icon, an address added to
        // the URL list, shown on the note sheet, saved as .mxl into "konsert", found
        // there after a restart and deleted. Nothing is written elsewhere.
        const QMap<QString, QByteArray> webBefore = snapshot(web->path());
        const QString address = server->url("/common/konsert/Ave.xml");
        // The whole main window is used here, not a page built by the test.
        auto window = std::make_unique<MyHomePage>();
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(!window->isLoading && window->contentPage());
        // The store is reached through the window's own menu button, found by its object name.
        QTest::mouseClick(window->findChild<QToolButton *>("menu:Musikk"), Qt::LeftButton);
        MusicStorePage *store = nullptr;
        QTRY_VERIFY((store = qobject_cast<MusicStorePage *>(window->contentPage())) != nullptr);
        QTRY_VERIFY(!store->isFetching);
        // The loop keeps the last source of the URL-list kind.
        int urlSource = -1;
        for (int i = 0; i < store->sources.size(); ++i) {
            urlSource = store->sources[i]->type == MusicSourceType::webLinks ? i : urlSource;
        }
        QTest::mouseClick(store->sourceRow()->picture(urlSource), Qt::LeftButton);
        QTRY_VERIFY(store->urlControls()->isVisible());
        QTest::keyClicks(store->urlControls()->findChild<QLineEdit *>(), address);
        QTest::mouseClick(store->urlControls()->findChild<QPushButton *>("addUrlToList"), Qt::LeftButton);
        QTRY_COMPARE(store->shownItems().size(), 1);

        // Saved as .mxl: the program folder's sub-folders come on consent.
        QVERIFY(pressOnRowOf(store->itemList(), 0, "Save locally"));
        // One question for all the default folders.
        QVERIFY(answer("popUpConfirm", "OK").startsWith("Create folder"));
        // A fresh program folder's sub-folders are named in the language shown.
        QVERIFY(fillSaveDialog("concert", "Ave.mxl"));
        const QString saved = tarvel + "/concert/Ave.mxl";
        QCOMPARE(answer("popUpAlert", "OK"), "Save file | The file \"" + saved + "\" was saved");
        // The web .xml score is stored as a zip with one score.xml entry.
        QCOMPARE(zipEntries(saved), QStringList{"score.xml"});

        // Shown on the note sheet, and remembered.
        store = qobject_cast<MusicStorePage *>(window->contentPage());
        doubleClickRow(store->itemList(), 0);
        // Opening the score switches the window to the note sheet.
        QTRY_COMPARE(window->contentPageKey, AppPage::noteSheet);
        QCOMPARE(window->score.parts.size(), std::size_t(1));
        // The remembered location is the web address that was opened, not the saved copy.
        QCOMPARE(window->userSettings.musicStoreSettings->lastFileLocation, address);
        // The settings are saved explicitly before the window goes away, so the next window can
        // read them.
        QVERIFY(waitOnEventLoop(window->userSettings.saveSettings(), 5000));
        window.reset();
        // Widgets deleted later are flushed, so the old window is gone before the new one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // After a restart it is in "concert", and it can be deleted.
        window = std::make_unique<MyHomePage>();
        window->resize(1000, 700);
        window->show();
        QTRY_VERIFY(!window->isLoading && window->contentPage());
        QTest::mouseClick(window->findChild<QToolButton *>("menu:Musikk"), Qt::LeftButton);
        QTRY_VERIFY((store = qobject_cast<MusicStorePage *>(window->contentPage())) != nullptr);
        QTRY_VERIFY(!store->isFetching);
        // The URL list was the last source chosen, so it is selected again.
        QCOMPARE(store->sources[store->sourceIndex]->type, MusicSourceType::webLinks);
        QCOMPARE(labels(store->shownItems()), QStringList{address});
        int local = -1;
        for (int i = 0; i < store->sources.size(); ++i) {
            // The loop keeps the last source of the program-folder kind.
            local = store->sources[i]->type == MusicSourceType::local ? i : local;
        }
        QTest::mouseClick(store->sourceRow()->picture(local), Qt::LeftButton);
        QTRY_VERIFY(!store->isFetching && store->subFolderRow()->isVisible());
        // The folders by name: concert, favourites, standard repertoire, warm-up.
        QTest::mouseClick(store->subFolderRow()->picture(0), Qt::LeftButton);
        QTRY_COMPARE(paths(store->shownItems()), QStringList{saved});
        // The row is labelled by the score's own title with the file name after it.
        QCOMPARE(labels(store->shownItems()), QStringList{QString::fromUtf8("Sørgesang (Ave.mxl)")});
        clickRow(store->itemList(), 0);
        QTest::keyClick(store->itemList(), Qt::Key_Delete);
        QCOMPARE(answer("popUpConfirm", "OK"), QStringLiteral("Delete file | Do you want to delete \"Ave.mxl\"?"));
        QCOMPARE(answer("popUpAlert", "OK"), "Delete file | The file \"" + saved + "\" was deleted");
        QVERIFY(!QFileInfo::exists(saved));

        // Only the program folder and the preferences were written.
        for (const QString &path : snapshot(home->home()).keys()) {
            QVERIFY2(path.startsWith("Documents") || path.startsWith("config"), qPrintable(path));
            if (path.startsWith("Documents/")) {
                QVERIFY2(path.startsWith("Documents/tarvel"), qPrintable(path));
            }
        }
        // The served folder is byte for byte as it was.
        QCOMPARE(snapshot(web->path()), webBefore);
        window.reset();
    }
};

UI_TEST_MAIN(MusicStorePageTest, "musicstore_page_test")
#include "musicstore_page_test.moc"
