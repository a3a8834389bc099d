/*
 * Keeps the headless commands in one table, each with its run function, usage text and kind of
 * application, and builds the --help text from that table. findCommand looks a name up by exact
 * string comparison. usageText walks the table in order and wraps each usage line to the help
 * width.
 */
#include "cli/command_line.h"

#include <array>
#include <cstring>

namespace {

// The order of this table is the order in which --help lists the commands. The array size must
// equal the number of entries.
const std::array<Command, 9> table{{
    {"--info", runInfo, "FILE...", CommandApp::core},
    {"--dump", runDump, "FILE", CommandApp::core},
    {"--render-png", runRenderPng, "FILE OUT.png [--width W] [--from-measure N]", CommandApp::offscreenGui},
    {"--render-wav", runRenderWav,
     "FILE OUT.wav [--preset N] [--speed P] [--volume V] [--events OUT.json] [--transpose N] [--straight] [--no-fermata-holds]"
     " [--accompaniment P]",
     CommandApp::core},
    {"--practice-tracks", runPracticeTracks,
     "FILE OUTDIR [--format mp3|ogg|wav] [--others P] [--minus] [--speed P] [--transpose N] [--volume V] [--straight] [--no-fermata-holds]"
     " [--accompaniment P]",
     CommandApp::core},
    {"--grade", runGrade, "SCORE TAKE.wav --part NAME [--offset-ms N] [--speed P] [--from-measure M] [--save]",
     CommandApp::core},
    {"--progress", runProgress, "SCORE --part NAME", CommandApp::core},
    {"--progress-csv", runProgressCsv, "OUT.csv [SCORE] [--part NAME]", CommandApp::core},
    {"--make-folder-index", runMakeFolderIndex, "DIR", CommandApp::offscreenGui},
}};

constexpr const char *indent = "       ";
constexpr std::size_t helpWidth = 110;

// "choir-trainer NAME ARGS", broken before an option where the line would grow past the help's width.
std::string usageLine(const std::string &text)
{
    std::string out;
    std::string line = indent;
    std::size_t from = 0;
    while (from < text.size()) {
        // The next word, an option with its value in brackets kept whole.
        std::size_t end = text.find(text[from] == '[' ? "] " : " ", from);
        // For a bracketed word the end is moved past ']'. With no further separator, the word runs
        // to the end of the text.
        end = end == std::string::npos ? text.size() : end + (text[from] == '[' ? 1 : 0);
        const std::string word = text.substr(from, end - from);
        // Wrapping starts only once the line is longer than the indent plus 14 characters, so a
        // command name is never left alone. Continuation lines start at that same column.
        if (line.size() > std::strlen(indent) + 14 && line.size() + 1 + word.size() > helpWidth) {
            out += line + "\n";
            line = std::string(std::strlen(indent) + 14, ' ') + word;
        } else {
            // A space goes before every word except the first word of the opening line.
            line += (line.size() > std::strlen(indent) ? " " : "") + word;
        }
        // Skips the single separator after the word.
        from = end + 1;
    }
    return out + line + "\n";
}

} // namespace

std::span<const Command> commands() { return table; }

const Command *findCommand(const char *name)
{
    for (const Command &c : table) {
        // The match is exact and case-sensitive; no partial or prefix matches.
        if (!std::strcmp(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

std::string usageText()
{
    // The window's own ways to start come first, then every command in table order, then --help
    // and --version.
    std::string text = "Usage: choir-trainer [FILE-OR-URL]\n";
    text += usageLine("choir-trainer --autoplay [--quit-at-end] FILE");
    for (const Command &c : table) {
        text += usageLine(std::string("choir-trainer ") + c.name + " " + c.usage);
    }
    text += usageLine("choir-trainer --help | --version");
    return text + "\n"
                  "Opens a choral score (MusicXML .xml, .musicxml or compressed .mxl) and plays\n"
                  "the sung parts from piano samples while a line moves through the music.\n";
}
