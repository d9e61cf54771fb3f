#pragma once

#include "Core/Document/CaptionTrack.h"
#include "Core/Document/KeystrokeSettings.h"
#include "Render/PillCache.h"
#include "Render/RenderArt.h"
#include "Render/RenderState.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorlen {

// The two text layers of a recording frame: the keystroke pill (the latest key label, for a while after its
// press) and the caption line (the current line of the active caption segment, its active word marked). Both
// are driven by the frame's source time `src`, the recording seconds the frame shows. The frame renderer calls
// them only for recording frames, the pill when keystrokes are shown and the line when captions are, pill first.
// Text bitmaps come from the render-art cache; pills from the caller's pill cache when given.
// Thread: any thread (stateless; RenderArt and PillCache lock themselves).
class CaptionLayer {
public:
    CaptionLayer() = delete;

    // The label the pill shows at `src` and how strongly: the last label with t ≤ src, if its age is below the
    // duration; fade is min(age ÷ 0.12, (duration − age) × 4, 1), 0 at the press itself.
    struct KeystrokePill {
        QString text;
        double age = 0;
        double fade = 0;

        bool operator==(const KeystrokePill&) const = default;
    };

    // What the caption shows at `src`: the words of the current line and the active word's place in it.
    struct CaptionLine {
        QStringList words;
        int activeIndex = 0;

        bool operator==(const CaptionLine&) const = default;
    };

    // Draws the keystroke pill of `state` at source time `src` in place on `frame` (Format_ARGB32_Premultiplied,
    // origin top left). `size` is the output size (normally frame.size()), `unit` output pixels per layout unit.
    // The glass style blurs what `frame` holds beneath the pill, so call it after the layers below are drawn.
    // Leaves the frame unchanged when no label is showing or its text cannot be drawn. With `pills`, a pill
    // drawn before from the same text, box, style and pixels beneath is taken from there, and a new one kept.
    static void keystrokeOverlay(QImage& frame, const RenderState& state, double src, QSize size, double unit,
                                 RenderArt& art = RenderArt::shared(), PillCache* pills = nullptr);

    // Draws the caption line of `state` at source time `src` in place on `frame`, centred across, 7 % of the
    // output height from the bottom or the top edge. Leaves the frame unchanged when no caption is active or the
    // line cannot be drawn.
    static void captionOverlay(QImage& frame, const RenderState& state, double src, QSize size, double unit,
                               RenderArt& art = RenderArt::shared());

    // The pill shown at `src` from `labels` (ascending t); std::nullopt when none is.
    static std::optional<KeystrokePill> keystrokeAt(const std::vector<RenderState::KeyLabel>& labels,
                                                    const KeystrokeSettings& settings, double src);

    // The pill's box in output pixels (origin top left) for a text image `textWidth` pixels wide: size × unit
    // high, never narrower than high, padding × unit from the edges named by position and align.
    static QRectF keystrokePillRect(const KeystrokeSettings& settings, QSize size, double unit, double textWidth);

    // The timed words of `segment`: its own words, or else its text split at spaces (empty pieces dropped) into
    // words sharing [start, end] equally.
    static std::vector<CaptionWord> captionWords(const CaptionSegment& segment);

    // The line shown at `src`: the first segment (in list order) with start ≤ src ≤ end + 0.15, its last word
    // started by `src` (or its first word) as the active one, and the run of maxWordsPerLine words (at least 1)
    // holding it. std::nullopt when no segment is active or it has no words.
    static std::optional<CaptionLine> captionLineAt(const CaptionTrack& track, double src);
};

} // namespace vorlen
