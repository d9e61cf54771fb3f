#include "Services/Shield/SecretShield.h"

#include "Platform/Media/VideoReader.h"
#include "Render/FrameRenderer.h"
#include "Render/RenderContext.h"
#include "Services/Shield/SecretDetector.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorlen {

namespace SecretShield {

namespace {

constexpr size_t kBatch = 8;
std::vector<double> thinned(std::vector<double> times, double duration)
{
    const double E = std::max(duration - 0.02, 0.0);
    for (double& time : times) {
        time = std::isnan(time) || time < 0 ? 0 : std::min(time, E);
    }
    std::sort(times.begin(), times.end());
    std::vector<double> kept;
    for (const double time : times) {
        if (kept.empty() || time > kept.back() + 0.03) {
            kept.push_back(time);
        }
    }
    return kept;
}

// Where the text of a sighting stands, in pixels of `size`: its rectangle without the margin added for masking.
QRectF textBox(const QRectF& sighting, QSizeF size)
{
    const QRectF pixels(sighting.x() * size.width(), sighting.y() * size.height(), sighting.width() * size.width(),
                        sighting.height() * size.height());
    // Undo SecretScanner::padded: height h + 2·max(0.1 h, 2), width + 2·max(0.18 h, 3).
    const double h = pixels.height() >= 24 ? pixels.height() / 1.2 : std::max(pixels.height() - 4, 1.0);
    const double px = std::min(std::max(0.18 * h, 3.0), pixels.width() / 4);
    const double py = (pixels.height() - h) / 2;
    return pixels.adjusted(px, py, -px, -py);
}

// How much of `text` (pixels) no mask covers, along the line: masks that cover most of its height count.
double uncoveredWidth(const QRectF& text, const std::vector<QRectF>& masks)
{
    std::vector<std::pair<double, double>> covered;
    for (const QRectF& mask : masks) {
        const double height = std::min(mask.bottom(), text.bottom()) - std::max(mask.top(), text.top());
        const double from = std::max(mask.left(), text.left());
        const double to = std::min(mask.right(), text.right());
        if (height >= 0.8 * text.height() && from < to) {
            covered.emplace_back(from, to);
        }
    }
    std::sort(covered.begin(), covered.end());
    double total = 0;
    double reach = text.left();
    for (const auto& [from, to] : covered) {
        if (to > reach) {
            total += to - std::max(from, reach);
            reach = to;
        }
    }
    return std::max(text.width() - total, 0.0);
}

// Where the text of `box` (pixels of `grey`) has its ink, from top to bottom. Recognition's box of a line may reach
// into what lies above or below the row (a window's title bar, the next row), which no mask has to cover. A row has
// ink where some of its pixels stand out from the rest of it: a bar's rows are of one level from side to side,
// whichever level is the most common in the box. Of the runs of rows with ink inside the box, the one with most
// rows there; the box itself when no row has ink (text too faint to tell from its ground).
QRectF inkRows(const QImage& grey, const QRectF& box)
{
    const QRect area = box.toAlignedRect().intersected(grey.rect());
    if (area.isEmpty()) {
        return box;
    }
    constexpr int kInk = 64; // grey levels from the ground: the core of a glyph's strokes
    std::vector<bool> inked;
    std::vector<uchar> levels;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        // Held against the row's median: its ground where letters are sparse, its ink where they are dense.
        levels.assign(row + area.left(), row + area.right() + 1);
        const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
        std::nth_element(levels.begin(), middle, levels.end());
        const int ground = *middle;
        int count = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            count += std::abs(row[x] - ground) > kInk ? 1 : 0;
        }
        inked.push_back(count >= 2);
    }
    // Runs of inked rows; a single blank row (between the dot and the stem of an "i") does not end one.
    int bestFrom = -1;
    int bestTo = -1;
    const int rows = static_cast<int>(inked.size());
    for (int from = 0; from < rows;) {
        if (!inked[static_cast<size_t>(from)]) {
            ++from;
            continue;
        }
        int to = from;
        while (to + 1 < rows &&
               (inked[static_cast<size_t>(to + 1)] || (to + 2 < rows && inked[static_cast<size_t>(to + 2)]))) {
            ++to;
        }
        if (to - from > bestTo - bestFrom) {
            bestFrom = from;
            bestTo = to;
        }
        from = to + 1;
    }
    if (bestFrom < 0) {
        return box;
    }
    return QRectF(box.left(), area.top() + bestFrom, box.width(), bestTo - bestFrom + 1);
}

