#include "my_home_page.h"

#include "pages/image_page.h"
#include "logging.h"
#include "material_icons.h"
#include "text_page.h"
#include "underconstruction.h"

#include <QPromise>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// The content area's margins and the menu line below it.
const int sideMargin = 20;
const int topBottomMargin = 8;
const int menuLineHeight = 70;

const QString startPicture = QStringLiteral("pict/Tarvel.jpeg");
const QString startTitle = QStringLiteral("Tarvel");

} // namespace

MyHomePage::MyHomePage(QWidget *parent)
    : QWidget(parent), _stack(new QStackedLayout(this)), _progress(new ProgressIndicator),
      _scroll(new QScrollArea), _body(new QWidget), _contentBox(new QWidget(_body))
{
    setWindowTitle(Dictionary().appTitle());

    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addWidget(_progress, 0, Qt::AlignCenter);
    _stack->addWidget(waiting);

    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _scroll->setWidget(_body);
    _stack->addWidget(_scroll);
    _stack->setCurrentIndex(0);

    // Ctrl+1 .. Ctrl+5 do what the menu icons do, left to right.
    for (int i = 0; i < 5; ++i) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        connect(shortcut, &QShortcut::activated, this, [this, i] {
            if (_menuLine && i < _menuLine->items().size()) {
                _menuLine->items()[i].action();
            }
        });
    }
}

MyHomePage::~MyHomePage()
{
    // The pages hold references to the shared objects, which are members and would go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void MyHomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_loadStarted) {
        return;
    }
    _loadStarted = true;
    // loadUserSettings always finishes with settings in place, also when the store was unreadable.
    userSettings.loadUserSettings().then(this, [this] { _loaded(); });
}

void MyHomePage::_loaded()
{
    isLoading = false;
    _menuLine = new MenuLine({_actionButton(MaterialIcons::home, QStringLiteral("Tarvel")),
                              _actionButton(MaterialIcons::settings, QStringLiteral("Oppsett")),
                              _actionButton(MaterialIcons::folder_open, QStringLiteral("Musikk")),
                              _actionButton(MaterialIcons::music_note, QStringLiteral("NoteArk")),
                              _actionButton(MaterialIcons::queue_music, QStringLiteral("MusicXML"))},
                             _body);
    _stack->setCurrentWidget(_scroll);
    _showPage(contentPageKey);
}

MenuItem MyHomePage::_actionButton(char16_t icon, const QString &key)
{
    return MenuItem{icon, key, [this, icon, key] {
                        if (icon == MaterialIcons::camera_alt) {
                            showUnderConstructionDialog(this, rtfFotoUnderConstruction());
                            return;
                        }
                        _setContentPage(key);
                    }};
}

QFuture<void> MyHomePage::_setContentPage(const QString &key)
{
    const int serial = ++_switches;
    if (key == QLatin1String("NoteArk") && score.parts.empty() && userSettings.musicStoreSettings
        && !userSettings.musicStoreSettings->lastFileLocation.isEmpty()) {
        return score.fetchXml(userSettings.musicStoreSettings->lastFileLocation)
            .then(this,
                  [this, key, serial] {
                      if (serial == _switches) {
                          _showPage(key);
                      }
                  })
            .onFailed(this, [](const std::exception &e) {
                logLine(QStringLiteral("_setContentPage: %1").arg(QString::fromUtf8(e.what())));
            });
    }
    // Switched on the next turn of the event loop: the caller may be a widget of the page being replaced.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QTimer::singleShot(0, this, [this, key, serial, promise] {
        if (serial == _switches) {
            _showPage(key);
        }
        promise->finish();
    });
    return promise->future();
}

void MyHomePage::_showPage(const QString &key)
{
    if (isLoading) {
        contentPageKey = key;
        return;
    }
    const bool sameKey = key == contentPageKey && _contentPage;
    contentPageKey = key;
    setWindowTitle(userSettings.settings ? userSettings.settings->dictionary.appTitle() : Dictionary().appTitle());
    if (sameKey && _contentPage->metaObject()->indexOfMethod("rebuild()") >= 0) {
        QMetaObject::invokeMethod(_contentPage, "rebuild");
    } else {
        if (_contentPage) {
            _contentPage->hide();
            _contentPage->deleteLater();
        }
        const QSize size = _contentSize();
        _contentPage = _selectContentPage(size.height(), size.width());
        _contentPage->setParent(_contentBox);
        _contentPage->move(0, 0);
        _contentPage->show();
    }
    _placeContent();
    emit contentPageChanged();
}

QWidget *MyHomePage::_selectContentPage(int height, int width)
{
    const Dictionary dictionary = userSettings.settings ? userSettings.settings->dictionary : Dictionary();
    const QString &key = contentPageKey;
    QWidget *page = nullptr;
    if (key == QLatin1String("Tarvel")) {
        page = new ImagePage(startPicture, startTitle, dictionary.appTitle(), dictionary.about());
    } else {
        // The other pages join above, one line each, as they are built.
        page = new ImagePage(startPicture, startTitle, QString(), dictionary.about());
    }
    page->setFixedSize(width, height);
    return page;
}

QSize MyHomePage::_contentSize() const
{
    return {std::max(0, width() - 2 * sideMargin), std::max(0, height() - 2 * topBottomMargin - menuLineHeight)};
}

void MyHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeContent();
}

void MyHomePage::_placeContent()
{
    const QSize content = _contentSize();
    // The column is as high as the window unless the window is too low for the menu line; then it scrolls.
    const int bodyHeight = content.height() + 2 * topBottomMargin + menuLineHeight;
    _body->setFixedSize(width(), bodyHeight);
    _contentBox->setGeometry(sideMargin, topBottomMargin, content.width(), content.height());
    if (_contentPage) {
        _contentPage->setFixedSize(content);
    }
    if (_menuLine) {
        _menuLine->setGeometry(0, bodyHeight - menuLineHeight, width(), menuLineHeight);
        _menuLine->show();
    }
}
