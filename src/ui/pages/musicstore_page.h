#pragma once
// The music store: at the top a row of pictures to pick a source of scores
// (the maker's and the group's web folders, the program's own folder, the
// hand-made lists of web addresses and local files); below it a row to pick a
// sub-folder, or the controls that add to the two lists; at the bottom the
// scores found there. The selected score can be shown on the note sheet,
// saved into the program's folder, deleted (own folder) or forgotten (lists).
//
// Reading a source or a folder never blocks: progress indicators stand in
// while it runs, and the latest choice wins over an earlier one still under
// way. The chosen positions and the two lists are kept in the settings.
#include "core/files/music_source.h"
#include "core/settings/settings.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DropdownAndPictures;
class ProgressIndicator;
class ScoreFetch;
class QLabel;
class QPushButton;
class QStackedWidget;

class MusicStorePage : public QWidget {
    Q_OBJECT
public:
    // Shows the score at location on the note sheet; remember: it becomes the
    // score shown last. Gives "" when shown, else the error, which it has
    // shown to the user. The page may be gone by the time it finishes.
    using ScoreOpener = std::function<QFuture<QString>(const QString &location, bool remember)>;

    MusicStorePage(double width, double height, UserSettings &userSettings, ScoreOpener openScore,
                   QWidget *parent = nullptr);
    ~MusicStorePage() override;

    // What the button beside a web source's problem does: shows the settings
    // with the score server's field. Without it the button is not shown.
    std::function<void()> openServerSettings;

    // Shows the score fetch under way for the window (which score, a busy
    // indicator and a button that cancels it) for as long as it runs.
    void followScoreFetch(ScoreFetch *fetch);

    UserSettings &userSettings;
    InputField urlField{QStringLiteral("URL"), QString()};
    int sourceIndex = 0;
    int subFolderIndex = 0;
    Dictionary dict;
    ListRowButton showButton;
    ListRowButton saveButton;
    ListRowButton deleteButton;
    ListRowButton forgetButton;
    bool isFetching = true;
    QList<std::shared_ptr<MusicSource>> sources;
    std::shared_ptr<MusicSource> localSource;

    // The chosen source; nullptr before the sources are made.
    MusicSource *chosenSource() const;

    // Choosing in the two rows (as a click on a picture does).
    void _onSelectedSource(int index);
    void _onSelectedSubFolder(int index);

    // The row actions. Each finishes when its dialogs are answered and its
    // work is done; none fails.
    void onShowItem(const ListItem &item);
    QFuture<void> onSaveItem(const ListItem &item);
    QFuture<void> onDeleteItem(const ListItem &item);
    void onForgetItem(const ListItem &item);

    // The controls of the two hand-made lists.
    void _addXmlFileUrlToList();
    void _fetchAndParseXmlFilefromUrl();
    QFuture<void> _pickAndAddXmlFileToList();
    QFuture<void> _pickAndParseXmlFile();

    // The buttons over the selected row for the chosen source's kind.
    QList<ListRowButton> selectedLineVisibleButtons() const;

    // The parts, for tests and benchmarks.
    DropdownAndPictures *sourceRow() const { return _sourceRow; }
    DropdownAndPictures *subFolderRow() const { return _subFolderRow; }
    SelectableScrollableList *itemList() const { return _list; }
    QLabel *itemsMessage() const { return _message; }
    QWidget *urlControls() const { return _urlControls; }
    QWidget *localControls() const { return _localControls; }
    // Why the chosen source shows no folders, with a retry and (for the web)
    // a way to the server's setting; shown instead of the sub-folders.
    QWidget *problemPanel() const { return _problemPanel; }
    QLabel *problemText() const { return _problemText; }
    QPushButton *retryButton() const { return _retry; }
    QPushButton *serverSettingsButton() const { return _serverSettings; }
    // The score on its way, over the list: its text, and the button that cancels it.
    QWidget *fetchPanel() const { return _fetchPanel; }
    QLabel *fetchText() const { return _fetchText; }
    QPushButton *cancelFetchButton() const { return _cancelFetch; }
    // Why the chosen sub-folder could not be listed, with a retry; shown instead of the list.
    QWidget *listingProblemPanel() const { return _listingProblem; }
    QLabel *listingProblemText() const { return _listingProblemText; }
    QPushButton *retryListingButton() const { return _retryListing; }
    // Whether a progress indicator stands in for the middle or the list.
    bool middleIsWaiting() const;
    bool listIsWaiting() const;
    // The items shown at the bottom (empty while waiting or when none).
    QList<ListItem> shownItems() const;

signals:
    // The chosen source has been read and the middle row is up to date.
    void sourceRead();
    // The list at the bottom shows its result (items, "No items found" or an error).
    void itemsShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initMusicSources();
    void _fetchData(int index);
    void fillItemsList(int index);
    void _showItems(const QList<ListItem> &items);
    void _showItemsError(const QString &error);
    void _showListingProblem(const QString &problem);
    void _showFetch();
    void _showMiddle();
    void _storePositions();
    void _open(const QString &location, bool remember);
    MusicStoreSettings &_store();
    QString _proposedName(const QString &location) const;

    ScoreOpener _openScore;
    int _sourceSerial = 0;
    int _listSerial = 0;

    DropdownAndPictures *_sourceRow = nullptr;
    DropdownAndPictures *_subFolderRow = nullptr;
    QStackedWidget *_middle = nullptr;
    ProgressIndicator *_middleProgress = nullptr;
    QWidget *_urlControls = nullptr;
    QWidget *_localControls = nullptr;
    QWidget *_problemPanel = nullptr;
    QLabel *_problemText = nullptr;
    QPushButton *_retry = nullptr;
    QPushButton *_serverSettings = nullptr;
    QStackedWidget *_bottom = nullptr;
    ProgressIndicator *_bottomProgress = nullptr;
    QLabel *_message = nullptr;
    SelectableScrollableList *_list = nullptr;
    QWidget *_listingProblem = nullptr;
    QLabel *_listingProblemText = nullptr;
    QPushButton *_retryListing = nullptr;
    QPointer<ScoreFetch> _scoreFetch;
    QWidget *_fetchPanel = nullptr;
    QLabel *_fetchText = nullptr;
    QPushButton *_cancelFetch = nullptr;
};
