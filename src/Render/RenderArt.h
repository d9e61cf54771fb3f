#pragma once

#include "Core/Document/CursorSettings.h"
#include "Platform/ByteBudgetCache.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QPainter;

namespace vorlen {

// The small bitmaps laid over a frame (cursor sprites, click marks, text labels, caption lines) and the one cache
// of them per process. Every image is Format_ARGB32_Premultiplied, at least 1 × 1, transparent where nothing is
// painted, and depends only on its inputs, so it is cached under a key text spelling out every input.
// Fonts are pinned so every machine draws the same: "Inter" for text, "DejaVu Sans Mono" for monospaced text.
// Thread: any thread, locked inside. The lock guards the cache only; painting runs outside it, so two threads
// missing one key at once both paint and the later store wins. The static painters use only local images.
class RenderArt {
public:
    struct CursorImage {
        QImage image;
        // Pixels from the image's top-left corner that must sit exactly on the cursor position.
        QPointF hotSpot;
    };

    struct TextStyle {
        double fontSize = 0; // points, which are also the image's pixels
        QFont::Weight weight = QFont::DemiBold;
        QString textHex = QStringLiteral("#FFFFFF");
        bool mono = false;
        bool shadow = true;

        TextStyle() = default;
        explicit TextStyle(double fontSize) : fontSize(fontSize) {}
        bool operator==(const TextStyle&) const = default;
        // Every field, spelled out: equal texts mean equal styles.
        QString keyText() const;
    };

    struct PillStyle {
        QString bgHex;
        double radius = 0; // pixels
        double padX = 0;   // pixels around the text
        double padY = 0;
        std::optional<QString> borderHex; // part of the key; not drawn

        bool operator==(const PillStyle&) const = default;
        QString keyText() const;
    };

    static constexpr qsizetype kDefaultByteBudget = qsizetype(64) * 1024 * 1024;

    explicit RenderArt(qsizetype byteBudget = kDefaultByteBudget);

    // The process-wide instance, made on first use.
    static RenderArt& shared();

    // A ring mark: the circle inset by 0.05 d stroked 0.06 d wide in `hex` (its own alpha kept), on a d × d image;
    // d is `diameter` rounded to whole pixels, at least 8. std::nullopt when the image cannot be made.
    std::optional<QImage> ring(double diameter, const QString& hex);
    // A disc mark: the circle filling the d × d square in `hex` with its alpha replaced by `alpha` (0 to 1).
    std::optional<QImage> disc(double diameter, const QString& hex, double alpha);
    // The cursor sprite of `shape` ("ibeam" and "pointer" have their own drawings, every other name draws the
    // arrow) and `kind`, for a cursor `height` pixels tall rounded to an even whole number, at least 8. The hot
    // spot is worked out anew on every call.
    std::optional<CursorImage> cursor(const QString& shape, CursorKind kind, double height);
    // One line of text in `style` without a pill (drawText).
    std::optional<QImage> text(const QString& text, const TextStyle& style);
    // One caption line (drawCaption), cached.
    std::optional<QImage> captionLine(const QStringList& words, std::optional<int> activeIndex, const TextStyle& style,
                                      const std::optional<PillStyle>& linePill,
                                      const std::optional<PillStyle>& wordPill, const std::optional<QString>& spokenHex,
                                      std::optional<int> spokenUpTo);

    // Drops every cached image (tests use it on shared()).
    void resetForTesting();
    ByteBudgetCacheStats statsForTesting() const;

    // Painters, uncached; std::nullopt when the image cannot be made.
    // The sprite of side floor(h + 2 pad) for a cursor h pixels tall with margin `pad` around it.
    static std::optional<QImage> drawCursor(const QString& shape, CursorKind kind, double h, double pad);
    // One arrow-kind shape in the 24-unit cursor space (y downwards): the parts that cast the cursor's shadow
    // go to `shadowed`, the rest to `plain`, which is laid over it afterwards.
    static void drawIBeam(QPainter& shadowed, QPainter& plain);
    static void drawPointer(QPainter& shadowed, QPainter& plain);
    static void drawArrow(QPainter& shadowed, QPainter& plain);
    static QFont font(const TextStyle& style);
    // `lines` joined by line feeds, laid out as one line without breaks, in `style`; with `pill`, on a rounded
    // backing that fills the image and casts no shadow. `highlight` does not change the image.
    static std::optional<QImage> drawText(const QStringList& lines, std::optional<int> highlight,
                                          const TextStyle& style, const std::optional<PillStyle>& pill);

    // `words` joined by single spaces on one line, each in `spokenHex` when both spoken arguments are given and
    // its index is at most `spokenUpTo`, else in the style's colour; an empty line is as tall as the font. The
    // padding is the line pill's, else 0.45 and 0.3 × the font size. `wordPill` backs the word at `active` when
    // that names a word. The shadow falls only without a line pill; pills cast none.
    static std::optional<QImage> drawCaption(const QStringList& words, std::optional<int> active,
                                             const TextStyle& style, const std::optional<PillStyle>& linePill,
                                             const std::optional<PillStyle>& wordPill,
                                             const std::optional<QString>& spokenHex, std::optional<int> spokenUpTo);

    // Colour texts as the art reads them: "#RRGGBB" or "#RRGGBBAA" (optional "#", white space around); any other
    // length is opaque white.
    static QColor rgba(const QString& hex);

private:
    struct ImageBytes {
        qsizetype operator()(const QImage& image) const { return image.sizeInBytes(); }
    };

    template <typename Paint> std::optional<QImage> cached(const QString& key, Paint paint);

    ByteBudgetCache<QString, QImage, ImageBytes> images_;
};

} // namespace vorlen
