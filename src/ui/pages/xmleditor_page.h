#pragma once
// The page "MusicXML": the text of the score shown last, pretty-printed, in a
// large editable field, with a side panel of its parts and the measures of its
// first part. Choosing a part and a measure scrolls the text so that the
// measure's start tag is the fourth visible line. The text can be replaced by
// another file picked from disk and saved, edited or not, into a sub-folder of
// the program's folder. Edits not saved are only thrown away after the user
// agreed (askToDiscardTextEdits).
//
// The side panel always describes the document read when the page opened.
#include "core/settings/settings.h"
#include "ui/kit/fields.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace pugi {
class xml_document;
}

// A many-line text field with its label; its text is the controller's. It
// scrolls by itself and can be moved to a position with an animation.
class ScrollableInputField : public ControllerField {
    Q_OBJECT
public:
    ScrollableInputField(const QString &label, const QString &initialText);
    ~ScrollableInputField() override;

    // The field under its label (made once; later calls give the same widget).
    QWidget *showInputField(QWidget *parent = nullptr);
    // The editor, nullptr before showInputField.
    QPlainTextEdit *editor() const { return _editor; }

    // The height of one line of text in the font the editor uses, in pixels.
    double lineHeight() const;
    // The distance scrolled from the top of the text, in pixels.
    double scrollOffset() const;
    // Scrolls to y pixels from the top of the text (limited to the text) in 300 ms, easing in and out.
    void scrollTo(double y);

signals:
    // An animated scroll has arrived.
    void scrolled();

private:
    QWidget *_box = nullptr;
    QPlainTextEdit *_editor = nullptr;
    QVariantAnimation *_animation = nullptr;
    bool _syncing = false;
};

class XmlEditorPage : public QWidget {
    Q_OBJECT
public:
    // Reads shownLocation (the score the program shows), or when that is empty the music store
    // settings' lastFileLocation.
    XmlEditorPage(double width, double height, UserSettings &userSettings, const QString &shownLocation = {},
                  QWidget *parent = nullptr);
    ~XmlEditorPage() override;

    UserSettings &userSettings;
    // Labelled "XML", showing "Her vises innholdet av filen" (in the language shown) until a text comes.
    ScrollableInputField xmlField{QString(), QString()};
    bool isLoading = false;
    std::shared_ptr<pugi::xml_document> document;
    QString location; // the file read when the page opened
    QString selectedPart;
    QString selectedMeasure;
    QStringList partIds;
    QStringList measureNumbers;
    // "credits", "partInfo", "measureInfo", "partListInfo"
    QMap<QString, QString> infoTexts;
    // Line numbers (from 1) of the start tags: key part id, and "<part id>-<measure number>".
    QHash<QString, int> lineNumbers;

    // Finishes when the text of the document is shown (or "No XML-file"). Never fails.
    QFuture<void> loaded() const { return _loaded; }

    // Chooses in the side panel (as the drop-downs do) and scrolls the text to the part's measure.
    void choosePart(const QString &partId);
    void chooseMeasure(const QString &measureNumber);
    // The first line of the text the editor shows (from 1).
    int firstVisibleLine() const;

    // Opens a score for the whole program (note sheet, this page, the next start); "" when shown,
    // else the error, which it has shown. Set by the home page.
    using ScoreOpener = std::function<QFuture<QString>(const QString &location)>;
    ScoreOpener openScore;

    // Lets the user pick another .xml or .mxl file. With openScore set it becomes the score of the
    // whole program (and this page shows it anew; openScore asks before unsaved edits go); without,
    // its text replaces the text shown and the side panel stays, after asking first when the text has
    // unsaved edits. Finishes when done; never fails.
    QFuture<void> pickFile();
    // Asks for a sub-folder of the program's folder and a file name, writes the text shown there
    // and tells the result once written; once written the text has no unsaved edits. Nothing when
    // cancelled. Without a score's text it only says so; a text that is not well-formed XML is
    // written only after the user, told what is wrong and where, says so. Finishes when the result is shown.
    QFuture<void> saveXml();
    // Whether the field holds a text to save: neither empty nor the placeholder shown without a score.
    bool holdsScoreText() const;

    // Whether the text has been edited since it was read or saved (typing it back as it was counts
    // as an edit; undoing does not).
    bool hasUnsavedEdits() const;
    // Shows text in place of the file's, as unsaved edits, once the file has been read: edits made
    // on the page before come back (the side panel still describes the file).
    void restoreEdits(const QString &text);
    // The user gave the edits up: the text shown counts as unedited.
    void discardEdits();
    // The name proposed when saving: the last file's name, as one the program writes.
    QString proposedFileName() const;

    // Reads the side panel data from document; fills lineNumbers from the text shown.
    void readSidePanelData();
    void mapLineNumbers(const QString &text);

    // The parts, for tests.
    QComboBox *partChooser() const { return _partChooser; }
    QComboBox *measureChooser() const { return _measureChooser; }
    // The side panel's lines: "credits", "partListInfo", "partInfo", "measureInfo".
    QLabel *infoLine(const QString &key) const { return _infoLines.value(key); }
    QPushButton *saveButton() const { return _saveButton; }
    QToolButton *openButton() const { return _openButton; }
    QPlainTextEdit *editor() const { return xmlField.editor(); }

signals:
    // The side panel shows the chosen part and measure, and the text is on its way there.
    void measureChosen();

private:
    void _load(const QString &location);
    void _show(const QString &text);
    void _showSidePanel();
    void _scrollToChoice();
    void _setLoading(bool loading);
    void _putBackEdits();

    QFuture<void> _loaded;
    std::optional<QString> _editsToRestore; // what restoreEdits gave, until the file has been read
    QStackedWidget *_body = nullptr;
    QComboBox *_partChooser = nullptr;
    QComboBox *_measureChooser = nullptr;
    QMap<QString, QLabel *> _infoLines;
    QPushButton *_saveButton = nullptr;
    QToolButton *_openButton = nullptr;
};

// Asks over context whether the MusicXML text's unsaved edits may be thrown away; gives true when the
// user chose "Discard", false for "Cancel" (or a dialog closed otherwise).
QFuture<bool> askToDiscardTextEdits(QWidget *context);
