#pragma once
// A picker that offers its entries twice: as a row of pictures that scrolls
// sideways (the chosen one framed in black) and as a drop-down of their names
// under a label. Choosing in either selects the entry and calls back.
//
//   auto *picker = new DropdownAndPictures(source->buildDropdownAndPictures());
//   layout->addWidget(picker->showDropdownAndPictures(stored, [](int i) { ... }));
//
// With no entries the control is only the text "Ingen mapper funnet".
#include "core/files/music_source.h"

#include <QList>
#include <QWidget>
#include <functional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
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
    QWidget *picture(int index) const;
    QLabel *emptyText() const { return _empty; }

signals:
    // After a choice by the user or select(); position in the entries.
    void selected(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _showSelection();
    void _placeLabelBox();

    DropdownAndPicturesModel _model;
    int _index = -1;
    std::function<void(int)> _onSelect;

    QLabel *_empty = nullptr;
    QFrame *_frame = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_row = nullptr;
    QHBoxLayout *_rowLayout = nullptr;
    QList<QFrame *> _pictures;
    QWidget *_labelBox = nullptr;
    QLabel *_label = nullptr;
    QComboBox *_dropDown = nullptr;
};