// The median grey level of an area: its ground where ink is sparse.
int medianLevel(const QImage& grey, const QRect& area)
{
    std::vector<int> levels;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        levels.insert(levels.end(), row + area.left(), row + area.right() + 1);
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

// Of the ink of a secret read as one word (`ink`, pixels of `grey`), the widest run of columns without a blank a
// character cell wide: recognition may join the word after a token to it, the blank between them lost ("…ssw5cpath="
// of a web token and the "path=" after it), and a token holds no blank. The cell is the median step from one glyph
// to the next; two narrow glyphs side by side ("il") leave less than a cell bare between them. A blank is bare down to
// below the baseline, where an underscore lies, faint once scaled.
QRectF widestWord(const QImage& grey, const QRectF& ink)
{
    const QRect area =
        ink.adjusted(0, 0, 0, std::max(2.0, 0.2 * ink.height())).toAlignedRect().intersected(grey.rect());
    if (area.isEmpty()) {
        return ink;
    }
    const int ground = medianLevel(grey, area);
    constexpr int kBare = 24; // grey levels from the ground: more than compression's noise
    std::vector<bool> inked;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool any = false;
        for (int y = area.top(); y <= area.bottom() && !any; ++y) {
            any = std::abs(grey.constScanLine(y)[x] - ground) > kBare;
        }
        inked.push_back(any);
    }
    // Runs of inked columns: [from, to] in columns of `area`.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < static_cast<int>(inked.size()); ++x) {
        if (!inked[static_cast<size_t>(x)]) {
            continue;
        }
        if (!runs.empty() && runs.back().second == x - 1) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
    }
    if (runs.size() < 4) {
        return ink;
    }
    std::vector<int> steps;
    for (size_t i = 1; i < runs.size(); ++i) {
        steps.push_back(runs[i].first - runs[i - 1].first);
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    const int cell = std::max(steps[steps.size() / 2], 3);
    // Words: runs apart by less than a cell (a pixel less: the edges of glyphs bleed once scaled).
    std::pair<int, int> best = runs.front();
    std::pair<int, int> word = runs.front();
    for (size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].first - word.second - 1 >= cell - 1) {
            word = runs[i];
        } else {
            word.second = runs[i].second;
        }
        if (word.second - word.first > best.second - best.first) {
            best = word;
        }
    }
    return QRectF(area.left() + best.first, ink.top(), best.second - best.first + 1, ink.height());
}

// Solid blocks in the ink of `ink` (pixels of `grey`): runs of columns inked from its top row to its bottom row,
// wider than a letter's stem. A text cursor after a secret being typed is one, and recognition reads it as a letter
// or two of the secret ("river!4668Kjf"); it shows nothing of it.
std::vector<QRectF> solidBlocks(const QImage& grey, const QRectF& ink)
{
    const QRect area = ink.toAlignedRect().intersected(grey.rect());
    if (area.height() < 4) {
        return {};
    }
    const int ground = medianLevel(grey, area);
    constexpr int kInk = 64; // as inkRows
    const auto solid = [&](int x) {
        int inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            inked += std::abs(grey.constScanLine(y)[x] - ground) > kInk ? 1 : 0;
        }
        return inked * 10 >= area.height() * 9;
    };
    const double widest = 0.3 * area.height(); // a stem of the boldest face
    std::vector<QRectF> blocks;
    for (int x = area.left(); x <= area.right();) {
        if (!solid(x)) {
            ++x;
            continue;
        }
        int end = x;
        while (end + 1 <= area.right() && solid(end + 1)) {
            ++end;
        }
        if (end - x + 1 > widest) {
            blocks.emplace_back(x, ink.top(), end - x + 1, ink.height());
        }
        x = end + 1;
    }
    return blocks;
}

// How much larger than the output the unmasked frames are rendered once more to be read: as large as the recording
// shows its screen. Styled padding shrinks the screen in the render, and small text (a bitmap face) that reads in
// the recording may not read there while a person still reads it. At most twice the output's width.
double readScale(const Project& project, int renderWidth)
{
    if (!project.recording || renderWidth <= 0) {
        return 1;
    }
    const double shown = canvasRect(QRectF(0, 0, 1, 1), project).width() * renderWidth;
    const double recorded = project.recording->pixelSize().width();
    return shown > 0 && recorded > shown ? std::min(recorded / shown, 2.0) : 1.0;
}

