/*
 * Builds the music store page. It has a source dropdown, a middle stack and a panel for a running
 * score fetch. The middle stack shows waiting, address entry, local file buttons, a source's
 * problem or its sub-folder dropdown. A bottom stack shows waiting, a message, the item list or a
 * listing problem. Choosing a source runs _fetchData, and its continuation fills the sub-folder
 * row and then calls fillItemsList, whose answer lands in _showItems or an error view. The serial
 * counters _sourceSerial and _listSerial drop answers that arrive after a newer choice. Chosen
 * source and folder indexes are kept in the user settings.
 */
#include "ui/pages/musicstore_page.h"

#include "core/files/file_handling.h"
#include "core/files/score_fetch.h"
#include "core/files/web_address.h"
#include "core/base/logging.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/kit/file_pickers.h"
#include "ui/kit/text_page.h"

#include <QApplication>
#include <QFrame>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// autoDefault is off, so inside a dialog the button does not become the default on focus and take
// the Return key.
QPushButton *raisedButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// Reparents each widget into a new row and centres them between two stretches. This is why callers
// may create the widgets without a parent.
QWidget *centredRow(QWidget *parent, const QList<QWidget *> &widgets)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    for (QWidget *w : widgets) {
        w->setParent(row);
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return row;
}

// Centres child both ways in a new box under parent. Both stacks use it for their progress
// indicator at index 0.
QWidget *centred(QWidget *child, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

MusicStorePage::MusicStorePage(double width, double height, UserSettings &userSettings, ScoreOpener openScore,
                               QWidget *parent)
    : QWidget(parent), userSettings(userSettings), _openScore(std::move(openScore))
{
    setObjectName(QStringLiteral("MusicStorePage"));
    resize(int(width), int(height));
    // Without loaded settings, dict and the shown dictionary keep what they already hold.
    if (userSettings.settings) {
        dict = userSettings.settings->dictionary;
        // The whole window speaks the language of the settings it shows.
        shownDictionary() = userSettings.settings->dictionary;
    }
    urlField.label = shownText(TextKey::urlField);
    // Each row button carries its label, a handler that receives the row's item, and its colour.
    // selectedLineVisibleButtons picks from these four.
    showButton = {dict.showItem(), [this](const ListItem &item) { onShowItem(item); }, QColor(Qt::white)};
    saveButton = {dict.saveItem(), [this](const ListItem &item) { onSaveItem(item); }, QColor(Qt::lightGray)};
    deleteButton = {dict.deleteItem(), [this](const ListItem &item) { onDeleteItem(item); }, QColor(Qt::red)};
    forgetButton = {dict.forgetItem(), [this](const ListItem &item) { onForgetItem(item); }, QColor(0xff, 0xa5, 0x00)};

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);

    _sourceRow = new DropdownAndPictures({}, this);
    _sourceRow->setObjectName(QStringLiteral("sourceRow"));
    layout->addWidget(_sourceRow);

    _middle = new QStackedWidget(this);
    _middleProgress = new ProgressIndicator;
    // Added first, so index 0 of the middle stack is the waiting view. middleIsWaiting and
    // _showMiddle depend on that index.
    _middle->addWidget(centred(_middleProgress, _middle));

    _urlControls = new QWidget(_middle);
    _urlControls->setObjectName(QStringLiteral("urlControls"));
    auto *urlLayout = new QVBoxLayout(_urlControls);
    urlLayout->setContentsMargins(8, 8, 8, 8);
    urlLayout->setSpacing(8);
    urlLayout->addWidget(urlField.showInputField(_urlControls));
    auto *viewUrl = raisedButton(dict.viewUrlNotes(), nullptr);
    viewUrl->setObjectName(QStringLiteral("viewUrlNotes"));
    auto *addUrl = raisedButton(dict.addUrlToList(), nullptr);
    addUrl->setObjectName(QStringLiteral("addUrlToList"));
    connect(viewUrl, &QPushButton::clicked, this, [this] { _fetchAndParseXmlFilefromUrl(); });
    connect(addUrl, &QPushButton::clicked, this, [this] { _addXmlFileUrlToList(); });
    urlLayout->addWidget(centredRow(_urlControls, {viewUrl, addUrl}));
    urlLayout->addStretch(1);
    _middle->addWidget(_urlControls);

    _localControls = new QWidget(_middle);
    _localControls->setObjectName(QStringLiteral("localControls"));
    auto *localLayout = new QVBoxLayout(_localControls);
    auto *viewLocal = raisedButton(dict.viewLocalNotes(), nullptr);
    viewLocal->setObjectName(QStringLiteral("viewLocalNotes"));
    auto *addLocal = raisedButton(dict.addNotesToList(), nullptr);
    addLocal->setObjectName(QStringLiteral("addNotesToList"));
    connect(viewLocal, &QPushButton::clicked, this, [this] { _pickAndParseXmlFile(); });
    connect(addLocal, &QPushButton::clicked, this, [this] { _pickAndAddXmlFileToList(); });
    localLayout->addWidget(centredRow(_localControls, {viewLocal, addLocal}));
    localLayout->addStretch(1);
    _middle->addWidget(_localControls);

    _problemPanel = new QWidget(_middle);
    _problemPanel->setObjectName(QStringLiteral("problemPanel"));
    auto *problemLayout = new QVBoxLayout(_problemPanel);
    problemLayout->setContentsMargins(8, 8, 8, 8);
    _problemText = new QLabel(_problemPanel);
    _problemText->setObjectName(QStringLiteral("problemText"));
    _problemText->setWordWrap(true);
    _problemText->setAlignment(Qt::AlignCenter);
    _problemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemLayout->addWidget(_problemText);
    _retry = raisedButton(shownText(TextKey::tryAgain), nullptr);
    _retry->setObjectName(QStringLiteral("retrySource"));
    _serverSettings = raisedButton(shownText(TextKey::toServerSettings), nullptr);
    _serverSettings->setObjectName(QStringLiteral("serverSettings"));
    // Retrying reads the chosen source again from the start, sub-folders included.
    connect(_retry, &QPushButton::clicked, this, [this] { _fetchData(sourceIndex); });
    connect(_serverSettings, &QPushButton::clicked, this, [this] {
        // The handler may be unset. _showMiddle then hides this button.
        if (openServerSettings) {
            openServerSettings();
        }
    });
    problemLayout->addWidget(centredRow(_problemPanel, {_retry, _serverSettings}));
    _middle->addWidget(_problemPanel);

    _subFolderRow = new DropdownAndPictures({}, _middle);
    _subFolderRow->setObjectName(QStringLiteral("subFolderRow"));
    _subFolderRow->setPageTexts(dict.showEarlier(), dict.showMore());
    _middle->addWidget(_subFolderRow);
    // The Maximum vertical policy keeps the middle stack from taking height away from the list
    // below it.
    _middle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(_middle);

    // A score asked for is on its way: which one, that it runs, and a way to give it up.
    _fetchPanel = new QFrame(this);
    _fetchPanel->setObjectName(QStringLiteral("scoreFetchPanel"));
    auto *fetchLayout = new QHBoxLayout(_fetchPanel);
    fetchLayout->setContentsMargins(8, 4, 8, 4);
    auto *fetchProgress = new ProgressIndicator(_fetchPanel);
    fetchProgress->setFixedSize(24, 24);
    fetchLayout->addWidget(fetchProgress);
    _fetchText = new QLabel(_fetchPanel);
    _fetchText->setObjectName(QStringLiteral("scoreFetchText"));
    _fetchText->setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets a long score name shrink instead of widening the page.
    _fetchText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fetchLayout->addWidget(_fetchText, 1);
    _cancelFetch = raisedButton(shownText(TextKey::cancel), _fetchPanel);
    _cancelFetch->setObjectName(QStringLiteral("cancelScoreFetch"));
    connect(_cancelFetch, &QPushButton::clicked, this, [this] {
        if (_scoreFetch) {
            _scoreFetch->cancel();
        }
    });
    fetchLayout->addWidget(_cancelFetch);
    _fetchPanel->hide();
    layout->addWidget(_fetchPanel);

    _bottom = new QStackedWidget(this);
    _bottomProgress = new ProgressIndicator;
    // Index 0 of the bottom stack is the waiting view that listIsWaiting checks.
    _bottom->addWidget(centred(_bottomProgress, _bottom));
    _message = new QLabel(_bottom);
    _message->setObjectName(QStringLiteral("itemsMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _bottom->addWidget(_message);
    _list = new SelectableScrollableList({}, {}, _bottom);
    _list->setObjectName(QStringLiteral("itemList"));
    // The filter lets the Delete key remove a file from the own folder, as handled in eventFilter.
    _list->installEventFilter(this);
    connect(_list, &SelectableScrollableList::rowActivated, this, [this](int index) {
        const QList<ListItem> items = _list->items();
        // An index outside the current items is ignored.
        if (index >= 0 && index < items.size()) {
            onShowItem(items.at(index));
        }
    });
    _bottom->addWidget(_list);
    _listingProblem = new QWidget(_bottom);
    _listingProblem->setObjectName(QStringLiteral("listingProblem"));
    auto *listingLayout = new QVBoxLayout(_listingProblem);
    listingLayout->addStretch(1);
    _listingProblemText = new QLabel(_listingProblem);
    _listingProblemText->setObjectName(QStringLiteral("listingProblemText"));
    _listingProblemText->setWordWrap(true);
    _listingProblemText->setAlignment(Qt::AlignCenter);
    _listingProblemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    listingLayout->addWidget(_listingProblemText);
    _retryListing = raisedButton(shownText(TextKey::tryAgain), nullptr);
    _retryListing->setObjectName(QStringLiteral("retryListing"));
    // Retrying lists the same sub-folder again without reading the source anew.
    connect(_retryListing, &QPushButton::clicked, this, [this] { fillItemsList(subFolderIndex); });
    listingLayout->addWidget(centredRow(_listingProblem, {_retryListing}));
    listingLayout->addStretch(1);
    _bottom->addWidget(_listingProblem);
    layout->addWidget(_bottom, 1);
    layout->addSpacing(8);

    // Runs last because it fills the widgets built above and starts the first fetch.
    initMusicSources();
}

MusicStorePage::~MusicStorePage() = default;

MusicStoreSettings &MusicStorePage::_store()
{
    // Creates the store settings on first use, so every caller can take a reference.
    if (!userSettings.musicStoreSettings) {
        userSettings.musicStoreSettings = std::make_unique<MusicStoreSettings>();
    }
    return *userSettings.musicStoreSettings;
}

MusicSource *MusicStorePage::chosenSource() const
{
    // Returns null while sourceIndex is outside the list, for example before initMusicSources has
    // filled sources.
    return sourceIndex >= 0 && sourceIndex < sources.size() ? sources.at(sourceIndex).get() : nullptr;
}

bool MusicStorePage::middleIsWaiting() const { return _middle->currentIndex() == 0; }

bool MusicStorePage::listIsWaiting() const { return _bottom->currentIndex() == 0; }

QList<ListItem> MusicStorePage::shownItems() const
{
    // While the stack is waiting, or shows a message or a problem, no items are reported.
    return _bottom->currentWidget() == _list ? _list->items() : QList<ListItem>();
}

void MusicStorePage::initMusicSources()
{
    // Sources are built anew on each call. The one of local type is also kept in localSource, and
    // if there are several, the last one wins.
    const QString groupName = userSettings.settings ? userSettings.settings->groupName : QString();
    sources = defaultMusicSources(dialogContext(this), groupName, dict);
    for (const auto &source : std::as_const(sources)) {
        if (source->type == MusicSourceType::local) {
            localSource = source;
        }
    }
    DropdownAndPicturesModel model;
    model.label = dict.source();
    for (const auto &source : std::as_const(sources)) {
        model.items << source->namedPicture();
    }
    _sourceRow->setModel(model);
    const MusicStoreSettings &stored = _store();
    // A stored source index out of range falls back to the first source. The stored sub-folder
    // index is checked later, in _fetchData's continuation.
    sourceIndex = stored.selectedSourceIndex >= 0 && stored.selectedSourceIndex < sources.size()
                      ? stored.selectedSourceIndex
                      : 0;
    subFolderIndex = stored.selectedSubFolderIndex;
    _sourceRow->showDropdownAndPictures(sourceIndex, [this](int index) { _onSelectedSource(index); });
    _fetchData(sourceIndex);
}

void MusicStorePage::_fetchData(int index)
{
    if (index < 0 || index >= sources.size()) {
        return;
    }
    isFetching = true;
    // Each call takes a new serial, and a continuation that finds a newer one drops its result.
    // Example: choosing source 1 and then quickly source 2 gives serials 5 and 6, and only the
    // continuation holding 6 fills the page.
    const int serial = ++_sourceSerial;
    ++_listSerial; // a list still on its way belongs to the source before
    _showMiddle();
    // Both stacks show waiting until the source answers.
    _bottom->setCurrentIndex(0);
    const std::shared_ptr<MusicSource> source = sources.at(index);
    // The QPointer lets the continuation notice that the page was destroyed before the answer
    // came.
    const QPointer<MusicStorePage> page(this);
    source->fetchData().then([page, serial, source] {
        if (!page || serial != page->_sourceSerial) {
            return; // the page went, or the user chose again meanwhile
        }
        // Only folder-based sources get a sub-folder dropdown. Link lists have none, so their
        // folder index is set to 0.
        if (source->type == MusicSourceType::local || source->type == MusicSourceType::web) {
            page->_subFolderRow->setModel(source->buildDropdownAndPictures());
            // A folder index out of range becomes 0. For example, a stored 4 on a source with
            // three folders becomes 0.
            if (page->subFolderIndex < 0 || page->subFolderIndex >= source->folders.size()) {
                page->subFolderIndex = 0;
            }
            page->_subFolderRow->showDropdownAndPictures(page->subFolderIndex,
                                                         [p = page.data()](int i) { p->_onSelectedSubFolder(i); });
        } else {
            page->subFolderIndex = 0;
        }
        // isFetching must drop before _showMiddle and fillItemsList run, since both refuse to act
        // while it is set.
        page->isFetching = false;
        page->_showMiddle();
        emit page->sourceRead();
        page->fillItemsList(page->subFolderIndex);
    });
}

void MusicStorePage::_showMiddle()
{
    // The middle view is chosen in priority order: waiting, then the entry controls of the two
    // link sources, then a source's problem, and otherwise the sub-folder row.
    const MusicSource *source = chosenSource();
    if (isFetching || !source) {
        _middle->setCurrentIndex(0);
    } else if (source->type == MusicSourceType::webLinks) {
        _middle->setCurrentWidget(_urlControls);
    } else if (source->type == MusicSourceType::localLinks) {
        _middle->setCurrentWidget(_localControls);
    } else if (!source->problem.isEmpty()) {
        _problemText->setText(source->problem);
        // The server settings button appears only for a web source, and only when a handler is
        // set.
        _serverSettings->setVisible(source->type == MusicSourceType::web && openServerSettings != nullptr);
        _middle->setCurrentWidget(_problemPanel);
    } else {
        _middle->setCurrentWidget(_subFolderRow);
    }
    // The stack is as high as the part it shows, so the list gets the rest.
    _middle->setFixedHeight(_middle->currentWidget()->sizeHint().height());
}

void MusicStorePage::fillItemsList(int index)
{
    // Gets the items of folder index of the chosen source. Link lists come straight from the
    // settings, own folders from fetchLocalItems, and web folders from fetchWebListing with their
    // own problem view. Nothing happens while a source is being read.
    MusicSource *source = chosenSource();
    if (!source || isFetching) {
        return;
    }
    QFuture<QList<ListItem>> pending;
    switch (source->type) {
    case MusicSourceType::webLinks:
        // A copy of the stored links, ready at once.
        pending = QtFuture::makeReadyFuture(QList<ListItem>(_store().webItems));
        break;
    case MusicSourceType::localLinks:
        pending = QtFuture::makeReadyFuture(QList<ListItem>(_store().items));
        break;
    case MusicSourceType::web: {
        if (index < 0 || index >= source->folders.size()) {
            _showItems({}); // a source without sub-folders has nothing to list
            return;
        }
        // A folder that could not be read says why, and is no empty folder.
        const int serial = ++_listSerial;
        const QPointer<MusicStorePage> page(this);
        // When contentnames is shorter than folders, the folder entry itself serves as the shown
        // name.
        const QString name = index < source->contentnames.size() ? source->contentnames.at(index)
                                                                 : source->folders.at(index);
        _bottom->setCurrentIndex(0);
        // The web branch returns here with its own serial check, so it never reaches the shared
        // continuation below.
        fetchWebListing(source->subFolderPath(index)).then([page, serial, name](const WebListing &listing) {
            if (!page || serial != page->_listSerial) {
                return;
            }
            if (listing.problem.isEmpty()) {
                page->_showItems(listing.items);
            } else {
                page->_showListingProblem(shownText(TextKey::folderNotListed).arg(name) + "\n" + listing.problem);
            }
        });
        return;
    }
    case MusicSourceType::local:
        if (index < 0 || index >= source->folders.size()) {
            _showItems({});
            return;
        }
        pending = fetchLocalItems(dialogContext(this), source->folders.at(index));
        break;
    }
    // Taken after the switch so that only a listing started here counts. A later source or folder
    // choice raises the serial, and this answer is then dropped.
    const int serial = ++_listSerial;
    const QPointer<MusicStorePage> page(this);
    // A future that is already finished, as for stored links, goes straight to the list without
    // showing the waiting view.
    if (!pending.isFinished()) {
        _bottom->setCurrentIndex(0);
    }
    pending
        .then([page, serial](const QList<ListItem> &items) {
            if (page && serial == page->_listSerial) {
                page->_showItems(items);
            }
        })
        .onFailed([page, serial](const std::exception &e) {
            if (page && serial == page->_listSerial) {
                page->_showItemsError(QString::fromUtf8(e.what()));
            }
        });
}

void MusicStorePage::_showItems(const QList<ListItem> &items)
{
    if (items.isEmpty()) {
        _list->setItems({});
        // A source that could not be read says why above; "no items" under it would be noise.
        const MusicSource *source = chosenSource();
        // Only folder-based sources report their problem in the middle stack, so only for them is
        // the empty message left blank.
        const bool explained = source && !source->problem.isEmpty()
                               && (source->type == MusicSourceType::web || source->type == MusicSourceType::local);
        _message->setText(explained ? QString() : shownText(TextKey::noItemsFound));
        _bottom->setCurrentWidget(_message);
    } else {
        // The buttons depend on the source type, so they are set anew each time items are shown.
        _list->setButtons(selectedLineVisibleButtons());
        _list->setItems(items);
        _bottom->setCurrentWidget(_list);
    }
    // Every way out of the waiting view emits itemsShown. _showListingProblem and _showItemsError
    // do the same.
    emit itemsShown();
}

void MusicStorePage::_showListingProblem(const QString &problem)
{
    _list->setItems({});
    _listingProblemText->setText(problem);
    _bottom->setCurrentWidget(_listingProblem);
    emit itemsShown();
}

void MusicStorePage::followScoreFetch(ScoreFetch *fetch)
{
    // Follows one fetch at a time. The old fetch's signals to this page are cut before the new one
    // is connected, and passing null just hides the panel.
    if (_scoreFetch) {
        disconnect(_scoreFetch, nullptr, this, nullptr);
    }
    _scoreFetch = fetch;
    if (fetch) {
        connect(fetch, &ScoreFetch::changed, this, &MusicStorePage::_showFetch);
    }
    _showFetch();
}

void MusicStorePage::_showFetch()
{
    const bool running = _scoreFetch && _scoreFetch->running();
    if (running) {
        const QString location = _scoreFetch->location();
        // _proposedName decodes a web address, so a location ending in My%20Song.xml shows as My
        // Song.xml.
        _fetchText->setText(shownText(TextKey::fetchingScore).arg(_proposedName(location)));
        // The whole address or path, for the singer who wants to know where it comes from.
        _fetchText->setToolTip(location);
        _fetchPanel->setToolTip(location);
    }
    // The panel is visible only while the followed fetch runs. When hidden, the text from the last
    // run stays in the label.
    _fetchPanel->setVisible(running);
}

void MusicStorePage::_showItemsError(const QString &error)
{
    _list->setItems({});
    _message->setText(shownText(TextKey::errorWith).arg(error));
    _bottom->setCurrentWidget(_message);
    emit itemsShown();
}

QList<ListRowButton> MusicStorePage::selectedLineVisibleButtons() const
{
    // Show and save are always offered. Own-folder items can also be deleted and link entries
    // forgotten, while web items get neither.
    QList<ListRowButton> buttons{showButton, saveButton};
    if (const MusicSource *source = chosenSource()) {
        switch (source->type) {
        case MusicSourceType::local:
            buttons << deleteButton;
            break;
        case MusicSourceType::webLinks:
        case MusicSourceType::localLinks:
            buttons << forgetButton;
            break;
        case MusicSourceType::web:
            break;
        }
    }
    return buttons;
}

void MusicStorePage::_onSelectedSource(int index)
{
    if (index < 0 || index >= sources.size()) {
        return;
    }
    sourceIndex = index;
    // A new source starts at its first folder; _fetchData clamps the index anyway.
    subFolderIndex = 0;
    // Another list comes: no row of it is chosen yet.
    _list->setSelectedIndex(std::nullopt);
    _fetchData(index);
    // The choice is stored right away, before the fetch answers.
    _storePositions();
}

void MusicStorePage::_onSelectedSubFolder(int index)
{
    // There is no bounds check here, because fillItemsList shows an empty list for an index
    // outside the folders.
    subFolderIndex = index;
    _list->setSelectedIndex(std::nullopt);
    fillItemsList(index);
    _storePositions();
}

void MusicStorePage::_storePositions()
{
    MusicStoreSettings &stored = _store();
    stored.selectedSourceIndex = sourceIndex;
    stored.selectedSubFolderIndex = subFolderIndex;
    userSettings.saveSettings();
}

void MusicStorePage::_open(const QString &location, bool remember)
{
    // remember is passed to the opener unchanged. List rows pass true, while typed addresses and
    // picked files pass false.
    if (!_openScore) {
        return;
    }
    // Opening replaces this page by the note sheet, so it starts after the
    // click (or key) that asked for it has been handled.
    QTimer::singleShot(0, qApp, [open = _openScore, location, remember] { open(location, remember); });
}

void MusicStorePage::onShowItem(const ListItem &item)
{
    logLine("onShowItem : " + item.filePath);
    _open(item.filePath, true);
}

QString MusicStorePage::_proposedName(const QString &location) const
{
    const QString name = stripFileName(location);
    // A web link names its file percent-encoded; the user should see the name itself.
    return isWebAddress(location) ? QUrl::fromPercentEncoding(name.toUtf8()) : name;
}

QFuture<void> MusicStorePage::onSaveItem(const ListItem &item)
{
    const QPointer<MusicStorePage> page(this);
    // Decided now, because the chosen source may change while the dialog is open. Own-folder files
    // are copied and all others fetched as web files.
    const bool fromOwnFolder = chosenSource() && chosenSource()->type == MusicSourceType::local;
    const QString title = dict.fileSaving();
    // unwrap turns the future of a future into one, so the returned future ends when the alert
    // chain does.
    return askSaveTarget(this, title, dict.save(), _proposedName(item.filePath))
        .then([page, item, fromOwnFolder, title](const std::optional<SaveTarget> &target) -> QFuture<void> {
            // A cancelled dialog or a page that is gone ends at once without saving.
            if (!target || !page) {
                return QtFuture::makeReadyFuture();
            }
            QFuture<QString> result =
                fromOwnFolder ? copyFile(item.filePath, target->folder, target->fileName, target->existing)
                              : copyWebFile(item.filePath, target->folder, target->fileName, target->existing);
            // Once written, the list shows the new file when it is the folder shown. (A future
            // keeps one continuation only, so refreshing and telling are one chain.)
            return popUpAlertFuture(page, title, result.then([page](const QString &text) {
                if (page) {
                    page->fillItemsList(page->subFolderIndex);
                }
                return text;
            }));
        })
        .unwrap();
}

QFuture<void> MusicStorePage::onDeleteItem(const ListItem &item)
{
    const QPointer<MusicStorePage> page(this);
    const QString title = dict.deleteFile();
    const QString question = shownText(TextKey::deleteFileQuestion).arg(QFileInfo(item.filePath).fileName());
    return popUpConfirm(this, title, question).then([page, item, title](bool confirmed) {
        // Without confirmation, or without the page, nothing is deleted.
        if (!page || !confirmed) {
            return;
        }
        popUpAlertFuture(page, title, deleteFile(item.filePath));
        // The list refill is started right after the delete is begun, without waiting for the
        // alert.
        page->fillItemsList(page->subFolderIndex);
    });
}

void MusicStorePage::onForgetItem(const ListItem &item)
{
    const MusicSource *source = chosenSource();
    // The source decides which list loses the entry: local links for a local-links source, and web
    // links for any other source.
    if (source && source->type == MusicSourceType::localLinks) {
        _store().removeItem(item.label, item.filePath);
    } else {
        _store().removeWebItem(item.label, item.filePath);
    }
    userSettings.saveSettings();
    fillItemsList(subFolderIndex);
}

void MusicStorePage::_addXmlFileUrlToList()
{
    // The text is trimmed, so surrounding spaces neither fail the address check nor end up in the
    // stored entry.
    const QString address = urlField.text().trimmed();
    if (!isWebAddress(address)) {
        popUpAlert(this, shownText(TextKey::somethingMissing), shownText(TextKey::typeAnAddress));
        return;
    }
    // The address serves as both label and path, and addWebItem refuses an entry already in the
    // list.
    if (!_store().addWebItem(address, address)) {
        // Once is enough: the field keeps the address, and the list stays as it is.
        showBriefMessage(this, shownText(TextKey::alreadyInList).arg(address));
        return;
    }
    userSettings.saveSettings();
    // The field is cleared only after a successful add.
    urlField.setText(QString());
    fillItemsList(subFolderIndex);
}

void MusicStorePage::_fetchAndParseXmlFilefromUrl()
{
    const QString address = urlField.text().trimmed();
    if (!isWebAddress(address)) {
        popUpAlert(this, shownText(TextKey::somethingMissing), shownText(TextKey::typeAnAddress));
        return;
    }
    // An address opened directly is not remembered.
    _open(address, false);
}

QFuture<void> MusicStorePage::_pickAndAddXmlFileToList()
{
    const QPointer<MusicStorePage> page(this);
    return fetchFilenameFromFilePicker(this)
        .then([page](const QString &path) {
            if (!page) {
                return;
            }
            // The path serves as both label and path, and a file already in the list is refused
            // with a brief message.
            if (!page->_store().addItem(path, path)) {
                showBriefMessage(page, shownText(TextKey::alreadyInList).arg(path));
                return;
            }
            page->userSettings.saveSettings();
            page->fillItemsList(page->subFolderIndex);
        })
        .onFailed([page](const std::exception &e) {
            if (page) {
                popUpAlert(page, page->dict.someError(), QString::fromUtf8(e.what()));
            }
        });
}

QFuture<void> MusicStorePage::_pickAndParseXmlFile()
{
    const QPointer<MusicStorePage> page(this);
    return fetchFilenameFromFilePicker(this)
        .then([page](const QString &path) {
            if (page) {
                // A picked file is opened at once and not remembered.
                page->_open(path, false);
            }
        })
        .onFailed([page](const std::exception &e) {
            if (page) {
                popUpAlert(page, page->dict.someError(), QString::fromUtf8(e.what()));
            }
        });
}

bool MusicStorePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const MusicSource *source = chosenSource();
        const std::optional<int> selected = _list->selectedIndex();
        const QList<ListItem> items = _list->items();
        // Delete acts only on a chosen row within range of an own-folder list. It goes through the
        // same confirmation as the delete button, and the key is then consumed.
        if (key->key() == Qt::Key_Delete && source && source->type == MusicSourceType::local && selected
            && *selected < items.size()) {
            onDeleteItem(items.at(*selected));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
