#include "Editor/Timeline/SourceSubLane.h"

#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlen {

SourceSubLane::SourceSubLane(EditorModel& model, std::optional<Waveform::Channel> channel, const QString& name,
                             QWidget* parent)
    : TimelineLane(model, name + QStringLiteral(" track"), parent), channel_(channel)
{
}

void SourceSubLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = paintInContent(painter, event->rect());
    const EditorModel& editor = model();
    const Project& project = editor.project();
    const double pps = pixelsPerSecond();
    const double h = height();
    const bool isMic = channel_ == Waveform::Channel::mic;
    const QColor barColor = colorFromHex(isMic ? QStringLiteral("#5AC8FA") : QStringLiteral("#BF5AF2"));
    for (const PlacedClip& placed : project.placedClips()) {
        const Clip& clip = placed.clip;
        if (!isRecording(clip.source)) {
            continue;
        }
        const double x = pps * placed.start;
        const double w = pps * (placed.end - placed.start);
        if (x + w < exposed.left() || x > exposed.right() + 1) {
            continue;
        }
        const QRectF block(x, 3, std::max(w - 1, 2.0), h - 6);
        Painting::fillRounded(painter, block, 4, Theme::panelBG2());
        if (clip.freezeDuration) {
            continue;
        }
        if (!channel_) {
            if (!project.recording || !project.recording->cameraFile) {
                continue;
            }
            const double lo = std::max(clip.sourceStart, project.recording->cameraOffset);
            if (lo < clip.sourceEnd) {
                const QRectF bar(x + pps * (lo - clip.sourceStart) / clip.speed, 8,
                                 std::max(pps * (clip.sourceEnd - lo) / clip.speed - 1, 2.0), h - 16);
                Painting::fillRounded(painter, bar, 3, withOpacity(Theme::success(), project.camera.show ? 0.55 : 0.2));
            }
            continue;
        }
        const std::optional<Waveform>& waveform = editor.currentWaveform();
        if (!waveform) {
            continue;
        }
        const bool sourceMuted = isMic ? project.audio.micMuted : project.audio.systemMuted;
        const double sourceVolume = isMic ? project.audio.micVolume : project.audio.systemVolume;
        const double gain = sourceMuted || clip.muted ? 0 : clip.volume * sourceVolume;
        const double blockHeight = h - 6;
        const double centre = block.center().y();
        const double window = (2 / pps) * clip.speed;
        QPainterPath bars;
        const double from = std::max(0.0, std::floor((exposed.left() - x) / 2) * 2);
        const double to = std::min(w, exposed.right() + 2 - x);
        for (double dx = from; dx < to; dx += 2) {
            const double t = clip.sourceStart + clip.speed * dx / pps;
            const double peak = waveform->peak(t, window, *channel_);
            const double a = std::min(gain * peak * blockHeight * 0.6, blockHeight * 0.5 - 1);
            bars.addRect(QRectF(x + dx, centre - a, 1.2, std::max(2 * a, 0.5)));
        }
        painter.fillPath(bars, withOpacity(barColor, 0.85));
    }
}

} // namespace vorlen