// Whether `larger` is the frame `output` shows, rendered `width` wide (give or take the renderer's rounding to even
// sizes).
bool renderedAlike(const QImage& larger, const QImage& output, int width)
{
    if (larger.isNull() || output.isNull() || std::abs(larger.width() - width) > 2) {
        return false;
    }
    const double height = double(output.height()) * larger.width() / output.width();
    return std::abs(larger.height() - height) <= 2;
}

// A finding told by a format of its own (a service's token, a web token, a key, a URL's credentials, a card), not
// by its look alone or by the name it is assigned to: recognition's misreads of a resampled picture make the latter
// of plain words ("Bearer" read as "Bea!" after "Authorization:") and digests.
bool toldByFormat(SecretKind kind)
{
    return kind != SecretKind::envValue && kind != SecretKind::highEntropy && kind != SecretKind::phone;
}

} // namespace

std::vector<double> auditTimes(const Project& project, std::optional<double> every)
{
    const double D = project.duration();
    std::vector<double> times;
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction || overlay.redaction->status == RedactionStatus::rejected) {
            continue;
        }
        for (const TimeRange& range : project.timelineRanges(*overlay.redaction)) {
            const double d = std::min(0.25 * (range.upper - range.lower), 0.05);
            times.push_back(range.lower + d);
            times.push_back((range.lower + range.upper) / 2);
            times.push_back(range.upper - d);
        }
    }
    if (every && *every > 0 && D > 0) {
        for (std::int64_t i = 0;; ++i) {
            const double time = static_cast<double>(i) * *every;
            if (time >= D) {
                break;
            }
            times.push_back(time);
        }
    }
    return thinned(std::move(times), D);
}

std::vector<double> checkTimes(const Project& project, std::optional<double> every)
{
    std::vector<double> times = auditTimes(project, every);
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction || !overlay.redaction->isMasking()) {
            continue;
        }
        const Redaction& redaction = *overlay.redaction;
        for (const RedactionKey& key : redaction.track) {
            const double seen =
                std::clamp(key.t, redaction.sourceStart, std::max(redaction.sourceStart, redaction.sourceEnd));
            for (const double time : project.timelineTimes(seen, RecordingSource{})) {
                times.push_back(time);
            }
        }
    }
    return thinned(std::move(times), project.duration());
}

Result<std::vector<double>> readTimes(const Project& project, const QString& bundle, std::optional<double> every,
                                      const std::optional<QString>& exported, const SecretScanOptions& options)
{
    std::vector<double> times = checkTimes(project, every);
    if (exported) {
        Result<std::vector<double>> changes = SecretScanner::changeTimes(*exported, options);
        if (!changes) {
            return changes.error();
        }
        times.insert(times.end(), changes.value().begin(), changes.value().end());
    } else if (const std::optional<QString> movie = screenPath(project, bundle)) {
        Result<std::vector<double>> changes = SecretScanner::changeTimes(*movie, options);
        if (!changes) {
            return changes.error();
        }
        for (const double seen : changes.value()) {
            for (const double time : project.timelineTimes(seen, RecordingSource{})) {
                times.push_back(time);
            }
        }
    }
    return thinned(std::move(times), project.duration());
}

MaskPlacer placer(const Project& project, const RecordingEvents& events)
{
    const auto state = std::make_shared<const RenderState>(RenderContext::makeState(project, events, nullptr));
    return [state](double time, QSize size, const Redaction& redaction) -> std::optional<QRectF> {
        const vorlen::FrameRenderer::FrameTime frame = vorlen::FrameRenderer::frameTime(*state, time);
        if (!frame.isRecordingFrame) {
            return std::nullopt;
        }
        const std::optional<QRectF> rect = redaction.rect(frame.src);
        if (!rect) {
            return std::nullopt;
        }
        return vorlen::FrameRenderer::outputRect(*state, time, size, *rect);
    };
}

