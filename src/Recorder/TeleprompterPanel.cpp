#include "Recorder/TeleprompterPanel.h"

#include "Design/Theme.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeStyle.h"
#include "Services/Recorder/TeleprompterModel.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The script as it scrolls: the whole text laid out once per change, moved up by the offset; the reading line over
// it. A press on it drags the window.
class TeleprompterScript final : public QWidget {
public:
    explicit TeleprompterScript(TeleprompterModel& model, QWidget* parent) : QWidget(parent), model_(model)
    {
        setAccessibleName(QStringLiteral("Script"));
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    // Lays the script out again when its text, size or width changed; repaints in any case.
    void relayout()
    {
        if (laidText_ == model_.text() && laidSize_ == model_.fontSize() && laidWidth_ == width()) {
            update();
            return;
        }
        laidText_ = model_.text();
        laidSize_ = model_.fontSize();
        laidWidth_ = width();
        document_.setDocumentMargin(0);
        document_.setPlainText(model_.text());
        QFont font = ChromeStyle::font(model_.fontSize(), QFont::DemiBold);
        document_.setDefaultFont(font);
        QTextCursor cursor(&document_);
        cursor.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        // Line spacing of 0.3 x the text size.
        block.setLineHeight(model_.fontSize() * 0.3, QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(block);
        document_.setTextWidth(std::max(1, width() - 40));
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(rect());
        painter.save();
        if (model_.isMirrored()) {
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        painter.translate(20, height() * 0.35 - model_.offset());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::white);
        document_.documentLayout()->draw(&painter, context);
        painter.restore();
        QColor line = Theme::accent();
        line.setAlphaF(0.35);
        painter.fillRect(QRectF(0, TeleprompterPanel::kReadingLine, width(), 2), line);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
            window()->windowHandle()->startSystemMove();
        }
    }

private:
    TeleprompterModel& model_;
    QTextDocument document_;
    QString laidText_;
    double laidSize_ = -1;
    int laidWidth_ = -1;
};

ChromeButton* teleprompterSymbolButton(const QString& name, const std::function<QString()>& symbol,
                                       const std::function<bool()>& isOn, QWidget* parent)
{
    auto* button = new ChromeButton(
        name,
        [symbol, isOn](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
            if (isOn && isOn()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 255, 255, 46));
                painter.drawRoundedRect(box, 6, 6);
            } else if (face.hover) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 255, 255, 20));
                painter.drawRoundedRect(box, 6, 6);
            }
            ChromeStyle::drawSymbol(painter, symbol(), box, 13, QFont::DemiBold, Qt::white);
        },
        parent);
    button->setToolTip(name);
    return button;
}

QWidget* teleprompterGlyph(const QString& symbol, QWidget* parent)
{
    auto* glyph = new ChromeButton(
        QString(),
        [symbol](QPainter& painter, const QRectF& box, const ChromeButton::Face&) {
            ChromeStyle::drawSymbol(painter, symbol, box, 13, QFont::Normal, ChromeStyle::label());
        },
        parent);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setFixedSize(18, 24);
    return glyph;
}

} // namespace

