#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace vorlen {

// Screens of text drawn at test time in DejaVu Sans Mono, with the box of every secret planted in them.
struct PlantedSecret {
    QString text;
    QRectF box; // fractions of the picture, origin top left: the text's advance, tallest letters to descent
};

struct ScreenFixture {
    QImage image;
    std::vector<PlantedSecret> secrets;
    // Boxes of the drawn lines that hold no secret (fractions, origin top left).
    std::vector<QRectF> cleanLines;
};

// One line of a screen: plain text around an optional secret. A line that `continues` the secret of the line
// before it (the body of a key block) adds to that secret instead of planting a new one.
struct ScreenLine {
    QString before;
    QString secret;
    QString after;
    bool continues = false;
};

enum class ScreenTheme { dark, light };

// `lines` drawn top down at `pixelSize` in the font `family` on a picture of `size`, starting 40 px from the top
// left; `pitch` is the line spacing as a multiple of the font's height (terminals set lines close together).
ScreenFixture drawScreen(const std::vector<ScreenLine>& lines, int pixelSize, ScreenTheme theme,
                         QSize size = QSize(1280, 720), int topOffset = 40,
                         const QString& family = QStringLiteral("DejaVu Sans Mono"), double pitch = 1.6);

// A screen split into a code editor on the left and a terminal on the right, each pane with its own theme; both
// panes' lines start 48 px from the top at `pixelSize` text.
ScreenFixture drawPanes(const std::vector<ScreenLine>& editor, ScreenTheme editorTheme,
                        const std::vector<ScreenLine>& terminal, ScreenTheme terminalTheme, int pixelSize, QSize size);

// The code editor, terminal (environment file) and sign-in form used by the shield's tests, each holding
// secrets of several kinds.
std::vector<ScreenLine> codeScreen();
std::vector<ScreenLine> terminalScreen();
std::vector<ScreenLine> formScreen();
// Identifiers that are not secrets: UUIDs, commit ids, base64 of words, paths, dates.
std::vector<ScreenLine> cleanScreen();
// A terminal as people use it: tokens with the punctuation recognition cuts them at (SendGrid, OpenAI project,
// AWS secret, bearer token, a password with "!"), secrets assigned in shell, JSON and npm forms and in a URL, and
// look-alikes that must stay readable (a checksum line, a log timestamp).
std::vector<ScreenLine> punctuatedScreen();
// An editor pane and a terminal pane that show the same secrets in the forms each would show them in: service
// tokens, a web token beside shell prompts, passwords assigned with spaces around "=", an e-mail address, a card
// number and an RSA private key block; plus clean lines (a UUID, prompts, code).
std::vector<ScreenLine> editorPane();
std::vector<ScreenLine> terminalPane();

} // namespace vorlen
