// Every text the window shows is in the dictionary of the chosen language: the
// whole window is walked under each of the five languages (every page, the
// panels, the banners, the dialogs with their buttons, the progress of the
// practice tracks, an error with its details) and each label, button, tooltip,
// placeholder, list entry and window title is looked up. Names of scores,
// parts, folders and files are the singer's own and pass as they are.
#include "app/my_home_page.h"
#include "core/model/music_model.h"
#include "core/dictionary/dictionary.h"
#include "core/settings/preferences_file.h"
#include "core/settings/settings.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/pages/musicstore_page.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/pages/settings_page.h"
#include "ui/notesheet/practice_tracks_dialog.h"
#include "core/audio/singing/singalong_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

using testsupport::IsolatedHome;

namespace {

// Looks up what the window shows in one language and keeps what is not there.
class Walker {
public:
    explicit Walker(const QString &language)
    {
        dictionary.setDictionary(language);
        for (const auto &entry : languages()) {
            names << entry.first; // the language chooser names each language in itself
        }
        names << QStringLiteral("Tarvel"); // the start page's title and the maker's source: a name
    }

    Dictionary dictionary;
    QStringList names;
    QStringList missing;

    bool isName(const QString &text) const
    {
        static const QRegularExpression noteName(QStringLiteral("^[A-G][#b\u266F\u266D]?\\d$"));
        // Paths and addresses, also the program's folder as its questions name it ("tarvel/konsert").
        static const QRegularExpression path(QStringLiteral("^(/|https?://|file:|tarvel(/|$))"));
        QString trimmed = text.trimmed();
        if (trimmed.endsWith(QLatin1Char(':'))) {
            trimmed.chop(1); // a name as a label: "Chorus Testus: "
        }
        return names.contains(trimmed) || noteName.match(trimmed).hasMatch() || path.match(trimmed).hasMatch();
    }

    void check(const QString &where, const QString &text)
    {
        if (text.trimmed().isEmpty()) {
            return;
        }
        if (!dictionary.holds(text, [this](const QString &piece) { return isName(piece); })) {
            const QString entry = where + QStringLiteral(": \"") + text + QLatin1Char('"');
            if (!missing.contains(entry)) {
                missing << entry;
            }
        }
    }

    // Every text of the widget and its children, shown or waiting to be shown.
    void walk(const QString &where, QWidget *root)
    {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            const QString at = where + QLatin1Char('/') + (w->objectName().isEmpty()
                                                               ? QString::fromLatin1(w->metaObject()->className())
                                                               : w->objectName());
            check(at, w->toolTip());
            if (w->isWindow()) {
                check(at + QStringLiteral("[title]"), w->windowTitle());
            }
            if (auto *label = qobject_cast<QLabel *>(w)) {
                const bool rich = label->textFormat() == Qt::RichText
                                  || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
                check(at, rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text());
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                check(at, QString(button->text()).remove(QLatin1Char('&')));
            } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
                check(at + QStringLiteral("[placeholder]"), edit->placeholderText());
            } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
                check(at + QStringLiteral("[placeholder]"), combo->placeholderText());
                for (int i = 0; i < combo->count(); ++i) {
                    check(at + QStringLiteral("[item]"), combo->itemText(i));
                }
            } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
                check(at, group->title());
            } else if (auto *text = qobject_cast<QPlainTextEdit *>(w)) {
                check(at + QStringLiteral("[placeholder]"), text->placeholderText());
                // The file's own text and an error's details are not the program's words.
                if (w->objectName() != QLatin1String("details") && !text->toPlainText().startsWith(QLatin1Char('<'))) {
                    check(at, text->toPlainText());
                }
            }
        }
    }

    // The home page and every window open beside it (dialogs, progress).
    void walkAll(const QString &where, QWidget *home)
    {
        walk(where, home);
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != home && top->isVisible()) {
                walk(where + QStringLiteral(" > ") + top->objectName(), top);
            }
        }
    }
};

QDialog *waitForDialog(const QString &name)
{
    QDialog *found = nullptr;
    QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == name && w->isVisible()) {
                    found = qobject_cast<QDialog *>(w);
                }
            }
            return found != nullptr;
        },
        5000);
    return found;
}

