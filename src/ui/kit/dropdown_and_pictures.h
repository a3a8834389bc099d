#pragma once
// A picker that offers its entries twice: as a row of pictures that scrolls
// sideways (the chosen one framed in black) and as a drop-down of their names
// under a label. Choosing in either selects the entry and calls back.
//
//   auto *picker = new DropdownAndPictures(source->buildDropdownAndPictures());
//   layout->addWidget(picker->showDropdownAndPictures(stored, [](int i) { ... }));
//
// With no entries the control is only the text "Ingen mapper funnet".
//
// A source may have tens of thousands of folders: the row shows them a page at
// a time (with buttons to the pages before and after), the drop-down holds
// them all, and pictures are fetched only for the tiles in view, a few at once.
#include "core/files/music_source.h"

#include <QList>
#include <QWidget>
#include <functional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

class DropdownAndPictures : public QWidget {
    Q_OBJECT
public:
    explicit DropdownAndPictures(const DropdownAndPicturesModel &model = {}, QWidget *parent = nullptr);

    // Sets the chosen position (the first entry when it is no position of the
    // entries) and the callback of a choice; gives the control itself.
    QWidget *showDropdownAndPictures(int position, std::function<void(int)> callback);

    // Replaces label and entries; the chosen position stays when it still is one.
    void setModel(const DropdownAndPicturesModel &model);
    const DropdownAndPicturesModel &model() const { return _model; }

    // The chosen position; -1 when there are no entries.
    int indexSelectedPicture() const { return _index; }

    // What a tap on the picture at index does: select it, redraw, call back.
    // Nothing happens outside the entries.
    void select(int index);

    // The parts, for pages and tests: the drop-down (nullptr without entries),
    // the picture of an entry (nullptr outside), the text shown without entries.
    QComboBox *dropDown() const { return _dropDown; }
    // The picture of an entry is there only while its page is shown.
    QWidget *picture(int index) const;
    QLabel *emptyText() const { return _empty; }

    // The entries shown as pictures at most at a time, and the pictures fetched at most at once.
    static constexpr int tilesPerPage = 200;
    static constexpr int picturesAtOnce = 4;
    // The first entry of the page shown, and the buttons to the pages before and after it.
    int firstShown() const { return _first; }
    QPushButton *earlierButton() const { return _earlier; }
    QPushButton *moreButton() const { return _more; }
    // Shows the page that holds the entry at index (the choice stays).
    void showPageOf(int index);
    // The texts of the two page buttons, in the user's language.
    void setPageTexts(const QString &earlier, const QString &more);
    // How many pictures have been asked for since the entries were set (each at most once).
    int picturesRequested() const { return _requestedCount; }

signals:
    // After a choice by the user or select(); position in the entries.
    void selected(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild();
    void _showSelection();
    void _placeLabelBox();
    void _buildPage(int first);
    void _loadVisiblePictures();
    void _pumpPictures();

    DropdownAndPicturesModel _model;
    int _index = -1;
    std::function<void(int)> _onSelect;

    QLabel *_empty = nullptr;
    QFrame *_frame = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_row = nullptr;
    QHBoxLayout *_rowLayout = nullptr;
    QList<QFrame *> _pictures; // the tiles of the page shown, from _first on
    QList<QLabel *> _images;
    int _first = 0;
    QPushButton *_earlier = nullptr;
    QPushButton *_more = nullptr;
    QList<bool> _requested; // per entry of the page shown
    QList<int> _pictureQueue;
    int _picturesInFlight = 0;
    int _requestedCount = 0;
    int _generation = 0;
    QWidget *_labelBox = nullptr;
    QLabel *_label = nullptr;
    QComboBox *_dropDown = nullptr;
};
