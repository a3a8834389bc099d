#include "ui/kit/dropdown_and_pictures.h"

#include "ui/kit/pictures.h"
#include "core/dictionary/dictionary.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The frame of the pictures starts this far below the top; the label box
// sits across its top edge.
constexpr int frameTop = 30;
constexpr int outerMargin = 8;
constexpr int innerMargin = 4;
constexpr int pictureMargin = 8;
constexpr int chosenBorder = 3;
constexpr int labelIndent = 16;
// Each picture has its name under it (folder pictures are often alike), in a
// tile wide enough for a short name; longer names end in "…" with the whole in
// the tooltip.
constexpr int captionHeight = 18;
constexpr int minimumTileWidth = 96;

// One picture of the row; a press chooses it.
class PictureTile : public QFrame {
public:
    PictureTile(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

    // The picture's name, drawn under it (a tile is no widget of its own more: a page holds 200).
    void setCaption(const QString &caption)
    {
        _caption = caption;
        setAccessibleName(caption);
    }
    const QString &caption() const { return _caption; }

    void setChosen(bool chosen)
    {
        if (chosen != _chosen) {
            _chosen = chosen;
            setProperty("chosen", chosen);
            update();
        }
    }
    bool chosen() const { return _chosen; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            if (_onTap) {
                _onTap();
            }
            return;
        }
        QFrame::mousePressEvent(event);
    }

    // Black and 3 px wide round the chosen picture; the others have an
    // invisible 1 px border, so nothing moves when the choice changes.
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        if (!_caption.isEmpty()) {
            QPainter text(this);
            QFont small = font();
            small.setPixelSize(11);
            text.setFont(small);
            text.setPen(palette().color(QPalette::WindowText));
            const QRect strip(chosenBorder, height() - chosenBorder - captionHeight, width() - 2 * chosenBorder,
                              captionHeight);
            text.drawText(strip, Qt::AlignCenter,
                          QFontMetrics(small).elidedText(_caption, Qt::ElideRight, strip.width() - 4));
        }
        if (!_chosen) {
            return;
        }
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, chosenBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const qreal half = chosenBorder / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

private:
    std::function<void()> _onTap;
    QString _caption;
    bool _chosen = false;
};

} // namespace

DropdownAndPictures::DropdownAndPictures(const DropdownAndPicturesModel &model, QWidget *parent)
    : QWidget(parent), _model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(outerMargin, frameTop, outerMargin, outerMargin);
    layout->setSpacing(0);

    _empty = new QLabel(shownText(TextKey::noFoldersFound), this);
    _empty->setObjectName(QStringLiteral("emptyText"));
    layout->addWidget(_empty);

    _frame = new QFrame(this);
    _frame->setObjectName(QStringLiteral("picturesFrame"));
    _frame->setStyleSheet(QStringLiteral("#picturesFrame { border: 1px solid grey; border-radius: 8px; }"));
    auto *frameLayout = new QVBoxLayout(_frame);
    // Room above the pictures for the lower half of the label box.
    frameLayout->setContentsMargins(innerMargin, innerMargin + 14, innerMargin, innerMargin);
    _scroll = new QScrollArea(_frame);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidgetResizable(true);
    _row = new QWidget;
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    _rowLayout->addStretch(1);
    const Dictionary &texts = shownDictionary();
    _earlier = new QPushButton(texts.showEarlier(), _row);
    _earlier->setObjectName(QStringLiteral("earlierPictures"));
    _more = new QPushButton(texts.showMore(), _row);
    _more->setObjectName(QStringLiteral("morePictures"));
    _rowLayout->insertWidget(0, _earlier);
    _rowLayout->insertWidget(1, _more);
    connect(_earlier, &QPushButton::clicked, this, [this] { _buildPage(std::max(0, _first - tilesPerPage)); });
    connect(_more, &QPushButton::clicked, this, [this] { _buildPage(_first + tilesPerPage); });
    _scroll->setWidget(_row);
    connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _loadVisiblePictures(); });
    const int tile = int(_model.pictureSize) + captionHeight + 2 * (pictureMargin + chosenBorder);
    _scroll->setFixedHeight(tile + _scroll->horizontalScrollBar()->sizeHint().height());
    frameLayout->addWidget(_scroll);
    layout->addWidget(_frame);

    _labelBox = new QWidget(this);
    _labelBox->setObjectName(QStringLiteral("labelBox"));
    _labelBox->setAttribute(Qt::WA_StyledBackground);
    _labelBox->setStyleSheet(QStringLiteral("#labelBox { background: white; border-radius: 8px; }"));
    auto *boxLayout = new QHBoxLayout(_labelBox);
    boxLayout->setContentsMargins(4, 1, 4, 1);
    boxLayout->setSpacing(4);
    _label = new QLabel(_labelBox);
    _label->setStyleSheet(QStringLiteral("color: black; font-size: 16px;"));
    boxLayout->addWidget(_label);
    _dropDown = new QComboBox(_labelBox);
    _dropDown->setFrame(false);
    // Measuring every entry to fit the widest would take seconds for a large source.
    _dropDown->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _dropDown->setMinimumContentsLength(16);
    _label->setBuddy(_dropDown);
    boxLayout->addWidget(_dropDown);
    connect(_dropDown, &QComboBox::activated, this, [this](int index) { select(index); });

    _rebuild();
}

