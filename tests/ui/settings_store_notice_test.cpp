// What the singer is told about the settings store, as they meet it: changes that
// cannot be kept (a settings folder where nothing can be written), and stored values
// that could not be read and were set back. Each once, in the language chosen.
#include "app/my_home_page.h"
#include "core/dictionary/dictionary.h"
#include "core/settings/preferences_file.h"
#include "core/settings/settings.h"
#include "home_helpers.h"
#include "test_support.h"
#include "ui/pages/settings_page.h"
#include "ui_test_registry.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSlider>
#include <QtTest>

using testsupport::IsolatedHome;
using testsupport::LogCapture;

namespace {

// Reads the fixture settings/solveig_<name>.json and swaps its exact, space-free
// "language":"Svensk" pair for the given language. For example, ("User", "English") yields the
// User document with "language":"English". If the file cannot be opened, only a warning is printed
// and readAll gives empty text.
QString solveigDocument(const QString &name, const QString &language)
{
    QFile file(testsupport::dataPath(QStringLiteral("settings/solveig_%1.json").arg(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("no fixture %s", qPrintable(file.fileName()));
    }
    return QString::fromUtf8(file.readAll())
        .replace(QStringLiteral("\"language\":\"Svensk\""), QStringLiteral("\"language\":\"%1\"").arg(language));
}

void storeDocuments(const QString &user, const QString &musicStore)
{
    // QSettings writes on destruction at the end of this scope, so both documents are on disk
    // before the home page is built and reads them.
    QSettings store(preferencesStorePath(), QSettings::IniFormat);
    store.setValue(QStringLiteral("User"), user);
    store.setValue(QStringLiteral("MusicStore"), musicStore);
}

// Counts only visible top-level widgets named popUpError, so a closed notice no longer counts; the
// tests use this to prove a notice was shown once or not at all.
int shownErrors()
{
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        count += w->objectName() == QLatin1String("popUpError") && w->isVisible() ? 1 : 0;
    }
    return count;
}

QString sentenceOf(QDialog *dialog)
{
    // A missing label gives empty text, so the comparison below fails instead of dereferencing
    // null.
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("sentence"));
    return label ? label->text() : QString();
}

QString detailsOf(QDialog *dialog)
{
    auto *details = dialog->findChild<QPlainTextEdit *>(QStringLiteral("details"));
    return details ? details->toPlainText() : QString();
}

// Lets dictionary.holds accept pieces that start with '/', such as the blocked folder, as not
// needing a translation; " /tmp/x" passes after trimming.
bool isPath(const QString &piece) { return piece.trimmed().startsWith(QLatin1Char('/')); }

} // namespace

class SettingsStoreNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void changesThatCannotBeKeptAreToldOnce_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Svensk") << QStringLiteral("Svensk");
        QTest::newRow("English") << QStringLiteral("English");
    }

    void changesThatCannotBeKeptAreToldOnce()
    {
        QFETCH(QString, language);
        IsolatedHome home;
        storeDocuments(solveigDocument(QStringLiteral("User"), language),
                       solveigDocument(QStringLiteral("MusicStore"), language));
        auto page = homes::shownHome();
        QCOMPARE(shownErrors(), 0);
        // Preset 2 is the one stored in the fixture, so this confirms the stored documents were
        // read without a notice.
        QCOMPARE(page->userSettings.settings->currentPreset, 2);

        // The settings folder becomes a file: nothing can be written there, for root too.
        const QString folder = QFileInfo(preferencesStorePath()).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        // The removed folder is recreated as an empty file at the same path, so saving cannot
        // create the folder.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogCapture log;

        // The singer chooses the soprano preset on the settings page.
        page->_setContentPage(AppPage::settings);
        SettingsPage *settings = nullptr;
        // The assignment is retried inside QTRY_VERIFY until the page switch has produced a
        // SettingsPage.
        QTRY_VERIFY((settings = qobject_cast<SettingsPage *>(page->contentPage())) != nullptr);
        settings->choosePreset(0);
        QDialog *error = nullptr;
        QTRY_VERIFY((error = dialogs::visibleDialog(QStringLiteral("popUpError"))) != nullptr);
        Dictionary dictionary;
        dictionary.setDictionary(language);
        const QString sentence = sentenceOf(error);
        // The expected sentence is built from the same dictionary, cause and folder, so both
        // languages check one rule.
        QCOMPARE(sentence, changesNotKeptSentence(dictionary, {PreferencesWriteCause::folderNotMade, folder, {}}));
        QVERIFY2(sentence.contains(folder), qPrintable(sentence));
        QVERIFY2(dictionary.holds(sentence, isPath), qPrintable(sentence));
        // The details carry the exact reason, while the sentence stays in dictionary words plus
        // the path.
        QVERIFY2(detailsOf(error).contains(folder + QStringLiteral(" is a file, not a folder")),
                 qPrintable(detailsOf(error)));
        QVERIFY(dialogs::press(error, dictionary.text(TextKey::ok)));
        QTRY_COMPARE(shownErrors(), 0);

        // The bass slider moved step by step: every save fails the same way, nothing more is shown.
        QSlider *bass = settings->levelSlider(3);
        QVERIFY(bass);
        bass->setFocus();
        // Failures logged before the slider moves include the one from choosing the preset; only
        // later lines are counted as new.
        const qsizetype failedBefore = log.lines().filter(QStringLiteral("saveSettings: ")).size();
        for (int step = 0; step < 3; ++step) {
            QTest::keyClick(bass, Qt::Key_Right);
            // Each step waits longer than the save spacing, so every key press can start a save of
            // its own.
            QTest::qWait(UserSettings::saveSpacingMs + 100);
        }
        // At least two further failed saves must appear while no second notice is shown. This is
        // the "told once" rule.
        QTRY_VERIFY(log.lines().filter(QStringLiteral("saveSettings: ")).size() >= failedBefore + 2);
        QCOMPARE(shownErrors(), 0);
        QVERIFY(!log.contains(QStringLiteral("another copy")));
        // The changes are in force for this run.
        QCOMPARE(page->userSettings.settings->currentPreset, 0);
        QCOMPARE(page->userSettings.settings->presets[0].instruments[3].soundLevel, 23.0);
    }

    void valuesSetBackAreToldAtTheStart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Svensk") << QStringLiteral("Svensk");
        QTest::newRow("English") << QStringLiteral("English");
    }

    void valuesSetBackAreToldAtTheStart()
    {
        QFETCH(QString, language);
        IsolatedHome home;
        // One level written as a text, one list label as a number.
        storeDocuments(solveigDocument(QStringLiteral("User"), language)
                           .replace(QStringLiteral("\"soundLevel\":70.0"), QStringLiteral("\"soundLevel\":\"70\"")),
                       solveigDocument(QStringLiteral("MusicStore"), language)
                           .replace(QStringLiteral("\"label\":\"Kyrie\""), QStringLiteral("\"label\":404")));
        auto page = homes::shownHome();
        QDialog *error = nullptr;
        QTRY_VERIFY((error = dialogs::visibleDialog(QStringLiteral("popUpError"))) != nullptr);
        // Both unreadable parts are reported in one notice, not one notice each.
        QCOMPARE(shownErrors(), 1);
        Dictionary dictionary;
        dictionary.setDictionary(language);
        const QString sentence = sentenceOf(error);
        // The sentence names presets and lists together, in the order given here.
        QCOMPARE(sentence, settingsResetSentence(dictionary, {SettingsPart::presets, SettingsPart::lists}));
        QVERIFY2(dictionary.holds(sentence), qPrintable(sentence));
        QVERIFY2(detailsOf(error).contains(QStringLiteral("\"soundLevel\" is not a number")), qPrintable(detailsOf(error)));
        QVERIFY2(detailsOf(error).contains(QStringLiteral("\"label\" is not a text")), qPrintable(detailsOf(error)));
        // The rest is as the singer left it.
        const Settings &user = *page->userSettings.settings;
        // Values outside the reset parts are kept as stored; the counts below check that the lists
        // themselves survived.
        QCOMPARE(user.userName, QStringLiteral("Solveig"));
        QCOMPARE(user.groupName, QString::fromUtf8("Kammerkor øst Nord"));
        QCOMPARE(user.language, language);
        QCOMPARE(user.currentPreset, 2);
        QCOMPARE(page->userSettings.musicStoreSettings->items.size(), 3);
        QCOMPARE(page->userSettings.musicStoreSettings->webItems.size(), 2);
        QCOMPARE(page->windowTitle(), dictionary.appTitle());
        QVERIFY(dialogs::press(error, dictionary.text(TextKey::ok)));
        QTRY_COMPARE(shownErrors(), 0);

        // Told once: other pages do not tell it again.
        page->_setContentPage(AppPage::settings);
        QTRY_VERIFY(qobject_cast<SettingsPage *>(page->contentPage()) != nullptr);
        page->_setContentPage(AppPage::start);
        // The wait gives a late notice time to appear before the count is checked.
        QTest::qWait(100);
        QCOMPARE(shownErrors(), 0);
    }
};

UI_TEST_MAIN(SettingsStoreNoticeTest, "settings_store_notice_test")
#include "settings_store_notice_test.moc"
