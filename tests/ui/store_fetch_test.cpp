// The music store while a score is on its way and when a folder cannot be
// listed, in the whole window against a real web server on 127.0.0.1 that
// holds its answers back: the store shows which score is coming and offers to
// cancel it; a score that comes after the singer went on to another page
// becomes the score without taking them away, and the menu marks the page
// shown; a later request replaces an earlier one; a folder whose listing
// failed says so and is read again when chosen again or tried again.
#include "app/my_home_page.h"
#include "core/files/future_wait.h"
#include "folder_server.h"
#include "home_helpers.h"
#include "store_support.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/kit/lists.h"
#include "ui/kit/text_page.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/pages/image_page.h"
#include "ui/pages/musicstore_page.h"
#include "ui/pages/piano_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/xmleditor_page.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::dataPath;
using testsupport::IsolatedHome;
using testsupport::LogCapture;
using namespace storesupport;

namespace {

// How long the server holds back every answer under a folder named "slow...".
constexpr double slowSeconds = 2.0;

void storeSettings(const QString &user, const QString &musicStore)
{
    QSettings store(preferencesStorePath(), QSettings::IniFormat);
    store.setValue("User", user);
    store.setValue("MusicStore", musicStore);
}

QByteArray fixture(const QString &name) { return readFile(dataPath(name)); }

MusicStorePage *storePage(MyHomePage &home) { return qobject_cast<MusicStorePage *>(home.contentPage()); }

// Clicks the menu icon of key; whether the window shows that page afterwards.
bool choose(MyHomePage &home, const QString &key)
{
    auto *button = home.findChild<QToolButton *>(QStringLiteral("menu:") + key);
    if (!button) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([&] { return pageTitle(home.contentPageKey) == key && home.contentPage(); }, 5000);
}

// The position of key in the menu, left to right.
int menuIndex(MyHomePage &home, const QString &key)
{
    const QList<MenuItem> items = home.menuLine()->items();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].label == key) {
            return i;
        }
    }
    return -2;
}

// Asks the store for the score at address with the URL field's show button; whether the fetch began.
bool askFor(MyHomePage &home, const QString &address)
{
    MusicStorePage *page = storePage(home);
    auto *show = page ? page->findChild<QPushButton *>(QStringLiteral("viewUrlNotes")) : nullptr;
    if (!show || !show->isVisible()) {
        return false;
    }
    page->urlField.setText(address);
    QTest::mouseClick(show, Qt::LeftButton);
    return QTest::qWaitFor([&] { return home.scoreFetch.location() == address; }, 5000);
}

bool anAlertIsOpen()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w) && w->isVisible()) {
            return true;
        }
    }
    return false;
}

} // namespace

class StoreFetchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> web;
    std::unique_ptr<FolderServer> server;
    std::unique_ptr<IsolatedHome> isolated;

    // The window on the store's list of web addresses (the third source without a group).
    std::unique_ptr<MyHomePage> storeOnUrlList(const QString &language = QStringLiteral("English"))
    {
        storeSettings(QStringLiteral("{\"userName\":\"a\",\"groupName\":\"\",\"language\":\"%1\"}").arg(language),
                      "{\"selectedSourceIndex\":\"2\"}");
        auto home = homes::shownHome();
        if (!choose(*home, "Musikk") || !QTest::qWaitFor([&] { return !storePage(*home)->isFetching; }, 10000)) {
            qWarning("the store did not open on the URL list");
        }
        return home;
    }

