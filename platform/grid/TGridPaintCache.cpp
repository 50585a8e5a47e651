#include "TGridPaintCache.h"

#include <QFontMetrics>
#include <QString>

#include <iterator>

namespace {

std::uint64_t CellKey(int col, int row) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) |
           static_cast<std::uint32_t>(row);
}

}  // namespace

const TGridPaintCache::TText &TGridPaintCache::Text(int col, int row, const char *text,
                                                    std::size_t length, const QFont &font,
                                                    const QFontMetrics &metrics) {
    if (font != Font) {
        Cells.clear();
        Texts.clear();
        Font = font;
    }
    if (!text) length = 0;
    TTexts::value_type *&cell = Cells[CellKey(col, row)];
    if (cell && cell->first.size() == length &&
        (length == 0 || cell->first.compare(0, length, text, length) == 0))
        return cell->second.Laid;
    Key.assign(text ? text : "", length);
    auto found = Texts.find(Key);
    if (found == Texts.end()) {
        const QString shown = QString::fromUtf8(Key.data(), static_cast<qsizetype>(Key.size()));
        TEntry entry;
        entry.Laid.Layout.setTextFormat(Qt::PlainText);
        entry.Laid.Layout.setPerformanceHint(QStaticText::AggressiveCaching);
        entry.Laid.Layout.setText(shown);
        entry.Laid.Layout.prepare(QTransform(), font);
        entry.Laid.Width = metrics.horizontalAdvance(shown);
        found = Texts.emplace(Key, std::move(entry)).first;
    }
    cell = &*found;
    return found->second.Laid;
}

void TGridPaintCache::KeepOnly(int firstCol, int lastCol, int firstRow, int lastRow,
                               bool titleRow) {
    ++Marking;
    for (auto it = Cells.begin(); it != Cells.end();) {
        const int col = static_cast<int>(it->first >> 32);
        const int row = static_cast<int>(static_cast<std::uint32_t>(it->first));
        const bool shown = col >= firstCol && col <= lastCol &&
                           ((row >= firstRow && row <= lastRow) || (titleRow && row == 0));
        if (!shown || !it->second) {
            it = Cells.erase(it);
            continue;
        }
        it->second->second.Mark = Marking;
        ++it;
    }
    for (auto it = Texts.begin(); it != Texts.end();)
        it = it->second.Mark == Marking ? std::next(it) : Texts.erase(it);
}

const QImage &TGridPaintCache::Masked(const QImage &image, std::uint32_t rgb) {
    if (Images.size() >= kMaxImages && !Images.count(image.cacheKey())) Images.clear();
    TMasked &entry = Images[image.cacheKey()];
    if (entry.Image.isNull() || entry.Key != image.cacheKey() || entry.Rgb != rgb) {
        QImage masked = image.convertToFormat(QImage::Format_ARGB32);
        for (int row = 0; row < masked.height(); ++row) {
            auto *line = reinterpret_cast<QRgb *>(masked.scanLine(row));
            for (int col = 0; col < masked.width(); ++col)
                if ((line[col] & 0xFFFFFF) == rgb) line[col] = 0;
        }
        entry = {image.cacheKey(), rgb, std::move(masked)};
    }
    return entry.Image;
}
