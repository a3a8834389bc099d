/*
 * Shows a score's MusicXML as editable, pretty-printed text next to a side panel of its parts,
 * measures, credits and part names, and lets the user scroll to a measure, pick another file and
 * save the text. XmlEditorPage::_load fetches the document asynchronously while a stacked widget
 * shows a progress indicator. Then _show puts the text into the ScrollableInputField, reads the
 * side panel data from the parsed document and maps tag lines of the shown text to line numbers.
 * Choosing a part or measure looks a line up in that map and asks the field to animate its scroll
 * bar there. Dialog steps are chained futures guarded by QPointer, so a page closed meanwhile is
 * left alone.
 */
#include "ui/pages/xmleditor_page.h"

#include "core/files/file_handling.h"
#include "core/files/web_address.h"
#include "core/files/file_saving.h"
#include "core/files/xml_text_check.h"
#include "core/render/material_icons.h"
#include "core/base/logging.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/file_pickers.h"
#include "ui/kit/text_page.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QEasingCurve>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QApplication>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Margin and spacing, in pixels, of both side columns and of the info labels.
constexpr int panelMargin = 8;
// Duration of the animated scroll in ScrollableInputField::scrollTo, in milliseconds.
constexpr int scrollMs = 300;
// The chosen measure's start tag comes to this line from the top of the field.
constexpr int targetVisibleLine = 4;

// Converts a pugixml string, read as UTF-8, to QString.
QString text(const pugi::char_t *value) { return QString::fromUtf8(value); }

