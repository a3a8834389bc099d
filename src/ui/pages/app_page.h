#pragma once
// The content pages of the window, known by value; their Norwegian titles are
// only what the menu shows.
#include <QString>

enum class AppPage { start, settings, musicStore, noteSheet, xmlEditor, piano };

// The title the menu shows for page: "Tarvel", "Oppsett", "Musikk", "NoteArk", "MusicXML" or "Piano".
QString pageTitle(AppPage page);

// A page that keeps its state when it is chosen again: the home page asks it to
// rebuild instead of making it anew.
class RebuildablePage {
public:
    virtual ~RebuildablePage() = default;
    // Brings the page up to date with the settings and the state.
    virtual void rebuild() = 0;
};
