#include "Editor/ExportSheet/ShieldExportNotice.h"

#include "Core/Document/Project.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlen {

namespace {

constexpr int kNoticeSpaceAbove = 10;
constexpr int kNoticePadding = 10;

QLabel* noticeLabel(double pixels, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setFont(Theme::font(pixels, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

} // namespace

ShieldExportNotice::ShieldExportNotice(EditorModel& model, std::function<void()> onReview, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setAccessibleName(QStringLiteral("Secret Shield notice"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(kNoticePadding, kNoticeSpaceAbove + kNoticePadding, kNoticePadding, kNoticePadding);
    line->setSpacing(10);
    icon_ = new QLabel;
    icon_->setFixedSize(18, 18);
    line->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = noticeLabel(12.5, QFont::DemiBold, Theme::text());
    detail_ = noticeLabel(11.5, QFont::Normal, Theme::textSecondary());
    texts->addWidget(title_);
    texts->addWidget(detail_);
    line->addLayout(texts, 1);
    button_ = new QPushButton;
    button_->setAttribute(Qt::WA_MacSmallSize);
    line->addWidget(button_, 0, Qt::AlignTop);
    connect(button_, &QPushButton::clicked, this, [onReview = std::move(onReview)] {
        if (onReview) {
            onReview();
        }
    });
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project) {
            refresh();
        }
    });
    refresh();
}

std::optional<ShieldExportNotice::Card> ShieldExportNotice::card(const Project& project)
{
    const std::int64_t pending = project.pendingVisibleRedactionCount();
    if (pending >= 1) {
        return Card{Card::Kind::review,
                    QStringLiteral("Secret Shield: ") + QString::number(pending) + QStringLiteral(" finding") +
                        (pending == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" not reviewed"),
                    QStringLiteral("They will be blurred in this export. Review them to be sure nothing else is "
                                   "visible."),
                    QStringLiteral("Review")};
    }
    if (!project.secretScan && project.recording) {
        return Card{Card::Kind::scan, QStringLiteral("Secret Shield hasn't scanned this recording"),
                    QStringLiteral("Scan for API keys, tokens, emails and card numbers before sharing."),
                    QStringLiteral("Scan\u2026")};
    }
    return std::nullopt;
}

void ShieldExportNotice::refresh()
{
    const std::optional<Card> wanted = card(model_.project());
    // Hidden explicitly even before the form first shows: a notice merely not shown yet would come up with it,
    // an empty card.
    setVisible(wanted.has_value());
    if (wanted == shown_) {
        return;
    }
    shown_ = wanted;
    emit cardChanged();
    if (!wanted) {
        return;
    }
    const bool review = wanted->kind == Card::Kind::review;
    QPixmap glyph(36, 36);
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        Symbols::draw(painter, review ? QStringLiteral("exclamationmark.shield.fill") : QStringLiteral("eye.slash"),
                      QRectF(0, 0, 18, 18), 15, QFont::Normal, review ? Theme::orange() : Theme::textSecondary());
    }
    icon_->setPixmap(glyph);
    title_->setText(wanted->title);
    detail_->setText(wanted->detail);
    button_->setText(wanted->button);
    button_->setAccessibleName(review ? QStringLiteral("Review findings") : QStringLiteral("Scan for secrets"));
    update();
}

void ShieldExportNotice::paintEvent(QPaintEvent*)
{
    if (!shown_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0, kNoticeSpaceAbove, 0, 0);
    const bool review = shown_->kind == Card::Kind::review;
    Painting::fillRounded(painter, card, 8,
                          review ? withOpacity(Theme::orange(), 0.12) : withOpacity(Theme::controlBG(), 0.6));
    Painting::strokeInside(painter, card, 8, review ? withOpacity(Theme::orange(), 0.5) : Theme::border());
}

} // namespace vorlen
