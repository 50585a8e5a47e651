#pragma once
// TGridPaintCache: what one grid's cell painting would otherwise work out again at every paint:
// each cell text laid out once in the grid's font (a plain-text QStaticText with its advance),
// and each image with its transparent colour masked out.
//
// Texts are kept for the cells in view only: each cell remembers the text it was last painted
// with, and a repaint whose cell still shows that text finds its layout at once. A cell whose text
// changed takes the layout of an equal text that another kept cell shows (rows that moved up or
// down), else its text is laid out anew. After each paint the grid names the cells in view
// (KeepOnly) and every other cell and every text no kept cell shows is dropped, so the cache
// holds at most one text per visible cell however many different texts the grid shows over time
// (figures that change at every poll are never drawn again). The texts are dropped when the font
// changes; the images when the cache holds their maximum (a grid draws only a few).
//
// Threads: main thread only. Owned by its TStringGrid; the canvas borrows it for one cell.

#include <QFont>
#include <QImage>
#include <QStaticText>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class QFontMetrics;

class TGridPaintCache {
public:
    static constexpr std::size_t kMaxImages = 64;

    struct TText {
        QStaticText Layout;
        int Width = 0;  // horizontalAdvance in the font
    };

    // The text that cell (col, row) shows, laid out in font (whose metrics are given). The
    // reference is valid until the next call of Text or KeepOnly.
    const TText &Text(int col, int row, const char *text, std::size_t length, const QFont &font,
                      const QFontMetrics &metrics);
    // Forgets every cell outside columns firstCol..lastCol and rows firstRow..lastRow (row 0 of
    // those columns stays too with titleRow), then every text that no remaining cell shows.
    void KeepOnly(int firstCol, int lastCol, int firstRow, int lastRow, bool titleRow);
    std::size_t TextCount() const { return Texts.size(); }  // laid-out texts held
    std::size_t CellCount() const { return Cells.size(); }  // cells remembered

    // The image with the pixels of the colour (0xRRGGBB) made transparent.
    const QImage &Masked(const QImage &image, std::uint32_t rgb);

private:
    struct TEntry {
        TText Laid;
        unsigned Mark = 0;  // the KeepOnly pass that last found a cell showing it
    };
    using TTexts = std::unordered_map<std::string, TEntry>;
    TTexts Texts;  // by the text's UTF-8 bytes
    // By column (high 32 bits) and row: the text the cell was last painted with. An entry of
    // Texts is never erased while a cell points at it.
    std::unordered_map<std::uint64_t, TTexts::value_type *> Cells;
    unsigned Marking = 0;  // the number of the last KeepOnly pass
    std::string Key;       // the lookup key, kept so that a lookup does not allocate
    QFont Font;            // the font of the cached texts
    struct TMasked {
        qint64 Key = 0;
        std::uint32_t Rgb = 0;
        QImage Image;
    };
    std::unordered_map<qint64, TMasked> Images;
};
