#include "Design/Editor/Inspector.h"

#include "Design/Editor/EditorSwitch.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

const QString kInspectorResetSymbol = QStringLiteral("arrow.counterclockwise");

// The header's "Reset": icon and text on a control fill, no border and no hover look.
class InspectorResetButton : public DesignButton {
public:
    explicit InspectorResetButton(QWidget* parent) : DesignButton(parent)
    {
        setText(InspectorHeader::tr("Reset"));
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const double width = 9 + Symbols::size(kInspectorResetSymbol, 11).width() + 4 +
                             Painting::textWidth(Theme::font(12.5, QFont::Medium), text()) + 9;
        return QSize(int(std::ceil(width)), 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF box(rect());
        Painting::fillRounded(painter, box, 6, Theme::controlBG());
        const QSizeF icon = Symbols::size(kInspectorResetSymbol, 11);
        Symbols::draw(painter, kInspectorResetSymbol, QRectF(9, 0, icon.width(), box.height()), 11, QFont::DemiBold,
                      Theme::text());
        Painting::text(painter, QRectF(9 + icon.width() + 4, 0, box.width(), box.height()),
                       Theme::font(12.5, QFont::Medium), Theme::text(), text());
    }
};

class InspectorSectionHeader : public QWidget {
public:
    InspectorSectionHeader(QString title, std::optional<QString> symbol, QWidget* parent)
        : QWidget(parent), title_(std::move(title)), symbol_(std::move(symbol))
    {
        setFixedHeight(int(std::ceil(QFontMetricsF(Theme::font(12.5, QFont::DemiBold)).height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        double x = 0;
        if (symbol_) {
            const QSizeF icon = Symbols::size(*symbol_, 11);
            Symbols::draw(painter, *symbol_, QRectF(0, 0, icon.width(), height()), 11, QFont::Normal,
                          Theme::textSecondary());
            x = icon.width() + 6;
        }
        Painting::text(painter, QRectF(x, 0, width() - x, height()), Theme::font(12.5, QFont::DemiBold),
                       Theme::textSecondary(), title_);
    }

private:
    QString title_;
    std::optional<QString> symbol_;
};

} // namespace

InspectorHeader::InspectorHeader(QString title, std::function<void()> onReset, QWidget* parent)
    : QWidget(parent), title_(std::move(title))
{
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->addStretch(1);
    if (onReset) {
        resetButton_ = new InspectorResetButton(this);
        connect(resetButton_, &QAbstractButton::clicked, this, [onReset = std::move(onReset)] { onReset(); });
        layout->addWidget(resetButton_);
    }
}

void InspectorHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double reserved = resetButton_ != nullptr ? resetButton_->width() + 8 : 0;
    Painting::text(painter, QRectF(14, 0, width() - 28 - reserved, height()), Theme::font(14, QFont::DemiBold),
                   Theme::text(), title_);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Theme::border());
}

InspectorSection::InspectorSection(std::optional<QString> title, std::optional<QString> symbol, QWidget* content,
                                   QWidget* parent)
    : QWidget(parent), content_(content)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    if (title) {
        layout->addWidget(new InspectorSectionHeader(*title, std::move(symbol), this));
    }
    layout->addWidget(content_);
}

InspectorDivider::InspectorDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(14, 0, std::max(0, width() - 28), 1), Theme::border());
}

ToggleRow::ToggleRow(QString title, std::optional<QString> subtitle, bool isOn, QWidget* parent)
    : QWidget(parent), switch_(new EditorSwitch(isOn, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Theme::font(12.5, QFont::Medium));
    QPalette titlePalette = titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::text());
    titleLabel->setPalette(titlePalette);
    texts->addWidget(titleLabel);
    if (subtitle) {
        subtitle_ = new QLabel(*subtitle, this);
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setWordWrap(true);
        subtitle_->setFont(Theme::font(11, QFont::Normal));
        QPalette palette = subtitle_->palette();
        palette.setColor(QPalette::WindowText, Theme::textSecondary());
        subtitle_->setPalette(palette);
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(switch_, 0, Qt::AlignTop);
    switch_->setAccessibleName(title);
    connect(switch_, &EditorSwitch::toggled, this, &ToggleRow::toggled);
}

bool ToggleRow::isOn() const
{
    return switch_->isOn();
}

void ToggleRow::setOn(bool isOn)
{
    switch_->setOn(isOn);
}

} // namespace vorlen