Project unmaskedReference(Project project)
{
    project.overlays.clear();
    project.cursor.show = false;
    project.camera.show = false;
    project.captions.show = false;
    project.keystrokes.show = false;
    return project;
}

FrameRenderer movieFrames(const QString& path)
{
    return [path](const std::vector<double>& times, int width) -> Result<std::vector<QImage>> {
        Result<VideoReader> opened = VideoReader::open(path);
        if (!opened) {
            return opened.error();
        }
        VideoReader& reader = opened.value();
        const QSize natural = reader.outputSize();
        const int height = natural.width() > 0
                               ? static_cast<int>(std::lround(double(width) * natural.height() / natural.width()))
                               : natural.height();
        std::vector<QImage> images;
        for (const double time : times) {
            Result<std::optional<VideoFrame>> frame = reader.frameAt(time, QSize(width, height));
            if (!frame) {
                return frame.error();
            }
            if (!frame.value()) {
                break;
            }
            images.push_back(frame.value()->image.copy());
        }
        return images;
    };
}

Result<AuditReport> audit(const Project& project, const std::vector<double>& times, std::optional<int> width,
                          const SecretScanOptions& options, const AuditFrames& frames,
                          const TextRecognizerFactory& recognizers)
{
    const auto start = std::chrono::steady_clock::now();
    if (times.empty()) {
        return AuditReport{};
    }
    int renderWidth = 0;
    if (width) {
        renderWidth = *width;
    } else {
        const QSizeF source = project.recording ? project.recording->pixelSize() : QSizeF(1920, 1080);
        renderWidth = std::min(static_cast<int>(std::floor(project.canvas.size(source).width())), 3840);
    }
    QSet<QString> allowed;
    QHash<QString, QUuid> masks;
    std::vector<const Overlay*> masking;
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction) {
            continue;
        }
        if (overlay.redaction->status == RedactionStatus::rejected) {
            allowed.insert(overlay.redaction->fingerprint);
        } else {
            masks.insert(overlay.redaction->fingerprint, overlay.id);
            masking.push_back(&overlay);
        }
    }
    const int readWidth = static_cast<int>(std::ceil(renderWidth * readScale(project, renderWidth)));
    Result<std::unique_ptr<TextRecognizer>> recognizer = recognizers.make();
    if (!recognizer) {
        return recognizer.error();
    }
    const bool compares = frames.unmasked && frames.place;
    AuditReport report;
    report.times = times;
    for (size_t first = 0; first < times.size(); first += kBatch) {
        const std::vector<double> batch(times.begin() + static_cast<std::ptrdiff_t>(first),
                                        times.begin() +
                                            static_cast<std::ptrdiff_t>(std::min(first + kBatch, times.size())));
        const Result<std::vector<QImage>> output = frames.output(batch, renderWidth);
        if (!output) {
            return output.error();
        }
        std::vector<QImage> unmasked;
        bool unmaskedRendered = false;
        const auto renderUnmasked = [&]() -> Result<void> {
            if (!unmaskedRendered && compares) {
                Result<std::vector<QImage>> rendered = frames.unmasked(batch, renderWidth);
                if (!rendered) {
                    return rendered.error();
                }
                unmasked = std::move(rendered.value());
                unmaskedRendered = true;
            }
            return {};
        };
        if (const Result<void> rendered = renderUnmasked(); !rendered) {
            return rendered.error();
        }
        // The unmasked frames at the recording's own scale, where the render shows the screen smaller.
        std::vector<QImage> larger;
        if (compares && readWidth > renderWidth + 2) {
            Result<std::vector<QImage>> rendered = frames.unmasked(batch, readWidth);
            if (!rendered) {
                return rendered.error();
            }
            larger = std::move(rendered.value());
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            const double time = batch[i];
            if (i >= output.value().size() || output.value()[i].isNull()) {
                report.unread.push_back(time);
                continue;
            }
            const QImage& picture = output.value()[i];
            const QSizeF size(picture.width(), picture.height());
            bool unread = false;
            // The masks shown here and where.
            std::vector<std::pair<QRectF, const Overlay*>> shown;
            for (const Overlay* overlay : masking) {
                if (!compares) {
                    // Without the unmasked frame nothing shows whether this mask hides its secret.
                    const std::vector<TimeRange> ranges = project.timelineRanges(*overlay->redaction);
                    unread = unread || std::any_of(ranges.begin(), ranges.end(), [&](const TimeRange& range) {
                                 return range.lower <= time && time <= range.upper;
                             });
                    continue;
                }
                const std::optional<QRectF> placed = frames.place(time, picture.size(), *overlay->redaction);
                if (placed && placed->intersects(QRectF(QPointF(0, 0), size))) {
                    shown.emplace_back(*placed, overlay);
                }
            }
            std::vector<QRectF> boxes;
            for (const auto& [box, overlay] : shown) {
                boxes.push_back(box);
            }
            // Blurred, scaled or compressed text may not read in the output even where no mask covers it, so the
            // secrets are read where they are, in the unmasked frame, all of it: each must lie under the masks
            // shown. Each with the rows its ink is on, and the slack its recognised box allows.
            struct Beneath {
                SecretSighting sighting;
                QRectF ink;
                double slack = 0;
                std::vector<QRectF> blocks; // solid blocks in its ink: they need no mask
            };
            std::vector<Beneath> beneath;
            bool beneathRead = false;
            QRect band; // the rows read in the unmasked frame
            if (compares) {
                if (i >= unmasked.size() || unmasked[i].size() != picture.size()) {
                    unread = true;
                } else {
                    band = picture.rect();
                    // Reads `rows` (the unmasked frame, at the output's size or larger) into `beneath`, in pixels
                    // of the output; `formatOnly`: only findings told by a format, and none where one was read.
                    const auto readBeneath = [&](const QImage& rows, bool formatOnly) -> bool {
                        const double sx = rows.width() / size.width();
                        const double sy = rows.height() / size.height();
                        const auto toOutput = [sx, sy](const QRectF& r) {
                            return QRectF(r.x() / sx, r.y() / sy, r.width() / sx, r.height() / sy);
                        };
                        const QImage rowsGrey = rows.convertToFormat(QImage::Format_Grayscale8);
                        const Result<std::vector<SecretSighting>> under =
                            SecretScanner::read(*recognizer.value(), rows, options);
                        if (!under) {
                            return false;
                        }
                        const size_t before = beneath.size();
                        for (const SecretSighting& sighting : under.value()) {
                            if (allowed.contains(sighting.fingerprint) ||
                                (formatOnly && !toldByFormat(sighting.kind))) {
                                continue;
                            }
                            const QRectF read = textBox(sighting.rect, QSizeF(rows.width(), rows.height()));
                            const QRectF row = inkRows(rowsGrey, read);
                            const bool word = sighting.kind == SecretKind::apiKey || sighting.kind == SecretKind::jwt ||
                                              sighting.kind == SecretKind::envValue ||
                                              sighting.kind == SecretKind::highEntropy;
                            const QRectF ink = word ? widestWord(rowsGrey, row) : row;
                            std::vector<QRectF> blocks = solidBlocks(rowsGrey, ink);
                            for (QRectF& block : blocks) {
                                block = toOutput(block);
                            }
                            double slack = std::max(0.35 * read.height() / sy, 3.0);
                            // Recognition may read the quote or the cursor beside a secret as one more letter of
                            // it ("river!4668Kq1"): the mask over the secret itself leaves that letter open,
                            // unless a blank parts it from the secret and its ink is left out already.
                            if (ink.right() >= row.right() - 0.5 && !masks.contains(sighting.fingerprint) &&
                                sighting.text.size() > 1 &&
                                (masks.contains(SecretDetector::fingerprint(sighting.text.chopped(1))) ||
                                 masks.contains(SecretDetector::fingerprint(sighting.text.mid(1))))) {
                                slack += ink.width() / sx / static_cast<double>(sighting.text.size());
                            }
                            const QRectF placed = toOutput(ink);
                            if (formatOnly &&
                                std::any_of(beneath.begin(), beneath.begin() + std::ptrdiff_t(before),
                                            [&](const Beneath& seen) { return seen.ink.intersects(placed); })) {
                                continue;
                            }
                            beneath.push_back({sighting, placed, slack, std::move(blocks)});
                        }
                        return true;
                    };
                    if (!readBeneath(unmasked[i], false)) {
                        unread = true;
                    } else {
                        beneathRead = true;
                        if (i < larger.size() && renderedAlike(larger[i], picture, readWidth) &&
                            !readBeneath(larger[i], true)) {
                            unread = true;
                        }
                    }
                }
            }
            // Whether the masks shown cover all of a secret read in the unmasked frame (solid blocks aside).
            const auto hidden = [&](const Beneath& under) {
                std::vector<QRectF> hiding = boxes;
                hiding.insert(hiding.end(), under.blocks.begin(), under.blocks.end());
                return under.ink.isEmpty() || uncoveredWidth(under.ink, hiding) <= under.slack;
            };
            // A string the detector calls random by its look alone, read in the unmasked frame where no mask hides
            // it, may be part of a digest read apart from the rest of it ("paSdcas774403S72cce606c" of a SHA-256
            // digest read as two words): when most of its characters are hexadecimal digits, it counts only when its
            // rows, read once more on their own, show a secret there too. Random letters and digits are hexadecimal
            // one time in three.
            const auto hexLike = [](const QString& text) {
                const auto hex = std::count_if(text.begin(), text.end(), [](QChar c) {
                    return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                });
                return hex * 10 >= text.size() * 7;
            };
            for (auto under = beneath.begin(); under != beneath.end();) {
                if (under->sighting.kind != SecretKind::highEntropy || !hexLike(under->sighting.text) ||
                    hidden(*under)) {
                    ++under;
                    continue;
                }
                const QRect rows = under->ink.adjusted(0, -0.6 * under->ink.height(), 0, 0.6 * under->ink.height())
                                       .toAlignedRect()
                                       .intersected(band);
                const QRect line(band.left(), rows.top(), band.width(), rows.height());
                const Result<std::vector<SecretSighting>> again =
                    line.isEmpty() ? Result<std::vector<SecretSighting>>(std::vector<SecretSighting>{})
                                   : SecretScanner::read(*recognizer.value(), unmasked[i].copy(line), options);
                const QSizeF lineSize(line.width(), line.height());
                const bool confirmed =
                    !again || std::any_of(again.value().begin(), again.value().end(), [&](const SecretSighting& seen) {
                        return textBox(seen.rect, lineSize).translated(line.topLeft()).intersects(under->ink);
                    });
                under = confirmed ? under + 1 : beneath.erase(under);
            }
            // Every secret recognition reads in the output leaks, masked or not; but text read on the masks that is
            // not what the unmasked frame shows there is the blur read as letters ("AWS_ACCESS_KEY_ID=\\llllNNNT" over
            // a masked key), not a secret seen through a mask. Recognition may join such letters to the text beside the
            // mask ("123e4567-e89b-12=" of an identifier under a masked password), or a mask reaching over part of a
            // word takes its letters for others ("123e4567-esyp-1203-a456§f"): text read across a mask's edge is no
            // secret when every secret the unmasked frame shows under it, if any, lies under the masks.
            QImage pictureGrey;
            const auto blurRead = [&](const SecretSighting& sighting, const QRectF& text) {
                if (!beneathRead || masks.contains(sighting.fingerprint)) {
                    return false;
                }
                std::vector<const Beneath*> under;
                for (const Beneath& secret : beneath) {
                    if (!secret.ink.intersects(text)) {
                        continue;
                    }
                    if (secret.sighting.fingerprint == sighting.fingerprint ||
                        SecretScanner::similarity(secret.sighting.text, sighting.text) >= 0.5 ||
                        SecretScanner::likenessWithin(secret.sighting.text, sighting.text) >= 0.5) {
                        return false;
                    }
                    under.push_back(&secret);
                }
                if (pictureGrey.isNull()) {
                    pictureGrey = picture.convertToFormat(QImage::Format_Grayscale8);
                }
                if (uncoveredWidth(inkRows(pictureGrey, text), boxes) <= std::max(0.35 * text.height(), 3.0)) {
                    return true;
                }
                const bool onMask =
                    std::any_of(boxes.begin(), boxes.end(), [&](const QRectF& box) { return box.intersects(text); });
                return onMask && QRectF(band).contains(text) &&
                       std::all_of(under.begin(), under.end(), [&](const Beneath* secret) { return hidden(*secret); });
            };
            // A string read as random-looking only in the output (a digest or an identifier blurred by scaling and
            // compression, some of its letters misread, a UUID after a name taken for a value) is no secret when the
            // unmasked frame, read on its rows, shows none there: the detector judged what stands there as it is.
            // Only findings told by their look, not by a format of their own.
            const auto misreadLookAlike = [&](const SecretSighting& sighting, const QRectF& text) -> Result<bool> {
                const bool byLook = sighting.kind == SecretKind::highEntropy ||
                                    (sighting.kind == SecretKind::envValue && beneathRead) ||
                                    (sighting.kind == SecretKind::phone && beneathRead);
                if (!byLook || masks.contains(sighting.fingerprint) || !compares) {
                    return false;
                }
                if (beneathRead) {
                    return std::none_of(beneath.begin(), beneath.end(),
                                        [&](const Beneath& secret) { return secret.ink.intersects(text); });
                }
                if (const Result<void> rendered = renderUnmasked(); !rendered) {
                    return rendered.error();
                }
                if (i >= unmasked.size() || unmasked[i].size() != picture.size()) {
                    return false;
                }
                const QRect rows = QRectF(0, text.top() - text.height(), size.width(), 3 * text.height())
                                       .toAlignedRect()
                                       .intersected(picture.rect());
                if (rows.isEmpty()) {
                    return false;
                }
                const Result<std::vector<SecretSighting>> there =
                    SecretScanner::read(*recognizer.value(), unmasked[i].copy(rows), options);
                if (!there) {
                    return false;
                }
                const QSizeF rowsSize(rows.width(), rows.height());
                return std::none_of(there.value().begin(), there.value().end(), [&](const SecretSighting& secret) {
                    return textBox(secret.rect, rowsSize).translated(rows.topLeft()).intersects(text);
                });
            };
            std::vector<QRectF> readBoxes;
            const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer.value(), picture, options);
            if (seen) {
                for (const SecretSighting& sighting : seen.value()) {
                    const QRectF text = textBox(sighting.rect, size);
                    if (allowed.contains(sighting.fingerprint) || blurRead(sighting, text)) {
                        continue;
                    }
                    const Result<bool> lookAlike = misreadLookAlike(sighting, text);
                    if (!lookAlike) {
                        return lookAlike.error();
                    }
                    if (lookAlike.value()) {
                        continue;
                    }
                    Leak leak{time, sighting.kind, SecretDetector::mask(sighting.text, sighting.kind),
                              sighting.fingerprint, std::nullopt};
                    if (const auto mask = masks.constFind(sighting.fingerprint); mask != masks.constEnd()) {
                        leak.overlayID = *mask;
                    } else {
                        // Read a little differently from the scan: the mask meant for it is the one placed over it.
                        for (const auto& [box, overlay] : shown) {
                            if (box.intersects(text)) {
                                leak.overlayID = overlay->id;
                                break;
                            }
                        }
                    }
                    report.leaks.push_back(std::move(leak));
                    readBoxes.push_back(text);
                }
            } else {
                unread = true;
            }
            // Every secret of the unmasked frame must lie under the masks shown, all of its ink: one that no mask
            // covers, or only in part, is legible however little of it recognition reads in the output.
            for (const Beneath& under : beneath) {
                const QRectF& text = under.ink;
                if (hidden(under)) {
                    continue;
                }
                const bool alreadyRead = std::any_of(readBoxes.begin(), readBoxes.end(),
                                                     [&](const QRectF& box) { return box.intersects(text); });
                if (alreadyRead) {
                    continue;
                }
                // The mask over part of it, else the one that carries its fingerprint.
                std::optional<QUuid> overlayID;
                for (const auto& [box, overlay] : shown) {
                    if (box.intersects(text)) {
                        overlayID = overlay->id;
                        break;
                    }
                }
                const Leak::Evidence evidence = overlayID ? Leak::Evidence::uncovered : Leak::Evidence::unmasked;
                if (!overlayID) {
                    if (const auto mask = masks.constFind(under.sighting.fingerprint); mask != masks.constEnd()) {
                        overlayID = *mask;
                    }
                }
                report.leaks.push_back(Leak{time, under.sighting.kind,
                                            SecretDetector::mask(under.sighting.text, under.sighting.kind),
                                            under.sighting.fingerprint, overlayID, evidence});
                readBoxes.push_back(text);
            }
            if (unread) {
                report.unread.push_back(time);
            }
        }
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

} // namespace SecretShield

} // namespace vorlen
