// omenwick-artwork OUTDIR: draws every picture of the program and writes
// each as OUTDIR/NAME.bmp. The build runs it and embeds the files.
// omenwick-artwork --icon SIZE FILE.png: draws the desktop icon of that size
// (FILE.rgba: as bare premultiplied pixels, for the program's window icon).
#include "Bmp.h"
#include "Pictures.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using artwork::Canvas;

// One row of the table: a single picture, or a numbered series
// PREFIX<first> .. PREFIX<last> drawn by one function of the number.
struct Entry {
    Entry(const char* n, Canvas (*d)()) : name(n), single(d) {}
    Entry(const char* prefix, int f, int l, Canvas (*d)(int)) : name(prefix), first(f), last(l), numbered(d) {}

    const char* name;
    int first = 0, last = 0;
    Canvas (*single)() = nullptr;
    Canvas (*numbered)(int) = nullptr;
};

// Every picture the program embeds. A new one needs a row here and its
// names in OMENWICK_PICTURES (CMakeLists.txt); the build checks that
// the two agree.
const Entry pictures[] = {
    // Main window
    {"BACKGROUND", artwork::background},
    {"GLYPH_THREECARD", artwork::threeCardGlyph},
    {"GLYPH_ONECARD", artwork::oneCardGlyph},
    {"GLYPH_DOMINO", artwork::dominoGlyph},
    {"GLYPH_DICE", artwork::diceGlyph},
    {"GLYPH_HELP", artwork::helpGlyph},
    {"GLYPH_EXIT", artwork::exitGlyph},
    {"GLYPH_OPTIONS", artwork::optionsGlyph},
    {"MAINICON", artwork::mainIcon},
    // Stock glyph of a cancel-kind button
    {"GLYPH_STOCKCANCEL", artwork::stockCancelGlyph},
    // Icons of the message boxes
    {"ICON_INFORMATION", artwork::informationIcon},
    {"ICON_STOP", artwork::stopIcon},
    // Card reading window
    {"CARD", 1, 52, artwork::cardFace},
    {"CARDBACK_DECK", artwork::deckBack},
    {"CARDBACK_SLOT", artwork::slotBack},
    {"GLYPH_CARDCANCEL", artwork::cardCancelGlyph},
    {"GLYPH_PRINT", artwork::printGlyph},
    // Domino reading window
    {"BITMAP_", 1, 28, artwork::dominoFace},
    {"DOMINO_DECK", artwork::dominoBack},
    // Dice reading window
    {"DICE", 1, 6, artwork::dieFace},
    {"GLYPH_ROLL", artwork::rollGlyph},
};

void write(const Canvas& picture, const std::filesystem::path& dir, const std::string& name)
{
    artwork::writeBmp(picture, dir / (name + ".bmp"));
}

} // namespace

int main(int argc, char** argv)
{
    const bool icon = argc == 4 && std::string(argv[1]) == "--icon";
    if (argc != 2 && !icon) {
        std::cerr << "usage: omenwick-artwork OUTDIR\n"
                     "       omenwick-artwork --icon SIZE FILE.png|FILE.rgba\n";
        return 2;
    }
    try {
        if (icon) {
            const std::filesystem::path file = argv[3];
            const artwork::RgbaImage image = artwork::desktopIcon(std::stoi(argv[2]));
            if (file.extension() == ".rgba")
                artwork::writeRaw(image, file);
            else
                artwork::writePng(image, file);
            return 0;
        }
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        for (const Entry& e : pictures) {
            if (e.single)
                write(e.single(), dir, e.name);
            else
                for (int n = e.first; n <= e.last; ++n)
                    write(e.numbered(n), dir, e.name + std::to_string(n));
        }
    } catch (const std::exception& e) {
        std::cerr << "omenwick-artwork: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
