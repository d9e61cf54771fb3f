#include "Services/SampleProject.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorlen {

namespace {

constexpr std::array<const char*, 5> kStopColours{"#9AA3C7", "#5B7CFF", "#3CCB7F", "#F5A524", "#FF5A7A"};
constexpr std::array<const char*, 5> kStopNames{"START", "SYSTEM 1", "SYSTEM 2", "SYSTEM 3", "FINISH"};
constexpr std::array<const char*, 9> kSidebarItems{"Inbox",  "Projects",  "Recordings", "Captions", "Exports",
                                                   "Assets", "Templates", "Shared",     "Settings"};

QColor hex(const char* text)
{
    return QColor(QString::fromLatin1(text));
}

QFont font(int pixelSize, bool bold, bool mono = false)
{
    QFont result(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("Inter"));
    result.setPixelSize(pixelSize);
    result.setWeight(bold ? QFont::Bold : QFont::Normal);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

// `text` with its baseline starting at `origin`.
void drawLine(QPainter& painter, const QPointF& origin, const QString& text, const QFont& textFont,
              const QColor& colour)
{
    painter.setFont(textFont);
    painter.setPen(colour);
    painter.drawText(origin, text);
}

// The terminal's five lines at `t`.
std::array<QString, 5> terminalLines(double t)
{
    using Secrets = SampleProject::DemoSecrets;
    return {
        QStringLiteral("$ cat .env"),
        QStringLiteral("OPENAI_API_KEY=") + Secrets::openAI(),
        QStringLiteral("AWS_ACCESS_KEY_ID=") + Secrets::aws(),
        QStringLiteral("BILLING_CARD=") + Secrets::card(),
        t < Secrets::githubAppears ? QStringLiteral("$ ")
                                   : QStringLiteral("$ export GITHUB_TOKEN=") + Secrets::github(),
    };
}

void drawTerminal(QPainter& painter, double width, double height, double t)
{
    using Secrets = SampleProject::DemoSecrets;
    const QRectF terminal(420, 950, std::min(width - 460, 1300.0), height - 965);
    fillRounded(painter, terminal, 14, hex("#05070D"));
    const double u = std::clamp((t - Secrets::scrollStart) / (Secrets::scrollEnd - Secrets::scrollStart), 0.0, 1.0);
    const double scroll = 40 * u * u * u * (u * (6 * u - 15) + 10);
    painter.save();
    painter.setClipRect(terminal.adjusted(4, 4, -4, -4));
    const QFont mono = font(26, false, true);
    const std::array<QString, 5> lines = terminalLines(t);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const bool isCommand = k == 0 || lines[k].startsWith(QLatin1Char('$'));
        drawLine(painter, QPointF(terminal.x() + 26, terminal.y() + 44 + 40 * double(k) - scroll), lines[k], mono,
                 hex(isCommand ? "#7EE0A1" : "#E6E9F2"));
    }
    painter.restore();
}

} // namespace

QString SampleProject::DemoSecrets::random(std::int64_t count, std::uint64_t seed)
{
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    static_assert(sizeof(kAlphabet) - 1 == 57);
    QString result;
    std::uint64_t state = seed;
    for (std::int64_t i = 0; i < count; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        result.append(QLatin1Char(kAlphabet[(state >> 33) % 57]));
    }
    return result;
}

const QString& SampleProject::DemoSecrets::openAI()
{
    static const QString value = QStringLiteral("sk-proj-") + random(32, 0x5EC0DE0001ULL);
    return value;
}

const QString& SampleProject::DemoSecrets::github()
{
    static const QString value = QStringLiteral("ghp_") + random(36, 0x5EC0DE0002ULL);
    return value;
}

void SampleProject::drawFakeUI(QImage& frame, double t, bool secrets)
{
    const double width = frame.width();
    const double height = frame.height();
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, width, height), hex("#0F1220"));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter.fillRect(QRectF(0, 0, width, 70), hex("#1A1E2E"));
    painter.setPen(Qt::NoPen);
    const std::array<const char*, 3> buttonColours{"#FF5F57", "#FEBC2E", "#28C840"};
    for (std::size_t i = 0; i < buttonColours.size(); ++i) {
        painter.setBrush(hex(buttonColours[i]));
        painter.drawEllipse(QRectF(26 + 34 * double(i), 24, 22, 22));
    }
    fillRounded(painter, QRectF(0.3 * width, 16, 0.4 * width, 38), 10, hex("#262B3F"));
    drawLine(painter, QPointF(0.3 * width + 24, 45), QStringLiteral("vorlen.app/demo"), font(22, false),
             hex("#9AA3C7"));

    painter.fillRect(QRectF(0, 70, 360, height - 70), hex("#141829"));
    const auto selected = std::size_t(static_cast<std::int64_t>(1.5 * t) % 9);
    const QFont itemFont = font(26, false);
    for (std::size_t i = 0; i < kSidebarItems.size(); ++i) {
        if (i == selected) {
            fillRounded(painter, QRectF(16, 84 + 64 * double(i), 328, 52), 10, hex("#2F7BF6"));
        }
        drawLine(painter, QPointF(40, 120 + 64 * double(i)), QString::fromLatin1(kSidebarItems[i]), itemFont,
                 hex(i == selected ? "#FFFFFF" : "#AEB6D6"));
    }

    drawLine(painter, QPointF(440, 170), QStringLiteral("WHERE WE ARE"), font(30, true), hex("#8C93B8"));
    drawLine(painter, QPointF(440, 260), QStringLiteral("Stop one: the method"), font(76, true), hex("#FFFFFF"));

    const QFont numberFont = font(52, true);
    const QFont nameFont = font(24, true);
    for (std::size_t i = 0; i < kStopColours.size(); ++i) {
        const double x = 290 * double(i);
        QColor ring = hex(kStopColours[i]);
        ring.setAlphaF(t >= double(i) ? 1.0f : 0.35f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 5));
        painter.drawEllipse(QRectF(470 + x, 520, 120, 120));
        drawLine(painter, QPointF(516 + x, 600), QString::number(i), numberFont, hex(kStopColours[i]));
        drawLine(painter, QPointF(480 + x, 700), QString::fromLatin1(kStopNames[i]), nameFont, hex(kStopColours[i]));
    }

    const double progress = std::fmod(t, 6.0) / 6.0;
    fillRounded(painter, QRectF(440, 860, width - 560, 14), 7, hex("#262B3F"));
    fillRounded(painter, QRectF(440, 860, progress * (width - 560), 14), 7, hex("#2F7BF6"));
    drawLine(painter, QPointF(440, 930), QString::asprintf("Rendering %.0f%%", progress * 100), font(28, false),
             hex("#AEB6D6"));

    if (secrets) {
        drawLine(painter, QPointF(440, 110), QStringLiteral("Signed in as ") + DemoSecrets::email(), font(26, false),
                 hex("#AEB6D6"));
        drawTerminal(painter, width, height, t);
    }
}

std::optional<QImage> SampleProject::fakeScreenshot(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 1 || size.height() < 1 ||
        size.width() > 16384 || size.height() > 16384) {
        return std::nullopt;
    }
    QImage image(int(size.width()), int(size.height()), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    drawFakeUI(image, 1.7, false);
    return image;
}

} // namespace vorlen
