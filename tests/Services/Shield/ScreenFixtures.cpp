#include "ScreenFixtures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace vorlen {

namespace {

QColor background(ScreenTheme theme)
{
    return theme == ScreenTheme::dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white);
}

QColor ink(ScreenTheme theme)
{
    return theme == ScreenTheme::dark ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x20, 0x20, 0x20);
}

// Draws `lines` from (left, top) on `fixture.image` and records their secrets and clean lines.
void drawLines(ScreenFixture& fixture, const std::vector<ScreenLine>& lines, int pixelSize, ScreenTheme theme,
               double left, double top, const QString& family = QStringLiteral("DejaVu Sans Mono"), double pitch = 1.6)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetricsF metrics(font);
    QPainter painter(&fixture.image);
    painter.setFont(font);
    painter.setPen(ink(theme));
    const QSizeF size = fixture.image.size();
    const auto fractions = [&](const QRectF& pixels) {
        return QRectF(pixels.x() / size.width(), pixels.y() / size.height(), pixels.width() / size.width(),
                      pixels.height() / size.height());
    };
    double baseline = top + metrics.ascent();
    const QRectF ink = metrics.tightBoundingRect(QStringLiteral("bdfhklgjpqyABDEHKLT0123456789"));
    const double lineHeight = metrics.height() * pitch;
    for (const ScreenLine& line : lines) {
        const QString whole = line.before + line.secret + line.after;
        painter.drawText(QPointF(left, baseline), whole);
        // From the top of the tallest letters to the bottom of the deepest: the font's ascent and descent reach
        // further, over blank space.
        const double textTop = baseline + ink.top();
        const double textHeight = ink.height();
        if (line.secret.isEmpty()) {
            fixture.cleanLines.push_back(
                fractions(QRectF(left, textTop, metrics.horizontalAdvance(whole), textHeight)));
        } else {
            const double x0 = left + metrics.horizontalAdvance(line.before);
            const double x1 = left + metrics.horizontalAdvance(line.before + line.secret);
            const QRectF box = fractions(QRectF(x0, textTop, x1 - x0, textHeight));
            if (line.continues && !fixture.secrets.empty()) {
                PlantedSecret& block = fixture.secrets.back();
                block.text += u'\n' + line.secret;
                block.box = block.box.united(box);
            } else {
                fixture.secrets.push_back({line.secret, box});
            }
        }
        baseline += lineHeight;
    }
}

} // namespace

ScreenFixture drawScreen(const std::vector<ScreenLine>& lines, int pixelSize, ScreenTheme theme, QSize size,
                         int topOffset, const QString& family, double pitch)
{
    ScreenFixture fixture;
    fixture.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    fixture.image.fill(background(theme));
    drawLines(fixture, lines, pixelSize, theme, 40, topOffset, family, pitch);
    return fixture;
}

ScreenFixture drawPanes(const std::vector<ScreenLine>& editor, ScreenTheme editorTheme,
                        const std::vector<ScreenLine>& terminal, ScreenTheme terminalTheme, int pixelSize, QSize size)
{
    ScreenFixture fixture;
    fixture.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    const int half = size.width() / 2;
    {
        QPainter painter(&fixture.image);
        painter.fillRect(QRect(0, 0, half, size.height()), background(editorTheme));
        painter.fillRect(QRect(half, 0, size.width() - half, size.height()), background(terminalTheme));
    }
    const double margin = 1.5 * pixelSize;
    drawLines(fixture, editor, pixelSize, editorTheme, margin, 48);
    drawLines(fixture, terminal, pixelSize, terminalTheme, half + margin, 48);
    return fixture;
}

