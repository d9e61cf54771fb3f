#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace vorlen {

// Screens of text drawn at test time in DejaVu Sans Mono, with the box of every secret planted in them.
struct PlantedSecret {
    QString text;
    QRectF box; // fractions of the picture, origin top left
};

struct ScreenFixture {
    QImage image;
    std::vector<PlantedSecret> secrets;
};

// One line of a screen: plain text around an optional secret.
struct ScreenLine {
    QString before;
    QString secret;
    QString after;
};

enum class ScreenTheme { dark, light };

// `lines` drawn top down at `pixelSize` on a picture of `size`, starting 40 px from the top left.
ScreenFixture drawScreen(const std::vector<ScreenLine>& lines, int pixelSize, ScreenTheme theme,
                         QSize size = QSize(1280, 720), int topOffset = 40);

// The code editor, terminal (environment file) and sign-in form used by the shield's tests, each holding
// secrets of several kinds.
std::vector<ScreenLine> codeScreen();
std::vector<ScreenLine> terminalScreen();
std::vector<ScreenLine> formScreen();
// Identifiers that are not secrets: UUIDs, commit ids, base64 of words, paths, dates.
std::vector<ScreenLine> cleanScreen();

} // namespace vorlen