QWidget *DropdownAndPictures::showDropdownAndPictures(int position, std::function<void(int)> callback)
{
    _onSelect = std::move(callback);
    _index = position >= 0 && position < _model.items.size() ? position : (_model.items.isEmpty() ? -1 : 0);
    showPageOf(_index);
    _showSelection();
    return this;
}

void DropdownAndPictures::setModel(const DropdownAndPicturesModel &model)
{
    _model = model;
    _requestedCount = 0;
    if (_index < 0 || _index >= _model.items.size()) {
        _index = _model.items.isEmpty() ? -1 : 0;
    }
    _rebuild();
}

QWidget *DropdownAndPictures::picture(int index) const
{
    const int at = index - _first;
    return index >= 0 && at >= 0 && at < _pictures.size() ? _pictures.at(at) : nullptr;
}

void DropdownAndPictures::setPageTexts(const QString &earlier, const QString &more)
{
    _earlier->setText(earlier);
    _more->setText(more);
}

void DropdownAndPictures::showPageOf(int index)
{
    if (index >= 0 && index < _model.items.size() && !picture(index)) {
        _buildPage(index / tilesPerPage * tilesPerPage);
    }
}

void DropdownAndPictures::select(int index)
{
    if (index < 0 || index >= _model.items.size()) {
        return;
    }
    _index = index;
    showPageOf(index);
    _showSelection();
    emit selected(index);
    if (_onSelect) {
        _onSelect(index);
    }
}

void DropdownAndPictures::_rebuild()
{
    const bool empty = _model.items.isEmpty();
    _empty->setVisible(empty);
    _frame->setVisible(!empty);
    _labelBox->setVisible(!empty);
    _label->setText(_model.label);

    // All names at once through a model: one item at a time costs a signal each.
    QStringList names;
    names.reserve(_model.items.size());
    for (const ListItem &item : std::as_const(_model.items)) {
        names << item.label;
    }
    _dropDown->blockSignals(true);
    // The combo box deletes the model it had when that was its own.
    _dropDown->setModel(new QStringListModel(names, _dropDown));
    _dropDown->blockSignals(false);
    // The pictures keep their margin from each other and from the ends.
    _rowLayout->setContentsMargins(pictureMargin, pictureMargin, pictureMargin, pictureMargin);
    _rowLayout->setSpacing(2 * pictureMargin);
    _buildPage(_index >= 0 ? _index / tilesPerPage * tilesPerPage : 0);
    _placeLabelBox();
}

