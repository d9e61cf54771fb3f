#include "Editor/Inspectors/CaptionRow.h"

#include "Core/Document/TimeText.h"
#include "Design/DesignButton.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr int kCaptionRowPadding = 8;
constexpr int kCaptionRowGap = 4;

// The span of a row in 10.5-pixel monospaced secondary text; the whole label takes clicks.
class CaptionTimeButton : public DesignButton {
public:
    CaptionTimeButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(10.5, QFont::Normal, Theme::FontDesign::monospaced));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(isHovered() ? Theme::text() : Theme::textSecondary());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

CaptionTextField::CaptionTextField(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // A caption holds no tabs; Tab moves on as in the other fields of the form.
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(Theme::font(12.5, QFont::Normal));
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(Theme::text().name(QColor::HexArgb)));
    setAccessibleName(QStringLiteral("Caption text"));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

QSize CaptionTextField::sizeHint() const
{
    return {120, height()};
}

void CaptionTextField::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CaptionTextField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusLost();
}

void CaptionTextField::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void CaptionTextField::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const int wanted = std::max(QFontMetrics(font()).height(), int(std::ceil(document()->size().height())));
    if (wanted != height()) {
        setFixedHeight(wanted);
        Q_EMIT heightChanged();
    }
}

CaptionRow::CaptionRow(EditorModel& model, CaptionSegment segment, QWidget* parent)
    : QWidget(parent), model_(&model), segment_(std::move(segment))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCaptionRowPadding, kCaptionRowPadding, kCaptionRowPadding, kCaptionRowPadding);
    column->setSpacing(kCaptionRowGap);
    time_ = new CaptionTimeButton;
    column->addWidget(time_, 0, Qt::AlignLeft);
    field_ = new CaptionTextField;
    field_->setFixedHeight(QFontMetrics(field_->font()).height());
    column->addWidget(field_);
    time_->setText(timeLabel(segment_));
    showStoredText();

    connect(time_, &QAbstractButton::clicked, this, [this] { jump(); });
    connect(field_, &QTextEdit::textChanged, this, [this] {
        if (settingText_) {
            return;
        }
        if (!draft_) {
            draftBase_ = segment_.text;
        }
        draft_ = field_->toPlainText();
    });
    connect(field_, &CaptionTextField::heightChanged, this, &CaptionRow::neededHeightChanged);
    connect(field_, &CaptionTextField::submitted, this, [this] { commit(); });
    connect(field_, &CaptionTextField::focusLost, this, [this] { commit(); });
}

int CaptionRow::neededHeight() const
{
    return 2 * kCaptionRowPadding + time_->sizeHint().height() + kCaptionRowGap + field_->height();
}

int CaptionRow::heightFor(const QString& text, int width)
{
    static const QFontMetrics timeMetrics(Theme::font(10.5, QFont::Normal, Theme::FontDesign::monospaced));
    static const QFontMetrics textMetrics(Theme::font(12.5, QFont::Normal));
    const int textWidth = std::max(1, width - 2 * kCaptionRowPadding);
    const int textHeight =
        text.isEmpty() ? textMetrics.height()
                       : textMetrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, text).height();
    return 2 * kCaptionRowPadding + timeMetrics.height() + kCaptionRowGap + std::max(textMetrics.height(), textHeight);
}

QString CaptionRow::timeLabel(const CaptionSegment& segment)
{
    return formatTime(segment.start, true) + QStringLiteral(" \u2192 ") + formatTime(segment.end, true);
}

void CaptionRow::setSegment(const CaptionSegment& segment, bool selected)
{
    const bool textChanged = segment.text != segment_.text;
    const bool timesChanged = segment.start != segment_.start || segment.end != segment_.end;
    segment_ = segment;
    if (timesChanged) {
        time_->setText(timeLabel(segment_));
        time_->updateGeometry();
    }
    if (textChanged && !field_->hasFocus()) {
        draft_.reset();
        showStoredText();
    }
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

void CaptionRow::commit()
{
    if (!draft_) {
        return;
    }
    const QString text = *draft_;
    draft_.reset();
    if (text == draftBase_ || text == segment_.text || !model_) {
        return;
    }
    model_->edit(std::nullopt, [id = segment_.id, &text](Project& p) { rewriteLine(p, id, text); });
}

void CaptionRow::rewriteLine(Project& project, const QUuid& id, const QString& text)
{
    CaptionSegmentList& segments = project.captions.segments;
    const auto found =
        std::find_if(segments.begin(), segments.end(), [&id](const CaptionSegment& s) { return s.id == id; });
    if (found == segments.end()) {
        return;
    }
    CaptionSegment line = *found;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    line.text = text;
    if (words.size() == qsizetype(line.words.size())) {
        for (qsizetype index = 0; index < words.size(); ++index) {
            line.words[std::size_t(index)].text = words[index];
        }
    } else {
        const double step = (line.end - line.start) / double(std::max<qsizetype>(words.size(), 1));
        line.words.clear();
        for (qsizetype index = 0; index < words.size(); ++index) {
            line.words.push_back(
                {line.start + double(index) * step, line.start + double(index + 1) * step, words[index]});
        }
    }
    segments.replace(std::size_t(found - segments.begin()), std::move(line));
}

void CaptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(shape, selected_ ? Theme::accentSoft() : Theme::panelBG2());
}

void CaptionRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    commit();
}

void CaptionRow::jump()
{
    if (!model_) {
        return;
    }
    const std::vector<double> times = model_->project().timelineTimes(segment_.start, RecordingSource{});
    if (!times.empty()) {
        model_->seek(times.front(), true);
    }
    model_->setSelection(CaptionSelection{segment_.id});
}

void CaptionRow::showStoredText()
{
    settingText_ = true;
    field_->setPlainText(segment_.text);
    settingText_ = false;
}

} // namespace vorlen
