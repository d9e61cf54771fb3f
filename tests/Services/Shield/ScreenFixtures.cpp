#include "ScreenFixtures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace vorlen {

ScreenFixture drawScreen(const std::vector<ScreenLine>& lines, int pixelSize, ScreenTheme theme, QSize size,
                         int topOffset)
{
    ScreenFixture fixture;
    fixture.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    const bool dark = theme == ScreenTheme::dark;
    fixture.image.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetricsF metrics(font);
    QPainter painter(&fixture.image);
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x20, 0x20, 0x20));
    const double left = 40;
    double baseline = topOffset + metrics.ascent();
    const double lineHeight = metrics.height() * 1.6;
    for (const ScreenLine& line : lines) {
        const QString whole = line.before + line.secret + line.after;
        painter.drawText(QPointF(left, baseline), whole);
        if (!line.secret.isEmpty()) {
            const double x0 = left + metrics.horizontalAdvance(line.before);
            const double x1 = left + metrics.horizontalAdvance(line.before + line.secret);
            const QRectF pixels(x0, baseline - metrics.ascent(), x1 - x0, metrics.ascent() + metrics.descent());
            fixture.secrets.push_back(
                {line.secret, QRectF(pixels.x() / size.width(), pixels.y() / size.height(),
                                     pixels.width() / size.width(), pixels.height() / size.height())});
        }
        baseline += lineHeight;
    }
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
