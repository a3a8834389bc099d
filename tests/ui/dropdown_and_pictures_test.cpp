// The picker of pictures with its drop-down, offscreen: choosing by a click on
// a picture and in the drop-down, the chosen position kept when the entries
// change, the text without entries, and pictures from assets, files and a
// real web server (with the fallback picture when one cannot be had).
#include "core/files/file_handling.h"
#include "folder_server.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/kit/pictures.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace {

DropdownAndPicturesModel threeVoices()
{
    DropdownAndPicturesModel model;
    model.label = "Kilde: ";
    model.items = {ListItem("Sopran", "assets/images/pict/soprano.png"), ListItem("Alt", "assets/images/pict/alto.png"),
                   ListItem("Tenor", "assets/images/pict/tenor.png")};
    return model;
}

QList<int> chosen(DropdownAndPictures &picker)
{
    QList<int> out;
    for (int i = picker.firstShown(); picker.picture(i); ++i) {
        if (picker.picture(i)->property("chosen").toBool()) {
            out << i;
        }
    }
    return out;
}

QImage imageOf(DropdownAndPictures &picker, int index)
{
    auto *label = picker.picture(index)->findChild<QLabel *>();
    return label ? label->pixmap().toImage() : QImage();
}

QImage fallbackImage()
{
    QLabel *label = fetchImage(fallbackPicture);
    const QImage image = label->pixmap().toImage();
    delete label;
    return image;
}

} // namespace

class DropdownAndPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void choosingAPictureOrANameSelectsIt()
    {
        DropdownAndPictures picker(threeVoices());
        QList<int> calls;
        picker.showDropdownAndPictures(1, [&](int index) { calls << index; });
        picker.resize(600, 140);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.indexSelectedPicture(), 1);
        QCOMPARE(chosen(picker), QList<int>{1});
        QCOMPARE(picker.dropDown()->currentText(), QStringLiteral("Alt"));
        QVERIFY2(calls.isEmpty(), "showing is no choice");
        QVERIFY(!picker.emptyText()->isVisible());

        QTest::mouseClick(picker.picture(2), Qt::LeftButton);
        QCOMPARE(calls, QList<int>{2});
        QCOMPARE(picker.indexSelectedPicture(), 2);
        QCOMPARE(chosen(picker), QList<int>{2});
        QCOMPARE(picker.dropDown()->currentText(), QStringLiteral("Tenor"));

        // The drop-down, used with the keyboard, chooses as well.
        picker.dropDown()->setFocus();
        QTest::keyClick(picker.dropDown(), Qt::Key_Up);
        QCOMPARE(calls, (QList<int>{2, 1}));
        QCOMPARE(chosen(picker), QList<int>{1});

        // The label and the pictures: asset pictures, 50 by 50.
        QVERIFY(picker.findChildren<QLabel *>().size() >= 4);
        QCOMPARE(imageOf(picker, 0).size(), QSize(50, 50));
        QVERIFY(imageOf(picker, 0) != fallbackImage());
        bool labelShown = false;
        for (QLabel *label : picker.findChildren<QLabel *>()) {
            labelShown = labelShown || (label->text() == "Kilde: " && label->isVisible());
        }
        QVERIFY(labelShown);
        // A chosen picture never moves the others.
        QCOMPARE(picker.picture(0)->size(), picker.picture(1)->size());
    }

    void positionsOutsideTheEntries()
    {
        DropdownAndPictures picker(threeVoices());
        int calls = 0;
        picker.showDropdownAndPictures(7, [&](int) { ++calls; });
        QCOMPARE(picker.indexSelectedPicture(), 0);
        picker.showDropdownAndPictures(-1, [&](int) { ++calls; });
        QCOMPARE(picker.indexSelectedPicture(), 0);
        picker.select(3);
        picker.select(-2);
        QCOMPARE(calls, 0);
        QCOMPARE(picker.indexSelectedPicture(), 0);

        // New entries keep the position when it still is one, else the first.
        picker.select(2);
        DropdownAndPicturesModel two = threeVoices();
        two.items.removeLast();
        picker.setModel(two);
        QCOMPARE(picker.indexSelectedPicture(), 0);
        picker.select(1);
        picker.setModel(threeVoices());
        QCOMPARE(picker.indexSelectedPicture(), 1);
        QCOMPARE(picker.dropDown()->count(), 3);
    }

    void withoutEntriesOnlyTheText()
    {
        DropdownAndPictures picker;
        picker.showDropdownAndPictures(0, {});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(picker.emptyText()->isVisible());
        QCOMPARE(picker.emptyText()->text(), QStringLiteral("No folders found"));
        QVERIFY(!picker.dropDown()->isVisible());
        QVERIFY(!picker.picture(0));
        QCOMPARE(picker.indexSelectedPicture(), -1);
        picker.setModel(threeVoices());
        QVERIFY(!picker.emptyText()->isVisible());
        QVERIFY(picker.dropDown()->isVisible());
        QCOMPARE(picker.indexSelectedPicture(), 0);
    }

    void picturesFromTheWebAndFromFiles()
    {
        QTemporaryDir root;
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(root.filePath("red.png")));
        QFile big(root.filePath("big.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(3 * 1024 * 1024, 'x'));
        big.close();
        FolderServer server(root.path());
        QVERIFY2(server.ok(), qPrintable(server.error));
        const qint64 oldLimit = webAnswerLimit();
        setWebAnswerLimit(1024 * 1024);

        DropdownAndPicturesModel model;
        model.label = "Web: ";
        model.items = {ListItem("web", server.url("/red.png")), ListItem("missing", server.url("/missing.png")),
                       ListItem("file", root.filePath("red.png")), ListItem("no file", root.filePath("none.png")),
                       ListItem("too large", server.url("/big.png"))};
        DropdownAndPictures picker(model);
        picker.showDropdownAndPictures(0, {});
        // Pictures are fetched for the tiles in view.
        picker.resize(600, 140);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const QImage fallback = fallbackImage();
        // Web pictures come in when they arrive; the others at once.
        QTRY_VERIFY(!imageOf(picker, 0).isNull());
        QTRY_VERIFY(!imageOf(picker, 1).isNull());
        QTRY_VERIFY(!imageOf(picker, 4).isNull());
        QCOMPARE(imageOf(picker, 0).pixelColor(25, 25), QColor(Qt::red));
        QCOMPARE(imageOf(picker, 1), fallback);
        QCOMPARE(imageOf(picker, 2).pixelColor(25, 25), QColor(Qt::red));
        QCOMPARE(imageOf(picker, 3), fallback);
        QCOMPARE(imageOf(picker, 4), fallback);
        setWebAnswerLimit(oldLimit);
    }

    // A web folder of 20,000 sub-folders: a page of tiles at a time, every name in the drop-down, and
    // pictures asked for only for the tiles in view, a few at once.
    void aLargeSourceIsShownAPageAtATime()
    {
        QTemporaryDir root;
        FolderServer server(root.path(), 1.0); // every picture under "slow..." answers after a second
        QVERIFY2(server.ok(), qPrintable(server.error));
        DropdownAndPicturesModel model;
        model.label = "Web: ";
        constexpr int count = 20000;
        for (int i = 0; i < count; ++i) {
            model.items << ListItem(QStringLiteral("folder %1").arg(i), server.url(QStringLiteral("/slow%1/img.png").arg(i)));
        }
        DropdownAndPictures picker(model);
        QList<int> calls;
        picker.showDropdownAndPictures(0, [&](int index) { calls << index; });
        picker.resize(600, 140);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        QCOMPARE(picker.dropDown()->count(), count);
        QVERIFY(picker.picture(DropdownAndPictures::tilesPerPage - 1));
        QVERIFY(!picker.picture(DropdownAndPictures::tilesPerPage));
        QVERIFY(picker.moreButton()->isVisible());
        QVERIFY(!picker.earlierButton()->isVisible());

        // In view: the tiles that fit in 600 pixels. Before the first answers, only a few are asked for.
        QWidget *viewport = picker.picture(0)->parentWidget()->parentWidget();
        int inView = 0;
        for (int i = 0; picker.picture(i); ++i) {
            inView += picker.picture(i)->geometry().left() < viewport->width() ? 1 : 0;
        }
        QVERIFY(inView > DropdownAndPictures::picturesAtOnce);
        QVERIFY(inView < 20);
        QTRY_COMPARE(picker.picturesRequested(), DropdownAndPictures::picturesAtOnce);
        QTest::qWait(300);
        QCOMPARE(picker.picturesRequested(), DropdownAndPictures::picturesAtOnce);
        QTRY_COMPARE_WITH_TIMEOUT(picker.picturesRequested(), inView, 15000);
        QTest::qWait(1500);
        QCOMPARE(picker.picturesRequested(), inView); // the tiles out of view wait

        // The next page replaces this one; choosing a name far on shows its page.
        QTest::mouseClick(picker.moreButton(), Qt::LeftButton);
        QCOMPARE(picker.firstShown(), DropdownAndPictures::tilesPerPage);
        QVERIFY(!picker.picture(0));
        QVERIFY(picker.picture(DropdownAndPictures::tilesPerPage));
        QVERIFY(picker.earlierButton()->isVisible());
        picker.dropDown()->setCurrentIndex(15123);
        emit picker.dropDown()->activated(15123);
        QCOMPARE(calls, QList<int>{15123});
        QCOMPARE(picker.firstShown(), 15000);
        QVERIFY(picker.picture(15123));
        QCOMPARE(chosen(picker), QList<int>{15123});
        QTest::mouseClick(picker.earlierButton(), Qt::LeftButton);
        QCOMPARE(picker.firstShown(), 15000 - DropdownAndPictures::tilesPerPage);
    }
};

UI_TEST_MAIN(DropdownAndPicturesTest, "dropdown_and_pictures_test")
#include "dropdown_and_pictures_test.moc"