private slots:
    void initTestCase()
    {
        web = std::make_unique<QTemporaryDir>();
        const QString r = web->path();
        writeFile(r + "/slow/Ave.xml", fixture("files/ave.xml"));
        writeFile(r + "/slow/Two.xml", fixture("notesheet/two_measures.musicxml").replace("musicxml", "xml"));
        writeFile(r + "/fast/Two.xml", fixture("notesheet/two_measures.musicxml"));
        writeFile(r + "/common/konsert/Ave.xml", fixture("files/ave.xml"));
        writeFile(r + "/common/oppvarming/Two.xml", fixture("notesheet/two_measures.musicxml"));
        server = std::make_unique<FolderServer>(r, slowSeconds);
        QVERIFY2(server->ok(), qPrintable(server->error));
    }

    void init()
    {
        isolated = std::make_unique<IsolatedHome>();
        qputenv("CHOIR_TRAINER_MAKER_URL", server->url().toUtf8());
    }

    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w)) {
                w->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("CHOIR_TRAINER_MAKER_URL");
        isolated.reset();
    }

    void theStoreShowsTheScoreOnItsWayAndOpensItOnTheNoteSheet_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("coming");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("English") << "English" << QString::fromUtf8("Fetching Ave.xml …") << "Cancel";
        QTest::newRow("Svensk") << "Svensk" << QString::fromUtf8("Hämtar Ave.xml …") << "Avbryt";
    }

    void theStoreShowsTheScoreOnItsWayAndOpensItOnTheNoteSheet()
    {
        QFETCH(QString, language);
        QFETCH(QString, coming);
        QFETCH(QString, cancel);
        auto home = storeOnUrlList(language);
        MusicStorePage *page = storePage(*home);
        QVERIFY(page);
        QVERIFY(!page->fetchPanel()->isVisible());
        const QString slow = server->url("/slow/Ave.xml");
        QVERIFY(askFor(*home, slow));
        // Which score, that it is coming, and a way to give it up, while the server holds it back.
        QTRY_VERIFY(page->fetchPanel()->isVisible());
        QVERIFY(home->scoreFetch.running());
        QCOMPARE(page->fetchText()->text(), coming);
        QCOMPARE(page->fetchText()->toolTip(), slow);
        QVERIFY(page->cancelFetchButton()->isVisible());
        QCOMPARE(page->cancelFetchButton()->text(), cancel);
        QCOMPARE(home->menuLine()->current(), menuIndex(*home, "Musikk"));

        // Still on the store when it comes: the note sheet shows it, and the menu marks the sheet.
        QTRY_VERIFY_WITH_TIMEOUT(home->contentPageKey == AppPage::noteSheet, 20000);
        QVERIFY(!home->scoreFetch.running());
        QCOMPARE(home->scoreLocation, slow);
        auto *sheet = qobject_cast<NoteSheetPage *>(home->contentPage());
        QVERIFY(sheet);
        QCOMPARE(sheet->scoreLocation, slow);
        QCOMPARE(home->menuLine()->current(), menuIndex(*home, "NoteArk"));
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, slow);
    }

    // The tester's case: a slow score asked for, then another page chosen while it comes.
    void aScoreThatComesAfterTheSingerLeftDoesNotTakeThemAway_data()
    {
        QTest::addColumn<QString>("wentTo");
        // The page stays as it is (what is typed or read on it too); only the note sheet, whose
        // view is of the score, is made anew with the new score, and the singer stays there.
        QTest::addColumn<bool>("samePage");
        QTest::newRow("settings") << "Oppsett" << true;
        QTest::newRow("start") << "Tarvel" << true;
        QTest::newRow("piano") << "Piano" << true;
        QTest::newRow("MusicXML text") << "MusicXML" << true;
        QTest::newRow("note sheet") << "NoteArk" << false;
    }

    void aScoreThatComesAfterTheSingerLeftDoesNotTakeThemAway()
    {
        QFETCH(QString, wentTo);
        QFETCH(bool, samePage);
        auto home = storeOnUrlList();
        const QString slow = server->url("/slow/Ave.xml");
        QVERIFY(askFor(*home, slow));

        // The window is not held while the score comes: the menu switches at once.
        QVERIFY(choose(*home, wentTo));
        QVERIFY2(home->scoreFetch.running(), "the page switched only after the score came");
        QCOMPARE(home->menuLine()->current(), menuIndex(*home, wentTo));
        const QPointer<QWidget> shown = home->contentPage();

        QTRY_VERIFY_WITH_TIMEOUT(!home->scoreFetch.running(), 20000);
        QTest::qWait(200); // anything still queued for the window has happened
        // It is the score now ...
        QCOMPARE(home->scoreLocation, slow);
        QVERIFY(!home->score.parts.empty());
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, slow);
        // ... but the singer is where they went, and the menu marks that page.
        QCOMPARE(pageTitle(home->contentPageKey), wentTo);
        QCOMPARE(home->menuLine()->current(), menuIndex(*home, wentTo));
        QCOMPARE(shown == home->contentPage(), samePage);
        if (auto *text = qobject_cast<XmlEditorPage *>(home->contentPage())) {
            // Still the text the singer was reading; opened again, the page shows the new score's.
            QVERIFY(text->location != slow);
            QVERIFY(choose(*home, "Tarvel"));
            QVERIFY(choose(*home, "MusicXML"));
            QCOMPARE(qobject_cast<XmlEditorPage *>(home->contentPage())->location, slow);
        }
        if (auto *sheet = qobject_cast<NoteSheetPage *>(home->contentPage())) {
            QCOMPARE(sheet->scoreLocation, slow);
        }
        QVERIFY(!anAlertIsOpen());

        // Back on the store after the score came: a later request is taken to the sheet again.
        QVERIFY(choose(*home, "Musikk"));
        QVERIFY(!storePage(*home)->fetchPanel()->isVisible());
    }

    void aStoreOpenedAgainShowsTheScoreStillOnItsWay()
    {
        auto home = storeOnUrlList();
        const QString slow = server->url("/slow/Ave.xml");
        QVERIFY(askFor(*home, slow));
        QVERIFY(choose(*home, "Oppsett"));
        QVERIFY(choose(*home, "Musikk"));
        QVERIFY(home->scoreFetch.running());
        MusicStorePage *page = storePage(*home);
        QTRY_VERIFY(page->fetchPanel()->isVisible());
        QCOMPARE(page->fetchText()->text(), QString::fromUtf8("Fetching Ave.xml …"));
        // Back where it was asked for: the score is taken to the sheet as if the singer never left.
        QTRY_VERIFY_WITH_TIMEOUT(home->contentPageKey == AppPage::noteSheet, 20000);
        QCOMPARE(home->scoreLocation, slow);
        QCOMPARE(home->menuLine()->current(), menuIndex(*home, "NoteArk"));
    }

    void aLaterRequestReplacesTheOneOnItsWay_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("slow, then fast") << "/slow/Ave.xml" << "/fast/Two.xml";
        QTest::newRow("slow, then slow") << "/slow/Ave.xml" << "/slow/Two.xml";
        QTest::newRow("the same again") << "/slow/Ave.xml" << "/slow/Ave.xml";
    }

    void aLaterRequestReplacesTheOneOnItsWay()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        auto home = storeOnUrlList();
        LogCapture log;
        // Every score the window showed, in order.
        QStringList shownScores;
        connect(home.get(), &MyHomePage::contentPageChanged, this,
                [&] { shownScores << home->scoreLocation; });
        QVERIFY(askFor(*home, server->url(first)));
        QVERIFY(askFor(*home, server->url(second)));
        QCOMPARE(storePage(*home)->fetchText()->toolTip(), server->url(second));

        QTRY_VERIFY_WITH_TIMEOUT(home->contentPageKey == AppPage::noteSheet, 20000);
        QCOMPARE(home->scoreLocation, server->url(second));
        // Long enough for the first answer to have come, had it been waited for.
        QTest::qWait(int(slowSeconds * 1000) + 1000);
        QCOMPARE(home->scoreLocation, server->url(second));
        QCOMPARE(shownScores.count(server->url(first)), first == second ? int(shownScores.size()) : 0);
        QVERIFY(shownScores.contains(server->url(second)));
        QVERIFY(log.contains("openScore: " + server->url(first) + " dropped"));
        QVERIFY(log.contains("ScoreFetch: " + server->url(first) + " replaced by " + server->url(second)));
        QVERIFY(!anAlertIsOpen());
    }

    void cancellingDropsTheScoreOnItsWay()
    {
        auto home = storeOnUrlList();
        LogCapture log;
        MusicStorePage *page = storePage(*home);
        const QString slow = server->url("/slow/Ave.xml");
        QVERIFY(askFor(*home, slow));
        QTRY_VERIFY(page->fetchPanel()->isVisible());
        QTest::mouseClick(page->cancelFetchButton(), Qt::LeftButton);
        QVERIFY(!home->scoreFetch.running());
        QVERIFY(!page->fetchPanel()->isVisible());
        QTest::qWait(int(slowSeconds * 1000) + 1000);
        // Nothing came of it: no score, no other page, no error.
        QCOMPARE(home->contentPageKey, AppPage::musicStore);
        QCOMPARE(storePage(*home), page);
        QCOMPARE(home->scoreLocation, QString());
        QVERIFY(!anAlertIsOpen());
        QVERIFY(log.contains("ScoreFetch: " + slow + " cancelled"));
        QVERIFY(log.contains("openScore: " + slow + " dropped"));

        // The store asks again as before.
        QVERIFY(askFor(*home, server->url("/fast/Two.xml")));
        QTRY_VERIFY_WITH_TIMEOUT(home->contentPageKey == AppPage::noteSheet, 20000);
        QCOMPARE(home->scoreLocation, server->url("/fast/Two.xml"));
    }

    // An address typed with its scheme in capitals is fetched from the server, path as typed.
    void anAddressInCapitalsOpens()
    {
        auto home = storeOnUrlList();
        const QString address = QString(server->url("/fast/Two.xml")).replace("http://", "HTTP://");
        MusicStorePage *page = storePage(*home);
        page->urlField.setText(address);
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("addUrlToList")), Qt::LeftButton);
        QCOMPARE(paths(page->shownItems()), QStringList{address});
        QVERIFY(askFor(*home, address));
        QTRY_VERIFY_WITH_TIMEOUT(home->contentPageKey == AppPage::noteSheet, 20000);
        QCOMPARE(home->scoreLocation, address);
        QVERIFY(!home->score.parts.empty());
        QVERIFY(!anAlertIsOpen());
    }

    // The tester's case: a folder chosen while the server is down, chosen again once it is up.
    void aFolderThatCouldNotBeListedSaysSoAndIsReadAgain_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notListed");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("tryAgain");
        QTest::newRow("English") << "English" << "The scores in oppvarming could not be listed."
                                 << "it refused the connection." << "Try again";
        QTest::newRow("Norsk") << "Norsk" << "Notene i oppvarming kunne ikke listes opp."
                               << "den avviste tilkoblingen." << QString::fromUtf8("Prøv igjen");
    }

    void aFolderThatCouldNotBeListedSaysSoAndIsReadAgain()
    {
        QFETCH(QString, language);
        QFETCH(QString, notListed);
        QFETCH(QString, refused);
        QFETCH(QString, tryAgain);
        // A server of its own, stopped and started again on the same port.
        auto folders = std::make_unique<FolderServer>(web->path(), slowSeconds);
        QVERIFY2(folders->ok(), qPrintable(folders->error));
        const int port = folders->port;
        qputenv("CHOIR_TRAINER_MAKER_URL", folders->url().toUtf8());
        storeSettings(QStringLiteral("{\"userName\":\"a\",\"groupName\":\"\",\"language\":\"%1\"}").arg(language),
                      "{\"selectedSourceIndex\":\"0\",\"selectedSubFolderIndex\":\"0\"}");
        auto home = homes::shownHome();
        QVERIFY(choose(*home, "Musikk"));
        MusicStorePage *page = storePage(*home);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching && !page->listIsWaiting(), 10000);
        QCOMPARE(labels(page->subFolderRow()->model().items), (QStringList{"konsert", "oppvarming"}));
        QCOMPARE(labels(page->shownItems()), QStringList{"Ave.xml"});

        const auto chooseFolder = [&](int index) {
            QSignalSpy shown(page, &MusicStorePage::itemsShown);
            QTest::mouseClick(page->subFolderRow()->picture(index), Qt::LeftButton);
            return shown.wait(10000);
        };
        const auto restart = [&] {
            folders = std::make_unique<FolderServer>(web->path(), slowSeconds, 4 * 1024 * 1024, 1.0, port);
            return folders->ok();
        };
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);

        // Down: the folder says it could not be read and why, never that it is empty.
        folders.reset();
        QVERIFY(chooseFolder(1));
        QVERIFY(page->listingProblemPanel()->isVisible());
        QCOMPARE(page->listingProblemText()->text().section('\n', 0, 0), notListed);
        QVERIFY2(page->listingProblemText()->text().contains(address), qPrintable(page->listingProblemText()->text()));
        QVERIFY2(page->listingProblemText()->text().endsWith(refused), qPrintable(page->listingProblemText()->text()));
        QCOMPARE(page->retryListingButton()->text(), tryAgain);
        QVERIFY(page->shownItems().isEmpty());
        QVERIFY(!page->itemsMessage()->isVisible());

        // Up again: choosing the same folder again reads it.
        QVERIFY2(restart(), qPrintable(folders->error));
        QVERIFY(chooseFolder(1));
        QCOMPARE(labels(page->shownItems()), QStringList{"Two.xml"});
        QVERIFY(!page->listingProblemPanel()->isVisible());

        // Down and up once more: "Try again" reads it as well.
        folders.reset();
        QVERIFY(chooseFolder(0));
        QVERIFY(page->listingProblemPanel()->isVisible());
        QVERIFY2(restart(), qPrintable(folders->error));
        QSignalSpy shown(page, &MusicStorePage::itemsShown);
        QTest::mouseClick(page->retryListingButton(), Qt::LeftButton);
        QVERIFY(shown.wait(10000));
        QCOMPARE(labels(page->shownItems()), QStringList{"Ave.xml"});

        // A folder that is there but holds no scores is still told as empty.
        QVERIFY(QDir(web->path()).mkpath("common/tom"));
        // (Listed as a sub-folder only when the source is read again.)
        QTest::mouseClick(page->sourceRow()->picture(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching && !page->listIsWaiting(), 10000);
        const int empty = int(labels(page->subFolderRow()->model().items).indexOf("tom"));
        QVERIFY(empty >= 0);
        QVERIFY(chooseFolder(empty));
        QVERIFY(page->itemsMessage()->isVisible());
        QVERIFY(!page->listingProblemPanel()->isVisible());
        QDir(web->path() + "/common/tom").removeRecursively();
    }
};

UI_TEST_MAIN(StoreFetchTest, "store_fetch_test")
#include "store_fetch_test.moc"