std::vector<ScreenLine> codeScreen()
{
    return {
        {QStringLiteral("import { Client } from \"./client\";"), {}, {}},
        {QStringLiteral("const github = \""), QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u"),
         QStringLiteral("\";")},
        {QStringLiteral("const stripe = new Stripe(\""), QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc"),
         QStringLiteral("\");")},
        {QStringLiteral("const openai = \""), QStringLiteral("sk-proj-Tq7Xw2Rz9Lk4Mv8Np3Bs6Yd1Hf5Jc0Ga"),
         QStringLiteral("\";")},
        {QStringLiteral("// maps: "), QStringLiteral("AIzaSyB7x9Kq2Lm4Np6Rt8Vw0Yz3Cd5Fg7Hj9Kl"), {}},
        {QStringLiteral("return client.connect();"), {}, {}},
    };
}

std::vector<ScreenLine> terminalScreen()
{
    return {
        {QStringLiteral("$ cat .env"), {}, {}},
        {QStringLiteral("AWS_ACCESS_KEY_ID="), QStringLiteral("AKIAIOSFODNN7EXAMPLE"), {}},
        {QStringLiteral("DB_PASSWORD="), QStringLiteral("hunter2secret"), {}},
        {QStringLiteral("ANTHROPIC_API_KEY="), QStringLiteral("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5Jf0Cu"), {}},
        {QStringLiteral("SLACK_BOT="), QStringLiteral("xoxb-2048675309-9Tq3Wz7Kx1Lp"), {}},
        {QStringLiteral("$ "), {}, {}},
    };
}

std::vector<ScreenLine> formScreen()
{
    return {
        {QStringLiteral("Sign in to your account"), {}, {}},
        {QStringLiteral("Email:  "), QStringLiteral("jane.doe@example.com"), {}},
        {QStringLiteral("Card:   "), QStringLiteral("4111 1111 1111 1111"), {}},
        {QStringLiteral("IBAN:   "), QStringLiteral("DE89 3704 0044 0532 0130 00"), {}},
        {QStringLiteral("Phone:  "), QStringLiteral("+1 415 555 2671"), {}},
        {QStringLiteral("[ Continue ]"), {}, {}},
    };
}