void DropdownAndPictures::_buildPage(int first)
{
    // A tile may be the one whose press brought us here: it goes later.
    for (QFrame *old : std::as_const(_pictures)) {
        old->hide();
        _rowLayout->removeWidget(old);
        old->deleteLater();
    }
    _pictures.clear();
    _images.clear();
    // Pictures still on their way belong to the page before.
    ++_generation;
    _pictureQueue.clear();
    _picturesInFlight = 0;

    _first = std::clamp(first, 0, std::max(0, int(_model.items.size()) - 1));
    const int end = std::min(int(_model.items.size()), _first + tilesPerPage);
    _requested = QList<bool>(std::max(0, end - _first), false);
    const int size = int(_model.pictureSize);
    for (int i = _first; i < end; ++i) {
        const ListItem &item = _model.items.at(i);
        auto *tile = new PictureTile([this, i] { select(i); }, _row);
        tile->setObjectName(QStringLiteral("picture%1").arg(i));
        tile->setToolTip(item.label);
        auto *tileLayout = new QVBoxLayout(tile);
        // Filled when the tile comes into view.
        auto *image = new QLabel(tile);
        image->setAlignment(Qt::AlignCenter);
        // A picture of the program's own is no news to the singer; a file or address of theirs is.
        if (!item.filePath.startsWith(QLatin1String("assets"))) {
            image->setToolTip(item.filePath);
        }
        image->setFixedSize(size, size);
        // The name is drawn in the strip under the picture.
        tileLayout->setContentsMargins(chosenBorder, chosenBorder, chosenBorder, chosenBorder + captionHeight);
        tileLayout->addWidget(image, 0, Qt::AlignHCenter);
        tile->setCaption(item.label);
        const int width = std::max(size, minimumTileWidth);
        tile->setFixedSize(width + 2 * chosenBorder, size + captionHeight + 2 * chosenBorder);
        // After the button to the page before, in the order of the entries.
        _rowLayout->insertWidget(1 + i - _first, tile);
        _rowLayout->setAlignment(tile, Qt::AlignVCenter);
        _pictures << tile;
        _images << image;
    }
    _earlier->setVisible(_first > 0);
    _more->setVisible(end < _model.items.size());
    _scroll->horizontalScrollBar()->setValue(0);
    _showSelection();
    // Once laid out, the tiles in view are known.
    QTimer::singleShot(0, this, [this, generation = _generation] {
        if (generation == _generation) {
            _loadVisiblePictures();
        }
    });
}

void DropdownAndPictures::_loadVisiblePictures()
{
    // Hidden, nothing is in view; shown again, the tiles in view are asked for then.
    if (!isVisible()) {
        return;
    }
    _rowLayout->activate();
    const int from = _scroll->horizontalScrollBar()->value();
    const QRect view(from, 0, _scroll->viewport()->width(), std::max(1, _row->height()));
    _pictureQueue.clear();
    for (int k = 0; k < _pictures.size(); ++k) {
        if (!_requested.at(k) && _pictures.at(k)->geometry().intersects(view)) {
            _pictureQueue << k;
        }
    }
    _pumpPictures();
}

void DropdownAndPictures::_pumpPictures()
{
    while (_picturesInFlight < picturesAtOnce && !_pictureQueue.isEmpty()) {
        const int k = _pictureQueue.takeFirst();
        if (k >= _images.size() || _requested.at(k)) {
            continue;
        }
        _requested[k] = true;
        ++_requestedCount;
        ++_picturesInFlight;
        loadImageInto(_images.at(k), _model.items.at(_first + k).filePath)
            .then(this, [this, generation = _generation] {
                if (generation == _generation) {
                    --_picturesInFlight;
                    _pumpPictures();
                }
            });
    }
}

void DropdownAndPictures::_showSelection()
{
    for (int i = 0; i < _pictures.size(); ++i) {
        static_cast<PictureTile *>(_pictures.at(i))->setChosen(_first + i == _index);
    }
    if (_index >= 0 && _index < _dropDown->count() && _dropDown->currentIndex() != _index) {
        _dropDown->blockSignals(true);
        _dropDown->setCurrentIndex(_index);
        _dropDown->blockSignals(false);
    }
    _labelBox->adjustSize();
    _placeLabelBox();
    if (QWidget *chosen = picture(_index)) {
        // Once laid out, the chosen picture is brought into view.
        QTimer::singleShot(0, _scroll, [scroll = _scroll, chosen] { scroll->ensureWidgetVisible(chosen, 8, 0); });
    }
}

void DropdownAndPictures::_placeLabelBox()
{
    _labelBox->adjustSize();
    _labelBox->move(outerMargin + labelIndent, frameTop - _labelBox->height() / 2);
    _labelBox->raise();
}

void DropdownAndPictures::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { _loadVisiblePictures(); });
}

void DropdownAndPictures::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeLabelBox();
    _loadVisiblePictures();
}
