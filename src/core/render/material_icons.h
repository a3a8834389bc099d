#pragma once
// Menu and button icons drawn from the bundled Material Icons font, and the
// registration of the bundled fonts (Bravura for every score text).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <array>
#include <string_view>

// Resource paths of the bundled fonts.
inline const QString bravuraFontPath = QStringLiteral(":/assets/fonts/Bravura.otf");
inline const QString materialIconsFontPath = QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf");

// Family names the bundled fonts register under.
inline const QString bravuraFamily = QStringLiteral("Bravura");
inline const QString materialIconsFamily = QStringLiteral("Material Icons");

// Code points of the Material Icons the program uses, by their Material names.
namespace MaterialIcons {
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t folder_open = 0xe2c8;
inline constexpr char16_t music_note = 0xe405;
inline constexpr char16_t queue_music = 0xe03d;
inline constexpr char16_t library_music = 0xe030;
inline constexpr char16_t play_arrow = 0xe037;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t skip_previous = 0xe045;
inline constexpr char16_t skip_next = 0xe044;
inline constexpr char16_t first_page = 0xe5dc;
inline constexpr char16_t last_page = 0xe5dd;
inline constexpr char16_t dialpad = 0xe0bc;
inline constexpr char16_t bookmark = 0xe866;
inline constexpr char16_t bookmark_add = 0xe598;
inline constexpr char16_t bookmark_border = 0xe867;
inline constexpr char16_t bookmarks = 0xe98b;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t signal_cellular_alt = 0xe202;
inline constexpr char16_t my_location = 0xe55c;
inline constexpr char16_t replay = 0xe042;
inline constexpr char16_t backspace = 0xe14a;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t remove = 0xe15b;
inline constexpr char16_t delete_ = 0xe872;   // "delete" is a C++ keyword
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t volume_up = 0xe050;
inline constexpr char16_t volume_off = 0xe04f;
inline constexpr char16_t speed = 0xe9e4;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t open_in_new = 0xe89e;
inline constexpr char16_t piano = 0xe521;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t storefront = 0xea12;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t note_add = 0xe89c;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t arrow_back = 0xe5c4;
inline constexpr char16_t arrow_drop_down = 0xe5c5;
inline constexpr char16_t expand_more = 0xe5cf;
inline constexpr char16_t expand_less = 0xe5ce;
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t mic_off = 0xe02b;

struct Named {
    std::string_view name;
    char16_t codePoint;
};

// Every icon above with its Material name (the bundle test checks each glyph exists).
inline constexpr std::array all{
    Named{"home", home}, Named{"settings", settings}, Named{"folder", folder},
    Named{"folder_open", folder_open}, Named{"music_note", music_note},
    Named{"queue_music", queue_music}, Named{"library_music", library_music},
    Named{"play_arrow", play_arrow}, Named{"pause", pause}, Named{"stop", stop},
    Named{"skip_previous", skip_previous}, Named{"skip_next", skip_next},
    Named{"first_page", first_page}, Named{"last_page", last_page},
    Named{"dialpad", dialpad}, Named{"bookmark", bookmark},
    Named{"bookmark_add", bookmark_add}, Named{"bookmark_border", bookmark_border},
    Named{"bookmarks", bookmarks}, Named{"tune", tune},
    Named{"signal_cellular_alt", signal_cellular_alt}, Named{"my_location", my_location},
    Named{"replay", replay}, Named{"backspace", backspace}, Named{"check", check},
    Named{"close", close}, Named{"add", add}, Named{"remove", remove},
    Named{"delete", delete_}, Named{"save", save}, Named{"volume_up", volume_up},
    Named{"volume_off", volume_off}, Named{"speed", speed},
    Named{"info", info}, Named{"open_in_new", open_in_new}, Named{"piano", piano},
    Named{"refresh", refresh}, Named{"edit", edit}, Named{"storefront", storefront},
    Named{"language", language}, Named{"description", description}, Named{"link", link},
    Named{"note_add", note_add}, Named{"search", search}, Named{"arrow_back", arrow_back},
    Named{"arrow_drop_down", arrow_drop_down}, Named{"expand_more", expand_more},
    Named{"expand_less", expand_less}, Named{"mic", mic}, Named{"mic_off", mic_off},
};
} // namespace MaterialIcons

// Adds the bundled fonts to the application's font database; false if any fails.
bool registerBundledFonts();

// The glyph as a square pixmap of size × size device-independent pixels;
// a transparent pixmap when the icon font cannot be registered.
QPixmap materialPixmap(char16_t codePoint, const QColor &color = Qt::black, int size = 48);

// The glyph as an icon (normal, plus a greyed disabled mode); an empty-looking
// icon when the icon font cannot be registered.
QIcon materialIcon(char16_t codePoint, const QColor &color = Qt::black, int size = 48);