std::vector<ScreenLine> punctuatedScreen()
{
    return {
        {QStringLiteral("$ export DB_PASSWORD='"), QStringLiteral("river!4668Kq"), QStringLiteral("'")},
        {QStringLiteral("SENDGRID_API_KEY="),
         QStringLiteral("SG.ngeVfQFYQlKU0ufo8x5d1A.TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr"),
         {}},
        {QStringLiteral("OPENAI_API_KEY="), QStringLiteral("sk-proj-Tq7Xw2Rz9Lk4Mv8Np3Bs6Yd1Hf5Jc0Ga"), {}},
        {QStringLiteral("aws_secret_access_key = "), QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"), {}},
        {QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  notes.txt"), {}, {}},
        {QStringLiteral("Authorization: Bearer "),
         QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.Xq3vN8kT2pL7wR5yB1mZ4c"),
         {}},
        {QStringLiteral("DATABASE_URL=mysql://"), QStringLiteral("app:Xk29fPq7"),
         QStringLiteral("@db.internal:3306/prod")},
        {QStringLiteral("[2026-12-16 04:24:08 +0100] GET /index.html 200"), {}, {}},
        {QStringLiteral("//registry.npmjs.org/:_authToken="), QStringLiteral("Zq8xLm2Wv9Rt4Kp7"), {}},
        {QStringLiteral("  \"password\": \""), QStringLiteral("river!4668Kq"), QStringLiteral("\",")},
        {QStringLiteral("$ "), {}, {}},
    };
}

std::vector<ScreenLine> cleanScreen()
{
    return {
        {QStringLiteral("id: 123e4567-e89b-12d3-a456-426614174000"), {}, {}},
        {QStringLiteral("commit 9fceb02d0ae598e95dc970b74767f19372d61af8"), {}, {}},
        {QStringLiteral("data: SGVsbG8gd29ybGQ="), {}, {}},
        {QStringLiteral("path: /usr/local/share/applications/vorlen.desktop"), {}, {}},
        {QStringLiteral("date: 2026-12-14 05:28:25 UTC"), {}, {}},
        {QStringLiteral("user_profile_settings_page = loadUserProfileSettings()"), {}, {}},
    };
}

} // namespace vorlen

namespace vorlen {

namespace {

const QString kPaneGitHub = QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u");
const QString kPaneStripe = QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc");
const QString kPaneAws = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString kPaneJwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.Xq3vN8kT2pL7wR5yB1mZ4c");
const QString kPaneUuid = QStringLiteral("123e4567-e89b-12d3-a456-426614174000");

std::vector<ScreenLine> paneKeyBlock()
{
    return {
        {{}, QStringLiteral("-----BEGIN RSA PRIVATE KEY-----"), {}},
        {{}, QStringLiteral("MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM9Oi6x8Qb2kX7dLq5vNw4PcR1sHgE"), {}, true},
        {{}, QStringLiteral("Yt8uKfZ0aJm3WnXo9LbV6eCq2RdS7iUgH1yTz5NkFpQ4rAwEs0lMhOjvIxBcG3nD"), {}, true},
        {{}, QStringLiteral("k2W9eR7tY4uP1oQ8sZ6aL3dF5gH0jX2cV9bN7mK4wE1rT8yU6iO3pA5sD2fG+h/"), {}, true},
        {{}, QStringLiteral("-----END RSA PRIVATE KEY-----"), {}, true},
    };
}

} // namespace

std::vector<ScreenLine> editorPane()
{
    std::vector<ScreenLine> lines{
        {QStringLiteral("import { Client } from \"./client\";"), {}, {}},
        {QStringLiteral("const requestId = \"") + kPaneUuid + QStringLiteral("\";"), {}, {}},
        {QStringLiteral("const github = \""), kPaneGitHub, QStringLiteral("\";")},
        {QStringLiteral("stripe.api_key = \""), kPaneStripe, QStringLiteral("\"")},
        {QStringLiteral("aws_key = \""), kPaneAws, QStringLiteral("\"")},
        {QStringLiteral("password = "), QStringLiteral("hunter2x"), {}},
        {QStringLiteral("db_password = \""), QStringLiteral("s3cr3tPw"), QStringLiteral("\"")},
        {QStringLiteral("const jwt = \""), kPaneJwt, QStringLiteral("\";")},
        {QStringLiteral("return client.connect();"), {}, {}},
        {QStringLiteral("const KEY = `"), {}, {}},
    };
    for (const ScreenLine& line : paneKeyBlock()) {
        lines.push_back(line);
    }
    lines.push_back({QStringLiteral("`;"), {}, {}});
    return lines;
}

std::vector<ScreenLine> terminalPane()
{
    std::vector<ScreenLine> lines{
        {QStringLiteral("$ cat .env"), {}, {}},
        {QStringLiteral("GITHUB_TOKEN="), kPaneGitHub, {}},
        {QStringLiteral("STRIPE_KEY="), kPaneStripe, {}},
        {QStringLiteral("AWS_ACCESS_KEY_ID="), kPaneAws, {}},
        {QStringLiteral("password = "), QStringLiteral("hunter2x"), {}},
        {QStringLiteral("db_password = \""), QStringLiteral("s3cr3tPw"), QStringLiteral("\"")},
        {QStringLiteral("$ ls -la"), {}, {}},
        {QStringLiteral("$ export JWT="), kPaneJwt, {}},
        {QStringLiteral("$ git status"), {}, {}},
        {QStringLiteral("id: ") + kPaneUuid, {}, {}},
        {QStringLiteral("$ cat id_rsa"), {}, {}},
    };
    for (const ScreenLine& line : paneKeyBlock()) {
        lines.push_back(line);
    }
    lines.push_back({QStringLiteral("$ exit"), {}, {}});
    return lines;
}

} // namespace vorlen