// Closes the dialog by the button of that text (it must be there: a missing button is a gap too).
bool pressButton(QDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

bool showPage(MyHomePage &home, AppPage key)
{
    QSignalSpy changed(&home, &MyHomePage::contentPageChanged);
    home._setContentPage(key);
    return QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10000) && home.contentPageKey == key
           && home.contentPage();
}

// The window shown on settings that store language (as its name), once it shows a page; null when it never does.
std::unique_ptr<MyHomePage> homeStoredIn(const QString &language)
{
    {
        QSettings store(preferencesStorePath(), QSettings::IniFormat);
        store.setValue(QStringLiteral("User"), QStringLiteral("{\"language\":\"%1\"}").arg(language));
    }
    auto page = std::make_unique<MyHomePage>();
    page->show();
    if (!QTest::qWaitFor([&] { return !page->isLoading && page->contentPage(); }, 10000)) {
        return nullptr;
    }
    return page;
}

} // namespace

class ShownTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The maker's server answers nothing, at once: the store shows its empty state.
        qputenv("CHOIR_TRAINER_MAKER_URL", "http://127.0.0.1:9/");
    }

    void everyShownTextIsInTheDictionary_data()
    {
        QTest::addColumn<QString>("language");
        for (const auto &entry : languages()) {
            QTest::newRow(entry.first.toUtf8().constData()) << entry.first;
        }
    }

    void everyShownTextIsInTheDictionary()
    {
        QFETCH(QString, language);
        IsolatedHome home;
        Walker walker(language);

        auto page = std::make_unique<MyHomePage>();
        page->resize(1100, 760);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading && page->contentPage(); }, 10000));
        Settings &settings = *page->userSettings.settings;
        settings.language = language;
        settings.dictionary.setDictionary(language);
        walker.names << settings.groupName << settings.userName;

        // The start page, the settings, the piano.
        QVERIFY(showPage(*page, AppPage::start));
        walker.walkAll(QStringLiteral("start"), page.get());
        QVERIFY(showPage(*page, AppPage::settings));
        walker.walkAll(QStringLiteral("settings"), page.get());
        QVERIFY(showPage(*page, AppPage::piano));
        walker.walkAll(QStringLiteral("piano"), page.get());

        // A score that will not open: one sentence, its details behind the button.
        page->openScore(home.home() + QStringLiteral("/nothing-here.musicxml"));
        QDialog *error = waitForDialog(QStringLiteral("popUpError"));
        QVERIFY(error);
        walker.walkAll(QStringLiteral("error"), page.get());
        QVERIFY(pressButton(error, walker.dictionary.text(TextKey::details)));
        QVERIFY(pressButton(error, walker.dictionary.text(TextKey::ok)));

        // The note sheet with a score, its panels, banners and the practice tracks' progress.
        const QString scorePath = QDir(home.home()).filePath(QStringLiteral("repeat_verses.musicxml"));
        QVERIFY(QFile::copy(testsupport::dataPath(QStringLiteral("notesheet/repeat_verses.musicxml")), scorePath));
        const QFuture<QString> opened = page->openScore(scorePath);
        QVERIFY(QTest::qWaitFor([&] { return opened.isFinished(); }, 10000));
        QCOMPARE(opened.result(), QString());
        walker.names << page->score.title;
        for (const auto &part : page->score.parts) {
            walker.names << part->id << part->partName << part->partAbbreviation;
        }
        QVERIFY(showPage(*page, AppPage::noteSheet));
        auto *sheet = qobject_cast<NoteSheetPage *>(page->contentPage());
        QVERIFY(sheet);
        walker.walkAll(QStringLiteral("note sheet"), page.get());
        sheet->toggleSavedNumbers(); // nothing saved yet: it says how to save a measure
        walker.walkAll(QStringLiteral("no saved numbers"), page.get());
        sheet->toggleSliders();
        sheet->tapNumberBox();
        sheet->saveNumber();
        sheet->toggleSavedNumbers();
        sheet->togglePlayOrder();
        walker.walkAll(QStringLiteral("note sheet panels"), page.get());
        sheet->togglePlayOrder();
        sheet->setSingAlong(true); // no voice has its microphone on: the banner says so
        walker.walkAll(QStringLiteral("sing along"), page.get());
        sheet->showSingAlongSummary();
        walker.walkAll(QStringLiteral("sing-along summary"), page.get());
        sheet->closeSingAlongSummary();
        // The progress panel with two kept runs, the plan's loop and its offers.
        {
            const Part &part = *page->score.parts.front();
            const auto sung = [&](int flatMeasure) {
                SingAlongResult result{0, part.partName, {}};
                for (const WrittenNote &n : writtenNotes(part)) {
                    const bool flat = n.measureIndex == flatMeasure;
                    result.grading.notes.push_back({n, n.midi - (flat ? 1.0 : 0.0), flat ? -100.0 : 0.0, 0.0, !flat});
                    ++result.grading.summary.notes;
                    result.grading.summary.inTune += flat ? 0 : 1;
                }
                return result;
            };
            QCOMPARE(sheet->recordRun(sung(1)), QString());
            sheet->showProgress();
            walker.walkAll(QStringLiteral("progress"), page.get());
            sheet->practiseWeakSpots();
            walker.walkAll(QStringLiteral("practice plan"), page.get());
            QCOMPARE(sheet->recordRun(sung(-1)), QString());
            walker.walkAll(QStringLiteral("practice plan's offers"), page.get());
            sheet->closeProgress();
        }
        QTemporaryDir tracks;
        sheet->exportPracticeTracks(tracks.path());
        if (QProgressDialog *progress = sheet->practiceTracksProgress()) {
            walker.walkAll(QStringLiteral("practice tracks"), page.get());
            progress->cancel();
        }
        QVERIFY(QTest::qWaitFor([&] { return !sheet->practiceTracksProgress(); }, 20000));
        // The practice tracks dialog and the list of the note sheet's keys.
        sheet->openPracticeTracksDialog();
        QVERIFY(sheet->practiceTracksDialog());
        // The files it will write are named after the score and its parts.
        for (const PracticeTrackPlan &plan : planPracticeTracks(page->score, sheet->practiceTracksDialog()->options())) {
            walker.names << plan.fileName;
        }
        walker.walkAll(QStringLiteral("practice tracks dialog"), page.get());
        sheet->practiceTracksDialog()->close();
        sheet->toggleKeysHelp();
        walker.walkAll(QStringLiteral("keys of the note sheet"), page.get());
        sheet->toggleKeysHelp();

        // The MusicXML text page of that score.
        QVERIFY(showPage(*page, AppPage::xmlEditor));
        QTest::qWait(50);
        walker.walkAll(QStringLiteral("MusicXML"), page.get());

        // The store: each source; the program's folder is missing, so the folders are asked for.
        QVERIFY(showPage(*page, AppPage::musicStore));
        auto *store = qobject_cast<MusicStorePage *>(page->contentPage());
        QVERIFY(store);
        QVERIFY(QTest::qWaitFor([&] { return !store->isFetching; }, 10000));
        walker.walkAll(QStringLiteral("store, maker's folder"), page.get());
        for (int i = 0; i < store->sources.size(); ++i) {
            if (store->sources[i]->type == MusicSourceType::local) {
                store->_onSelectedSource(i);
                // One question for the program's folder, one for each default folder.
                for (int asked = 0; asked < 5; ++asked) {
                    QDialog *question = waitForDialog(QStringLiteral("popUpConfirm"));
                    if (!question) {
                        break;
                    }
                    walker.walkAll(QStringLiteral("store, folder question"), page.get());
                    QVERIFY(pressButton(question, walker.dictionary.text(TextKey::ok)));
                    QTest::qWait(20);
                }
                QVERIFY(QTest::qWaitFor([&] { return !store->isFetching; }, 10000));
                for (const QString &folder : QDir(home.documents() + QStringLiteral("/tarvel"))
                                                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    walker.names << folder;
                }
                walker.walkAll(QStringLiteral("store, program folder"), page.get());
            }
        }
        // The save and delete questions over a score of the program's folder.
        const QStringList folders = QDir(home.documents() + QStringLiteral("/tarvel"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY(!folders.isEmpty());
        const QString stored = home.documents() + QStringLiteral("/tarvel/") + folders.first() + QStringLiteral("/a.xml");
        QVERIFY(QFile::copy(scorePath, stored));
        walker.names << QStringLiteral("a.xml") << QStringLiteral("a");
        const ListItem item(QStringLiteral("a.xml"), stored);
        store->onSaveItem(item);
        QDialog *save = waitForDialog(QStringLiteral("popUpDialog"));
        QVERIFY(save);
        walker.walkAll(QStringLiteral("store, save"), page.get());
        QVERIFY(pressButton(save, walker.dictionary.text(TextKey::cancel)));
        store->onDeleteItem(item);
        QDialog *remove = waitForDialog(QStringLiteral("popUpConfirm"));
        QVERIFY(remove);
        walker.walkAll(QStringLiteral("store, delete"), page.get());
        QVERIFY(pressButton(remove, walker.dictionary.text(TextKey::ok)));
        QDialog *told = waitForDialog(QStringLiteral("popUpAlert"));
        QVERIFY(told);
        walker.walkAll(QStringLiteral("store, deleted"), page.get());
        QVERIFY(pressButton(told, walker.dictionary.text(TextKey::ok)));
        for (int i = 0; i < store->sources.size(); ++i) {
            if (store->sources[i]->type == MusicSourceType::webLinks
                || store->sources[i]->type == MusicSourceType::localLinks) {
                store->_onSelectedSource(i);
                QVERIFY(QTest::qWaitFor([&] { return !store->isFetching; }, 10000));
                walker.walkAll(QStringLiteral("store, hand-made list"), page.get());
            }
        }
        store->_addXmlFileUrlToList(); // the URL field is empty: something is missing
        QDialog *missing = waitForDialog(QStringLiteral("popUpAlert"));
        QVERIFY(missing);
        walker.walkAll(QStringLiteral("store, no address"), page.get());
        QVERIFY(pressButton(missing, walker.dictionary.text(TextKey::ok)));

        for (const QString &gap : std::as_const(walker.missing)) {
            qWarning("not in the dictionary: %s", qPrintable(gap));
        }
        QVERIFY2(walker.missing.isEmpty(), qPrintable(QStringLiteral("%1 texts shown in %2 are not in its dictionary")
                                                          .arg(walker.missing.size())
                                                          .arg(language)));
    }

    void aStoredGermanIsShownAsDeutsch()
    {
        // Earlier versions stored the English name; the window shows German and names it in itself.
        IsolatedHome home;
        const auto page = homeStoredIn(QStringLiteral("German"));
        QVERIFY(page);
        QCOMPARE(page->userSettings.settings->language, QStringLiteral("Deutsch"));
        QCOMPARE(shownText(TextKey::cancel), QStringLiteral("Abbrechen"));
        QCOMPARE(page->windowTitle(), QStringLiteral("Chortrainer"));
    }

    void qtsOwnButtonsFollowTheChosenLanguage()
    {
        // Qt's file dialogs and standard buttons come with Qt's catalogs (qt6-translations-l10n).
        const QString catalogs = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(catalogs + QStringLiteral("/qtbase_de.qm"))) {
            QSKIP("Qt's catalogs are not installed");
        }
        const auto cancelText = [] {
            QDialogButtonBox box(QDialogButtonBox::Cancel);
            return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
        };
        IsolatedHome home;
        const auto page = homeStoredIn(QStringLiteral("Deutsch"));
        QVERIFY(page);
        QCOMPARE(cancelText(), QStringLiteral("Abbrechen"));
        page->_setContentPage(AppPage::settings);
        const struct {
            QString language;
            QString cancel;
        } cases[] = {
            {QString::fromUtf16(u"Français"), QStringLiteral("Annuler")},
            {QStringLiteral("Norsk"), QStringLiteral("Avbryt")},
            {QStringLiteral("Svensk"), QStringLiteral("Avbryt")},
            {QStringLiteral("English"), QStringLiteral("Cancel")},
            {QStringLiteral("Deutsch"), QStringLiteral("Abbrechen")},
        };
        for (const auto &c : cases) {
            // Each choice draws the window anew, the settings page too.
            SettingsPage *settings = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (settings = page->findChild<SettingsPage *>()) != nullptr; }, 5000));
            settings->chooseLanguage(c.language);
            QVERIFY2(QTest::qWaitFor([&] { return cancelText() == c.cancel; }, 5000),
                     qPrintable(c.language + QStringLiteral(": ") + cancelText()));
        }
        // Back to English for the tests that follow in this program.
        SettingsPage *settings = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (settings = page->findChild<SettingsPage *>()) != nullptr; }, 5000));
        settings->chooseLanguage(QStringLiteral("English"));
        QVERIFY(QTest::qWaitFor([&] { return cancelText() == QStringLiteral("Cancel"); }, 5000));
    }
};

UI_TEST_MAIN(ShownTextsTest, "shown_texts_test")
#include "shown_texts_test.moc"