// The start tag of a part or measure with its id or number wherever the attribute stands
// ("<measure implicit="yes" number="0">" as well); xml:id and the like do not count.
const QRegularExpression &partPattern()
{
    // The static compiles the pattern once, on first use. [^>]* keeps the search inside one tag,
    // and the whitespace required after <part keeps <part-list> and <part-name> out. Capture 1 is
    // the value, e.g. P1 from <part id="P1">.
    static const QRegularExpression pattern(QStringLiteral(R"re(<part\s(?:[^>]*\s)?id="([^"]+)")re"));
    return pattern;
}

const QRegularExpression &measurePattern()
{
    // Same shape for measures. Capture 1 is the number attribute as written, kept as text, and
    // <measure-style> is left out by the whitespace required after the name.
    static const QRegularExpression pattern(QStringLiteral(R"re(<measure\s(?:[^>]*\s)?number="([^"]+)")re"));
    return pattern;
}

// The document written back as the program writes every score: one element a line, two blanks a level.
QString prettyText(const pugi::xml_document &document)
{
    // With indenting, the start tags of parts and measures each open a line of their own, which
    // mapLineNumbers relies on.
    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

} // namespace

// ---------------------------------------------------------------- ScrollableInputField

ScrollableInputField::ScrollableInputField(const QString &label, const QString &initialText)
    : ControllerField(label, initialText)
{
}

ScrollableInputField::~ScrollableInputField()
{
    // The editor may outlive the field by a little (its page goes later): it must not call back.
    if (_editor) {
        _editor->disconnect(this);
    }
}

// Builds the caption and editor only once, so there is one editor, one pair of sync connections
// and one animation. The editor starts with the controller's text. The two connections mirror text
// both ways, and _syncing stops the echo, since each side's setter emits textChanged back.
QWidget *ScrollableInputField::showInputField(QWidget *parent)
{
    if (_box) {
        return _box;
    }
    _box = new QWidget(parent);
    auto *layout = new QVBoxLayout(_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, _box);
    layout->addWidget(caption);

    _editor = new QPlainTextEdit(_box);
    _editor->setObjectName(QStringLiteral("xmlText"));
    _editor->setAccessibleName(label);
    caption->setBuddy(_editor);
    // One tag a line: lines are not wrapped, so a line of the text is a line of the field.
    _editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    _editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for two lines of the fixed font, both frame edges and a few pixels, so at least two
    // lines show however small the layout makes the field.
    _editor->setMinimumHeight(int(2 * lineHeight()) + 2 * _editor->frameWidth() + 8);
    _editor->setPlainText(controller.text());
    layout->addWidget(_editor, 1);

    connect(_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!_syncing) {
            _syncing = true;
            controller.setText(_editor->toPlainText());
            _syncing = false;
        }
    });
    // The editor is the context, so this connection goes when the editor is destroyed.
    connect(&controller, &TextController::textChanged, _editor, [this](const QString &text) {
        if (!_syncing) {
            _syncing = true;
            _editor->setPlainText(text);
            _syncing = false;
        }
    });

    // The animation runs in scroll-bar units, which are lines here, from the bar's current value
    // to the target. Each step sets the bar, and finishing emits scrolled.
    _animation = new QVariantAnimation(_editor);
    _animation->setDuration(scrollMs);
    _animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_animation, &QVariantAnimation::valueChanged, _editor,
            [this](const QVariant &value) { _editor->verticalScrollBar()->setValue(value.toInt()); });
    connect(_animation, &QVariantAnimation::finished, this, &ScrollableInputField::scrolled);
    return _box;
}

// Without an editor, this is the system fixed font's line spacing. With one, it is the first
// block's laid-out height over its line count; with no wrapping that count is 1, so a block 17 px
// high gives 17.
double ScrollableInputField::lineHeight() const
{
    if (!_editor) {
        return QFontMetricsF(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing();
    }
    // What the editor's layout gives a line of its own font; the font's line spacing until it has laid one out.
    const QTextBlock first = _editor->document()->firstBlock();
    const double laidOut = _editor->document()->documentLayout()->blockBoundingRect(first).height();
    const int lines = first.layout() ? first.layout()->lineCount() : 0;
    if (laidOut > 0 && lines > 0) {
        return laidOut / lines;
    }
    return QFontMetricsF(_editor->font()).lineSpacing();
}

// Bar value 10 with 17 px lines gives 170 px; with no editor it gives 0.
double ScrollableInputField::scrollOffset() const
{
    // The editor scrolls by whole lines.
    return _editor ? _editor->verticalScrollBar()->value() * lineHeight() : 0.0;
}

// Divides y by the line height, rounds, and clamps to the bar's range: y = 100 with 17 px lines
// gives 6 (5.88 rounded), and a negative y gives the minimum. A running animation is stopped first
// so two scrolls do not fight. When the bar already sits on the target, scrolled is emitted at
// once, so a caller waiting for it hears it even when no animation runs.
void ScrollableInputField::scrollTo(double y)
{
    if (!_editor) {
        return;
    }
    QScrollBar *bar = _editor->verticalScrollBar();
    const int target = std::clamp(int(std::lround(y / lineHeight())), bar->minimum(), bar->maximum());
    _animation->stop();
    if (bar->value() == target) {
        emit scrolled();
        return;
    }
    _animation->setStartValue(bar->value());
    _animation->setEndValue(target);
    _animation->start();
}

// ---------------------------------------------------------------- XmlEditorPage

XmlEditorPage::XmlEditorPage(double width, double height, UserSettings &us, const QString &shownLocation,
                             QWidget *parent)
    : QWidget(parent), userSettings(us)
{
    setObjectName(QStringLiteral("MusicXML"));
    resize(int(width), int(height));
    if (us.settings) {
        // The whole window speaks the language of the settings it shows.
        shownDictionary() = us.settings->dictionary;
    }
    // Label and placeholder come from the dictionary set just above. The placeholder is also the
    // field's first text until a document is shown.
    xmlField.label = shownText(TextKey::xmlField);
    xmlField.initialValue = shownText(TextKey::xmlFieldInitial);
    xmlField.setText(xmlField.initialValue);
    // Seeds the four side-panel keys with empty texts before any document is read.
    for (const char *key : {"credits", "partInfo", "measureInfo", "partListInfo"}) {
        infoTexts.insert(QString::fromLatin1(key), QString());
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAutoFillBackground(true);
    QPalette barColours = bar->palette();
    barColours.setColor(QPalette::Window, QColor(0x60, 0x7d, 0x8b));
    barColours.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(barColours);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 4, 8, 4);
    auto *titleLabel = new QLabel(shownText(TextKey::xmlEditorTitle), bar);
    titleLabel->setObjectName(QStringLiteral("title"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(20);
    titleLabel->setFont(titleFont);
    barRow->addWidget(titleLabel, 1);
    _openButton = new QToolButton(bar);
    _openButton->setObjectName(QStringLiteral("openButton"));
    _openButton->setIcon(materialIcon(MaterialIcons::folder_open, Qt::white));
    _openButton->setIconSize(QSize(28, 28));
    _openButton->setAutoRaise(true);
    _openButton->setToolTip(shownText(TextKey::openOtherFile));
    // The future pickFile returns is dropped here.
    connect(_openButton, &QToolButton::clicked, this, [this] { pickFile(); });
    barRow->addWidget(_openButton);
    column->addWidget(bar);

    // Page 0 of the stack is the spinner and page 1 the panel and editor. _setLoading switches
    // between them by these indexes, so the order of addWidget matters.
    _body = new QStackedWidget(this);
    auto *waiting = new QWidget(_body);
    auto *centre = new QVBoxLayout(waiting);
    centre->addWidget(new ProgressIndicator(waiting), 0, Qt::AlignCenter);
    _body->addWidget(waiting);

    auto *main = new QWidget(_body);
    auto *row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget(main);
    left->setObjectName(QStringLiteral("sidePanel"));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
    leftColumn->setSpacing(panelMargin);
    _partChooser = new QComboBox(left);
    _partChooser->setObjectName(QStringLiteral("partChooser"));
    _partChooser->setPlaceholderText(shownText(TextKey::choosePart));
    // activated fires only on a user's choice, not on setCurrentIndex. The item's data holds the
    // bare id, and its text holds the formatted entry.
    connect(_partChooser, &QComboBox::activated, this,
            [this](int index) { choosePart(_partChooser->itemData(index).toString()); });
    leftColumn->addWidget(_partChooser);
    _measureChooser = new QComboBox(left);
    _measureChooser->setObjectName(QStringLiteral("measureChooser"));
    _measureChooser->setPlaceholderText(shownText(TextKey::chooseMeasure));
    connect(_measureChooser, &QComboBox::activated, this,
            [this](int index) { chooseMeasure(_measureChooser->itemData(index).toString()); });
    leftColumn->addWidget(_measureChooser);

    auto *infoScroll = new QScrollArea(left);
    infoScroll->setFrameShape(QFrame::NoFrame);
    infoScroll->setWidgetResizable(true);
    // infoBox has no parent yet; setWidget below makes the scroll area own it.
    auto *infoBox = new QWidget;
    auto *infoColumn = new QVBoxLayout(infoBox);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(panelMargin);
    // One selectable, word-wrapping label per key, stacked in this order. _infoLines keeps them by
    // key for _showSidePanel and infoLine.
    for (const char *key : {"credits", "partListInfo", "partInfo", "measureInfo"}) {
        auto *line = new QLabel(infoBox);
        line->setObjectName(QString::fromLatin1(key));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        infoColumn->addWidget(line);
        _infoLines.insert(QString::fromLatin1(key), line);
    }
    infoColumn->addStretch(1);
    infoScroll->setWidget(infoBox);
    leftColumn->addWidget(infoScroll, 1);
    // Stretches 2 and 5 give the side panel about two sevenths of the width and the editor the
    // rest.
    row->addWidget(left, 2);

    auto *right = new QWidget(main);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
    rightColumn->setSpacing(panelMargin);
    // The editor exists from here on, so editor() gives it for the rest of the page's life.
    rightColumn->addWidget(xmlField.showInputField(right), 1);
    _saveButton = new QPushButton(shownDictionary().save(), right);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(_saveButton, &QPushButton::clicked, this, [this] { saveXml(); });
    rightColumn->addWidget(_saveButton, 0, Qt::AlignLeft);
    row->addWidget(right, 5);
    _body->addWidget(main);
    column->addWidget(_body, 1);

    // Fills the labels with empty data so they show their captions while loading.
    _showSidePanel();
    // With both locations empty, _load reads nothing and the placeholder is shown.
    const QString last = userSettings.musicStoreSettings ? userSettings.musicStoreSettings->lastFileLocation : QString();
    _load(shownLocation.isEmpty() ? last : shownLocation);
}

XmlEditorPage::~XmlEditorPage() = default;

// isLoading also holds back restored edits in _putBackEdits.
void XmlEditorPage::_setLoading(bool loading)
{
    isLoading = loading;
    _body->setCurrentIndex(loading ? 0 : 1);
}

// Each call makes a new promise and replaces _loaded, so loaded() follows the latest load. An
// empty location resets document and shows the placeholder at once. With the page as context,
// fetchXml's continuation is dropped if the page is destroyed first, so the destroyed connection
// finishes the promise in that case.
void XmlEditorPage::_load(const QString &from)
{
    location = from;
    _setLoading(true);
    // Shared, because both lambdas below hold the promise after this call returns.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    _loaded = promise->future();
    if (from.isEmpty()) {
        document.reset();
        _show(QString());
        promise->finish();
        return;
    }
    const QPointer<XmlEditorPage> page(this);
    fetchXml(from).then(this, [page, promise](const std::shared_ptr<pugi::xml_document> &read) {
        if (page) {
            page->document = read;
            page->_show(read ? prettyText(*read) : QString());
        }
        promise->finish();
    });
    // A page that goes before the document has come finishes its wait anyway.
    connect(this, &QObject::destroyed, [promise] {
        if (!promise->future().isFinished()) {
            promise->finish();
        }
    });
}

// Order matters. The text goes in first, then the panel is read from document and the line map is
// built from the text the field really holds. Only once the spinner is gone can restored edits
// replace the text and re-map the lines.
void XmlEditorPage::_show(const QString &pretty)
{
    xmlField.setText(document ? pretty : shownText(TextKey::noXmlFile));
    readSidePanelData();
    mapLineNumbers(xmlField.text());
    _setLoading(false);
    _putBackEdits();
}

// False before the editor exists.
bool XmlEditorPage::hasUnsavedEdits() const { return editor() && editor()->document()->isModified(); }

// Applies the text at once when no load runs; during a load, _show applies it after the file's
// text is in, so the arriving file does not overwrite it.
void XmlEditorPage::restoreEdits(const QString &text)
{
    _editsToRestore = text;
    _putBackEdits();
}

// std::exchange empties _editsToRestore while taking its text, so each restored text is applied
// once.
void XmlEditorPage::_putBackEdits()
{
    if (!_editsToRestore || isLoading) {
        return;
    }
    // Marked after the text is in: showing a text counts as reading it.
    xmlField.setText(*std::exchange(_editsToRestore, std::nullopt));
    editor()->document()->setModified(true);
    mapLineNumbers(xmlField.text());
}

void XmlEditorPage::discardEdits()
{
    if (editor()) {
        editor()->document()->setModified(false);
    }
}

// Every problem is thrown and lands in the catch, which logs the message and shows it as the
// credits line; _showSidePanel runs either way. Part ids come from every part element, and measure
// numbers only from the first part's measures at any depth. A missing attribute gives an empty
// entry.
void XmlEditorPage::readSidePanelData()
{
    try {
        if (!document) {
            throw std::runtime_error((location.isEmpty() ? shownText(TextKey::xmlNoScoreShownYet)
                                                         : shownText(TextKey::xmlFileNotRead).arg(location))
                                         .toStdString());
        }
        partIds.clear();
        // //part matches part elements at any depth; part-list and score-part have other names.
        for (const pugi::xpath_node &node : document->select_nodes("//part")) {
            partIds << text(node.node().attribute("id").value());
        }
        if (partIds.isEmpty()) {
            throw std::runtime_error(shownText(TextKey::xmlNoPartElement).toStdString());
        }
        measureNumbers.clear();
        // The first part in document order; it exists because partIds is not empty here.
        const pugi::xml_node firstPart = document->select_node("//part").node();
        for (const pugi::xpath_node &node : firstPart.select_nodes(".//measure")) {
            measureNumbers << text(node.node().attribute("number").value());
        }
        // The words of the title page, one a line (a credit may hold several).
        QStringList credits;
        for (const pugi::xpath_node &node : document->select_nodes("//credit/credit-words")) {
            const QString words = text(node.node().child_value()).trimmed();
            if (!words.isEmpty()) {
                credits << words;
            }
        }
        infoTexts["credits"] = credits.join(QLatin1Char('\n'));
        QStringList partNames;
        for (const pugi::xpath_node &node : document->select_nodes("//part-name")) {
            partNames << text(node.node().child_value());
        }
        // The leading newline starts the names on a line of their own below the caption, e.g.
        // Flute and Oboe give a break, Flute, a break, Oboe.
        infoTexts["partListInfo"] = QLatin1Char('\n') + partNames.join(QLatin1Char('\n'));
        if (!partIds.isEmpty()) {
            // Each read resets the choice to the first part and its first measure.
            selectedPart = partIds.constFirst();
        }
        if (!measureNumbers.isEmpty()) {
            selectedMeasure = measureNumbers.constFirst();
        }
        infoTexts["partInfo"] = selectedPart;
        infoTexts["measureInfo"] = selectedMeasure;
    } catch (const std::exception &e) {
        const QString message = shownText(TextKey::errorParsingXml).arg(QString::fromUtf8(e.what()));
        logLine(message);
        infoTexts["credits"] = message;
    }
    _showSidePanel();
}

void XmlEditorPage::mapLineNumbers(const QString &shown)
{
    lineNumbers.clear();
    QString part;
    int number = 0;
    for (QStringView line : QStringView(shown).split(QLatin1Char('\n'))) {
        ++number;
        if (line.contains(QLatin1String("<part"))) {
            const QRegularExpressionMatch match = partPattern().match(line);
            if (match.hasMatch()) {
                part = match.captured(1);
                lineNumbers.insert(part, number);
            }
        }
        if (!part.isEmpty() && line.contains(QLatin1String("<measure"))) {
            const QRegularExpressionMatch match = measurePattern().match(line);
            if (match.hasMatch()) {
                lineNumbers.insert(part + QLatin1Char('-') + match.captured(1), number);
            }
        }
    }
}

// The blockers silence both choosers for the whole function. Each item shows its formatted entry
// and carries the bare id or number as data. findData gives -1 for a value not listed, which shows
// the placeholder, as an empty choice does.
void XmlEditorPage::_showSidePanel()
{
    const QSignalBlocker quietParts(_partChooser);
    const QSignalBlocker quietMeasures(_measureChooser);
    if (_partChooser->count() != partIds.size()) {
        _partChooser->clear();
        for (const QString &id : std::as_const(partIds)) {
            _partChooser->addItem(shownText(TextKey::partEntry).arg(id), id);
        }
    }
    if (_measureChooser->count() != measureNumbers.size()) {
        _measureChooser->clear();
        for (const QString &number : std::as_const(measureNumbers)) {
            _measureChooser->addItem(shownText(TextKey::measureEntry).arg(number), number);
        }
    }
    _partChooser->setCurrentIndex(selectedPart.isEmpty() ? -1 : _partChooser->findData(selectedPart));
    _measureChooser->setCurrentIndex(selectedMeasure.isEmpty() ? -1 : _measureChooser->findData(selectedMeasure));

    // Each label is its key's text put into that key's caption through arg.
    _infoLines.value("credits")->setText(shownText(TextKey::creditsLine).arg(infoTexts.value("credits")));
    _infoLines.value("partListInfo")->setText(shownText(TextKey::partListLine).arg(infoTexts.value("partListInfo")));
    _infoLines.value("partInfo")->setText(shownText(TextKey::partEntry).arg(infoTexts.value("partInfo")));
    _infoLines.value("measureInfo")->setText(shownText(TextKey::measureLine).arg(infoTexts.value("measureInfo")));
}

// The measure stays, so the scroll goes to the same measure number in the new part.
void XmlEditorPage::choosePart(const QString &partId)
{
    selectedPart = partId;
    _scrollToChoice();
}

void XmlEditorPage::chooseMeasure(const QString &measureNumber)
{
    selectedMeasure = measureNumber;
    _scrollToChoice();
}

void XmlEditorPage::_scrollToChoice()
{
    infoTexts["partInfo"] = selectedPart;
    infoTexts["measureInfo"] = selectedMeasure;
    _showSidePanel();
    const int line = lineNumbers.value(selectedPart + QLatin1Char('-') + selectedMeasure, 0);
    // The line height is the editor's own, so the measure lands on its line whatever the font.
    const double lineHeight = xmlField.lineHeight();
    // The top of line L lies at (L - 1) line heights: with (L - 4) at the top, L is the fourth line.
    const double target = (line - targetVisibleLine) * lineHeight;
    // offset is read only for the log line. When line minus 4 is 0, the log shows 0 rather than
    // dividing by zero.
    const double offset = xmlField.scrollOffset();
    logLine(QStringLiteral("position %1 / line %2 = lineHeight %3")
                .arg(offset)
                .arg(line)
                .arg(line - targetVisibleLine != 0 ? offset / (line - targetVisibleLine) : 0.0));
    xmlField.scrollTo(target);
    // Emitted as the scroll starts; the field's scrolled signal marks its arrival.
    emit measureChosen();
}

// The block under a point just inside the viewport's top-left corner is the top line. blockNumber
// counts from 0, so 1 is added; without an editor the result is 0.
int XmlEditorPage::firstVisibleLine() const
{
    QPlainTextEdit *edit = editor();
    return edit ? edit->cursorForPosition(QPoint(2, 2)).blockNumber() + 1 : 0;
}

// With openScore set, the picked path is handed to it and the returned future finishes once that
// is queued, not when the score opens. Without it, pickAndLoadFile loads the file's text into
// xmlField, after asking first when there are unsaved edits. A refusal, or a page gone meanwhile,
// ends in a ready future.
QFuture<void> XmlEditorPage::pickFile()
{
    if (openScore) {
        const QPointer<XmlEditorPage> page(this);
        return fetchFilenameFromFilePicker(this)
            .then([page](const QString &path) {
                if (page && page->openScore) {
                    // Opening replaces this page, so it starts after the click that asked for it.
                    QTimer::singleShot(0, qApp, [open = page->openScore, path] { open(path); });
                }
            })
            .onFailed([](const std::exception &e) { logLine(QStringLiteral("pickFile: ") + QString::fromUtf8(e.what())); });
    }
    // The side panel and its line numbers keep describing the document read when the page opened.
    if (!hasUnsavedEdits()) {
        return pickAndLoadFile(this, xmlField);
    }
    const QPointer<XmlEditorPage> page(this);
    return askToDiscardTextEdits(this)
        .then([page](bool discard) {
            // unwrap flattens the nested future, so the caller waits for the load too.
            return discard && page ? pickAndLoadFile(page, page->xmlField) : QtFuture::makeReadyFuture();
        })
        .unwrap();
}

// Takes stripFileName of location and decodes percent escapes for web addresses, e.g.
// My%20Song.musicxml gives My Song.musicxml. A .musicxml ending in any case loses its 9 characters
// for .xml. A name ending in neither .xml nor mxl gets .xml added, so Song gives Song.xml.
QString XmlEditorPage::proposedFileName() const
{
    if (location.isEmpty()) {
        return {};
    }
    QString name = stripFileName(location);
    if (isWebAddress(location)) {
        name = QUrl::fromPercentEncoding(name.toUtf8());
    }
    // The page writes the text as it is: a name the program cannot store would only be refused.
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".musicxml"))) {
        return name.chopped(9) + QStringLiteral(".xml");
    }
    if (!lower.endsWith(QLatin1String(".xml")) && !lower.endsWith(QLatin1String("mxl"))) {
        return name + QStringLiteral(".xml");
    }
    return name;
}

bool XmlEditorPage::holdsScoreText() const
{
    // Both sides are trimmed, so whitespace around the placeholder still counts as the
    // placeholder.
    const QString shown = xmlField.text().trimmed();
    return !shown.isEmpty() && shown != shownText(TextKey::noXmlFile).trimmed();
}

// The chain runs in order: a confirmation only when xmlTextProblem reports a problem, then the
// target dialog, then the write, then an alert with the outcome's message. A no or a cancel at any
// step, or a page gone meanwhile, ends in a ready future.
QFuture<void> XmlEditorPage::saveXml()
{
    const QString title = shownDictionary().fileSaving();
    // The placeholder is no score: written under a score's name it would replace a good one.
    if (!holdsScoreText()) {
        popUpAlert(this, title, shownText(TextKey::xmlNothingToSave));
        return QtFuture::makeReadyFuture();
    }
    // The text checked is the text written: the dialogs before the write hold the page.
    const QString text = xmlField.text();
    // A ready yes, so well-formed text goes through the same chain with no question asked.
    QFuture<bool> goOn = QtFuture::makeReadyFuture(true);
    if (const std::optional<XmlTextProblem> problem = xmlTextProblem(text)) {
        logLine(QStringLiteral("saveXml: not well-formed: %1 (line %2, column %3)")
                    .arg(problem->parserText)
                    .arg(problem->line)
                    .arg(problem->column));
        const QString question =
            shownText(TextKey::xmlNotWellFormedQuestion).arg(problem->words).arg(problem->line).arg(problem->column);
        goOn = popUpConfirm(this, shownText(TextKey::xmlNotWellFormedTitle), question,
                            shownText(TextKey::xmlSaveAnyway), ReturnKey::confirms);
    }
    const QPointer<XmlEditorPage> page(this);
    return goOn
        .then([page, title](bool go) -> QFuture<std::optional<SaveTarget>> {
            if (!go || !page) {
                return QtFuture::makeReadyFuture(std::optional<SaveTarget>());
            }
            return askSaveTarget(page, title, shownDictionary().save(), page->proposedFileName());
        })
        .unwrap()
        .then([page, text, title](const std::optional<SaveTarget> &target) -> QFuture<void> {
            if (!target || !page) {
                return QtFuture::makeReadyFuture();
            }
            // The alert shows what the write really gave.
            QFuture<QString> written = saveFileOutcome(text, target->folder, target->fileName, target->existing)
                                           .then([page, text](const SaveOutcome &outcome) {
                                               // Edits are cleared only when the write succeeded
                                               // and the field still holds the written text, so
                                               // typing after the save began stays unsaved.
                                               if (page && outcome.written && page->xmlField.text() == text) {
                                                   page->discardEdits(); // they are in the file now
                                               }
                                               return outcome.message;
                                           });
            return popUpAlertFuture(page, title, written);
        })
        .unwrap();
}

QFuture<bool> askToDiscardTextEdits(QWidget *context)
{
    return popUpConfirm(context, shownText(TextKey::unsavedEditsTitle), shownText(TextKey::discardTextEdits),
                        shownText(TextKey::discard));
}
