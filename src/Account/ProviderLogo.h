#pragma once

#include <QImage>
#include <QString>

namespace vorlen {

// The two provider marks that have no symbol of their own, drawn from embedded SVG text.
// Thread: main thread (the images are made once on first use).
class ProviderLogo {
public:
    ProviderLogo() = delete;

    // A 24 × 24 document in four colours.
    static const QImage& google();
    // A 16 × 16 document, one light grey even-odd path.
    static const QImage& github();
    // A rounded apple-like mark drawn in `color`, for the light button.
    static QImage apple(int pixels, const QColor& color);
    // The document rendered at `pixels` × `pixels`; an empty image when the text is not a document it can read.
    static QImage svg(const QString& text, int pixels = 64);
};

} // namespace vorlen
