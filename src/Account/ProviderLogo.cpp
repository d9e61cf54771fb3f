#include "Account/ProviderLogo.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace vorlen {

namespace {

// Marks of the providers, drawn after their published logos.
const char kGoogleSVG[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path fill="#4285F4" d="M23.5 12.27c0-.85-.08-1.67-.22-2.45H12v4.64h6.45a5.52 5.52 0 0 1-2.4 3.62v3h3.88c2.27-2.09 3.57-5.17 3.57-8.81z"/>
<path fill="#34A853" d="M12 24c3.24 0 5.96-1.07 7.94-2.91l-3.88-3.01c-1.07.72-2.45 1.15-4.06 1.15-3.12 0-5.77-2.11-6.71-4.95H1.28v3.11A12 12 0 0 0 12 24z"/>
<path fill="#FBBC05" d="M5.29 14.28a7.2 7.2 0 0 1 0-4.56V6.61H1.28a12 12 0 0 0 0 10.78l4.01-3.11z"/>
<path fill="#EA4335" d="M12 4.77c1.76 0 3.34.61 4.59 1.8l3.44-3.44C17.95 1.19 15.24 0 12 0A12 12 0 0 0 1.28 6.61l4.01 3.11C6.23 6.88 8.88 4.77 12 4.77z"/>
</svg>)";

const char kGitHubSVG[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<path fill="#F2F2F4" fill-rule="evenodd" d="M8 0C3.58 0 0 3.58 0 8c0 3.54 2.29 6.53 5.47 7.59.4.07.55-.17.55-.38 0-.19-.01-.82-.01-1.49-2.01.37-2.53-.49-2.69-.94-.09-.23-.48-.94-.82-1.13-.28-.15-.68-.52-.01-.53.63-.01 1.08.58 1.23.82.72 1.21 1.87.87 2.33.66.07-.52.28-.87.51-1.07-1.78-.2-3.64-.89-3.64-3.95 0-.87.31-1.59.82-2.15-.08-.2-.36-1.02.08-2.12 0 0 .67-.21 2.2.82.64-.18 1.32-.27 2-.27.68 0 1.36.09 2 .27 1.53-1.04 2.2-.82 2.2-.82.44 1.1.16 1.92.08 2.12.51.56.82 1.27.82 2.15 0 3.07-1.87 3.75-3.65 3.95.29.25.54.73.54 1.48 0 1.07-.01 1.93-.01 2.2 0 .21.15.46.55.38A8.013 8.013 0 0 0 16 8c0-4.42-3.58-8-8-8z"/>
</svg>)";

} // namespace

QImage ProviderLogo::svg(const QString& text, int pixels)
{
    QSvgRenderer renderer(text.toUtf8());
    if (!renderer.isValid() || pixels <= 0) {
        return QImage();
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

const QImage& ProviderLogo::google()
{
    static const QImage image = svg(QString::fromUtf8(kGoogleSVG));
    return image;
}

const QImage& ProviderLogo::github()
{
    static const QImage image = svg(QString::fromUtf8(kGitHubSVG));
    return image;
}

QImage ProviderLogo::apple(int pixels, const QColor& color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 16.0, pixels / 16.0);
    QPainterPath body;
    body.moveTo(8, 4.6);
    body.cubicTo(9.2, 3.9, 10.9, 3.7, 12, 4.6);
    body.cubicTo(13.2, 5.5, 13.3, 6.6, 13.3, 6.6);
    body.cubicTo(11.9, 7.4, 11.8, 9.9, 13.6, 10.8);
    body.cubicTo(13.1, 12.4, 11.9, 15.2, 10.5, 15.2);
    body.cubicTo(9.5, 15.2, 9.2, 14.6, 8, 14.6);
    body.cubicTo(6.8, 14.6, 6.4, 15.2, 5.5, 15.2);
    body.cubicTo(3.9, 15.2, 2.2, 11.9, 2.2, 9.2);
    body.cubicTo(2.2, 5.6, 5, 3.8, 8, 4.6);
    body.closeSubpath();
    QPainterPath leaf;
    leaf.moveTo(8.2, 3.9);
    leaf.cubicTo(8.1, 2.4, 9.3, 1, 10.8, 0.8);
    leaf.cubicTo(10.9, 2.3, 9.7, 3.8, 8.2, 3.9);
    leaf.closeSubpath();
    painter.fillPath(body.united(leaf), color);
    return image;
}

} // namespace vorlen