TeleprompterPanel::TeleprompterPanel(TeleprompterModel& model)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), model_(model)
{
    setWindowTitle(QStringLiteral("Teleprompter"));
    setAccessibleName(QStringLiteral("Teleprompter"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (CapturePanel::hasCompositor()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setMinimumSize(TeleprompterModel::kMinimumWidth, TeleprompterModel::kMinimumHeight);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::Base, QColor(0, 0, 0, 0));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x2C, 0x2C, 0x31));
    dark.setColor(QPalette::Highlight, Theme::accent());
    setPalette(dark);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* script = new TeleprompterScript(model_, this);
    script_ = script;
    column->addWidget(script_, 1);

    editor_ = new QPlainTextEdit(this);
    editor_->setAccessibleName(QStringLiteral("Script text"));
    editor_->setFont(ChromeStyle::font(15, QFont::Normal));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; padding: 10px; }"));
    editor_->setPlainText(model_.text());
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!isRefreshing_ && editor_->toPlainText() != model_.text()) {
            model_.setText(editor_->toPlainText());
        }
    });
    column->addWidget(editor_, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("TeleprompterControls"));
    bar->setFixedHeight(kControlBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);

    play_ = teleprompterSymbolButton(
        QStringLiteral("Play"),
        [this] { return model_.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }, {}, bar);
    play_->setFixedSize(28, 24);
    connect(play_, &QAbstractButton::clicked, this, [this] { model_.togglePlaying(); });
    row->addWidget(play_);

    back_ = teleprompterSymbolButton(
        QStringLiteral("Back to start"), [] { return QStringLiteral("backward.end.fill"); }, {}, bar);
    back_->setFixedSize(24, 24);
    connect(back_, &QAbstractButton::clicked, this, [this] { model_.setOffset(0); });
    row->addWidget(back_);

    row->addWidget(teleprompterGlyph(QStringLiteral("tortoise"), bar));
    speed_ = new QSlider(Qt::Horizontal, bar);
    speed_->setAccessibleName(QStringLiteral("Speed"));
    speed_->setRange(int(TeleprompterModel::kMinimumSpeed), int(TeleprompterModel::kMaximumSpeed));
    speed_->setFixedWidth(110);
    connect(speed_, &QSlider::valueChanged, this, [this](int value) {
        if (!isRefreshing_) {
            model_.setSpeed(value);
        }
    });
    row->addWidget(speed_);
    row->addWidget(teleprompterGlyph(QStringLiteral("hare"), bar));
    row->addStretch(1);

    textSize_ = new QSpinBox(bar);
    textSize_->setAccessibleName(QStringLiteral("Text size"));
    textSize_->setToolTip(QStringLiteral("Text size"));
    textSize_->setRange(int(TeleprompterModel::kMinimumFontSize), int(TeleprompterModel::kMaximumFontSize));
    textSize_->setSingleStep(int(TeleprompterModel::kFontSizeStep));
    textSize_->setFixedWidth(48);
    connect(textSize_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!isRefreshing_) {
            model_.setFontSize(value);
        }
    });
    row->addWidget(textSize_);

    mirror_ = teleprompterSymbolButton(
        QStringLiteral("Mirror"),
        [] { return QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"); },
        [this] { return model_.isMirrored(); }, bar);
    mirror_->setCheckable(true);
    mirror_->setFixedSize(28, 24);
    connect(mirror_, &QAbstractButton::clicked, this, [this] { model_.setMirrored(!model_.isMirrored()); });
    row->addWidget(mirror_);

    edit_ = teleprompterSymbolButton(
        QStringLiteral("Edit script"), [] { return QStringLiteral("pencil"); }, [this] { return model_.isEditing(); },
        bar);
    edit_->setCheckable(true);
    edit_->setFixedSize(28, 24);
    connect(edit_, &QAbstractButton::clicked, this, [this] { model_.setEditing(!model_.isEditing()); });
    row->addWidget(edit_);
    column->addWidget(bar);

    refresh();
}

TeleprompterPanel::~TeleprompterPanel() = default;

void TeleprompterPanel::refresh()
{
    isRefreshing_ = true;
    const QString playName = model_.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
    play_->setAccessibleName(playName);
    play_->setToolTip(playName);
    play_->update();
    speed_->setValue(int(std::lround(model_.speed())));
    textSize_->setValue(int(std::lround(model_.fontSize())));
    mirror_->setChecked(model_.isMirrored());
    mirror_->update();
    edit_->setChecked(model_.isEditing());
    edit_->update();
    if (editor_->toPlainText() != model_.text()) {
        editor_->setPlainText(model_.text());
    }
    editor_->setVisible(model_.isEditing());
    script_->setVisible(!model_.isEditing());
    static_cast<TeleprompterScript*>(script_)->relayout();
    isRefreshing_ = false;
}

void TeleprompterPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor(0, 0, 0, 199));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(QRect(0, height() - kControlBarHeight, width(), kControlBarHeight), QColor(0, 0, 0, 89));
}

void TeleprompterPanel::resizeEvent(QResizeEvent* event)
{
    // The slider is 110 points wide and gives way at the panel's smallest widths, where the bar's other controls
    // take 300 points.
    speed_->setFixedWidth(std::clamp(width() - 300, 60, 110));
    QWidget::resizeEvent(event);
}

void TeleprompterPanel::closeEvent(QCloseEvent* event)
{
    if (onClose) {
        onClose();
    }
    event->accept();
}

} // namespace vorlen
