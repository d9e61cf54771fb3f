/*
 * Builds the menu that sets the canvas shape of the project, either from a list of presets or from
 * a width and height typed in. Choices go to the model through edit(), and the menu then calls
 * dismiss_. The rows keep no selection of their own: they read the model whenever they paint, so a
 * project change needs only a repaint. The two size fields hold their own text, which is filled
 * from the project when the menu is built and each time it is shown.
 */
#include "Editor/Preview/AspectMenu.h"

#include "Editor/Model/EditorEdits.h"

#include "Base/Coding.h"
#include "Design/DesignButton.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/PreviewChromeButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vorlen {

namespace {

// The rows appear in this order, and presetRow() finds only the presets listed here.
constexpr std::array<AspectPreset, 8> kAspectMenuPresets{
    AspectPreset::automatic, AspectPreset::youtube, AspectPreset::square,   AspectPreset::slides,
    AspectPreset::reels,     AspectPreset::tablet,  AspectPreset::portrait, AspectPreset::ultrawide};

// One preset of the list, drawn by hand as check mark, symbol, title and value. It holds a
// reference to the model, which must outlive it.
class AspectPresetRow final : public DesignButton {
public:
    AspectPresetRow(EditorModel& model, AspectPreset preset, QWidget* parent)
        : DesignButton(parent), model_(model), preset_(preset)
    {
        setText(title(preset));
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Compared afresh on each call, so the painted check mark and the accessible state cannot
    // disagree. When the project's preset is none of those listed, no row is checked.
    bool isCurrent() const { return model_.project().canvas.preset == preset_; }
    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QString accessibleValue() const override
    {
        return preset_ == AspectPreset::automatic ? QString() : rawValue(preset_);
    }
    std::optional<bool> accessibleChecked() const override { return isCurrent(); }
    // The menu's fixed width of 330 less its margins of 6 on either side.
    QSize sizeHint() const override { return {318, 30}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (isHovered()) {
            Painting::fillRounded(painter, box, Theme::smallCorner, Theme::controlBG());
        }
        double x = 10;
        const QSizeF check = Symbols::size(QStringLiteral("checkmark"), 11);
        if (isCurrent()) {
            Symbols::draw(painter, QStringLiteral("checkmark"), QRectF(x, 0, check.width(), box.height()), 11,
                          QFont::Bold, Theme::text());
        }
        // The check mark's width is added whether or not it was drawn, so symbols and titles line
        // up in all rows. With a mark 11 wide, the symbol starts at 10 + 11 + 8 = 29 and the title
        // at 29 + 18 + 8 = 55.
        x += check.width() + 8;
        Symbols::draw(painter, AspectMenu::symbolName(preset_), QRectF(x, 0, 18, box.height()), 12, QFont::Normal,
                      Theme::text());
        x += 18 + 8;
        const QFont titleFont = Theme::font(13.5, QFont::Medium);
        const double titleWidth = Painting::textWidth(titleFont, text());
        Painting::text(painter, QRectF(x, 0, titleWidth + 1, box.height()), titleFont, Theme::text(), text());
        x += titleWidth + 8;
        // The automatic row shows no value, just as accessibleValue() is empty for it.
        if (preset_ != AspectPreset::automatic) {
            Painting::text(painter, QRectF(x, 0, box.width() - x, box.height()), Theme::font(12, QFont::Normal),
                           Theme::textSecondary(), rawValue(preset_));
        }
    }

private:
    EditorModel& model_;
    AspectPreset preset_;
};

// Makes a field without a parent; it gets one when the layout holding it is added to the menu's
// own layout.
QLineEdit* aspectSizeField(const QString& placeholder, const QString& name)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(name);
    field->setFixedWidth(52);
    field->setFont(Theme::font(12, QFont::Normal));
    // The colours are written with their alpha (HexArgb), so translucent theme colours stay
    // translucent in the style sheet.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 5px; padding: 2px 4px; }")
                             .arg(Theme::controlBG().name(QColor::HexArgb), Theme::text().name(QColor::HexArgb),
                                  Theme::borderStrong().name(QColor::HexArgb)));
    return field;
}

} // namespace

AspectMenu::AspectMenu(EditorModel& model, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), model_(model), dismiss_(std::move(dismiss))
{
    setAccessibleName(QStringLiteral("Aspect"));
    setFixedWidth(330);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(6, 6, 6, 6);
    stack->setSpacing(2);
    for (const AspectPreset preset : kAspectMenuPresets) {
        auto* row = new AspectPresetRow(model_, preset, this);
        connect(row, &QAbstractButton::clicked, this, [this, preset] { pick(preset); });
        rows_[preset] = row;
        stack->addWidget(row);
    }
    stack->addSpacing(4);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::border().name(QColor::HexArgb)));
    stack->addWidget(divider);
    stack->addSpacing(4);

    auto* custom = new QHBoxLayout;
    custom->setContentsMargins(10, 0, 10, 4);
    custom->setSpacing(6);
    auto* customIcon = new QLabel(this);
    customIcon->setFixedSize(18, 18);
    customIcon->setPixmap(
        Symbols::icon(QStringLiteral("slider.horizontal.3"), 13, QFont::Normal, Theme::text()).pixmap(18, 18));
    custom->addWidget(customIcon);
    auto* customTitle = new QLabel(QStringLiteral("Custom Size"));
    customTitle->setFont(Theme::font(13.5, QFont::Medium));
    customTitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::text().name(QColor::HexArgb)));
    custom->addWidget(customTitle);
    custom->addStretch();
    widthField_ = aspectSizeField(QStringLiteral("W"), QStringLiteral("Custom width"));
    heightField_ = aspectSizeField(QStringLiteral("H"), QStringLiteral("Custom height"));
    auto* times = new QLabel(QStringLiteral("×"));
    times->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name(QColor::HexArgb)));
    auto* setButton = new PreviewChromeButton(this);
    setButton->setText(QStringLiteral("Set"));
    setButton->setAccessibleName(QStringLiteral("Set"));
    PreviewChromeButton::Look look;
    look.height = 24;
    look.padding = 8;
    look.radius = 6;
    look.fill = Theme::controlBG();
    look.outline = Theme::border();
    look.content = Theme::text();
    setButton->setLook(look);
    setButton->setParts({PreviewChromeButton::textPart(QStringLiteral("Set"), 12.5, QFont::Medium)});
    setButton_ = setButton;
    custom->addWidget(widthField_);
    custom->addWidget(times);
    custom->addWidget(heightField_);
    custom->addWidget(setButton_);
    stack->addLayout(custom);

    // Connected before the fields are first filled below, so that filling them also sets whether
    // the Set button is enabled.
    for (QLineEdit* field : {widthField_, heightField_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { refreshSetButton(); });
        connect(field, &QLineEdit::returnPressed, this, [this] { applyCustom(); });
    }
    connect(setButton_, &QAbstractButton::clicked, this, [this] { applyCustom(); });
    // Only the rows follow a project change. The fields are left alone, so an edit made elsewhere
    // does not overwrite a size being typed.
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project) {
            for (const auto& [preset, row] : rows_) {
                row->update();
            }
        }
    });
    widthField_->setText(QString::number(model_.project().canvas.customWidth));
    heightField_->setText(QString::number(model_.project().canvas.customHeight));
}

std::optional<std::int64_t> AspectMenu::readSizeField(const QString& text)
{
    return EditorEdits::readCanvasSide(text);
}

// Gives a size only when both fields can be read. A number that reads but lies outside the allowed
// range is moved to the nearest limit instead of refused, so it still leaves the Set button
// enabled.
std::optional<std::pair<std::int64_t, std::int64_t>> AspectMenu::customSize() const
{
    const auto width = readSizeField(widthField_->text());
    const auto height = readSizeField(heightField_->text());
    if (!width || !height) {
        return std::nullopt;
    }
    const auto clampSide = [](std::int64_t side) {
        return std::clamp(side, CanvasSettings::kMinCustomSide, CanvasSettings::kMaxSide);
    };
    return std::make_pair(clampSide(*width), clampSide(*height));
}

void AspectMenu::applyCustom()
{
    // Return in a field comes here even while the Set button is disabled, so the size has to be
    // checked again. The clamped pair serves only as that check: the edit below is given the text
    // as typed.
    const auto size = customSize();
    if (!size) {
        return;
    }
    const QString width = widthField_->text();
    const QString height = heightField_->text();
    // The lambda refers to the local strings, so it relies on edit() running it before this method
    // returns.
    model_.edit(std::nullopt, [&](Project& project) { EditorEdits::setCustomCanvasSize(project, width, height); });
    if (dismiss_) {
        dismiss_();
    }
}

// Changes the preset alone and leaves the custom width and height in the project as they were.
// Picking the current preset again goes the same way and also dismisses the menu.
void AspectMenu::pick(AspectPreset preset)
{
    model_.edit(std::nullopt, [preset](Project& project) { project.canvas.preset = preset; });
    if (dismiss_) {
        dismiss_();
    }
}

QString AspectMenu::symbolName(AspectPreset preset)
{
    switch (preset) {
    case AspectPreset::automatic:
        return QStringLiteral("rectangle.dashed");
    case AspectPreset::square:
        return QStringLiteral("square");
    case AspectPreset::reels:
    case AspectPreset::tablet:
    case AspectPreset::portrait:
        return QStringLiteral("rectangle.portrait");
    // The remaining presets, among them youtube, slides and ultrawide, share the plain rectangle,
    // and a preset added later gets it too unless it has a case of its own.
    default:
        return QStringLiteral("rectangle");
    }
}

DesignButton* AspectMenu::presetRow(AspectPreset preset) const
{
    const auto found = rows_.find(preset);
    // Null for a preset that has no row in the menu.
    return found == rows_.end() ? nullptr : found->second;
}

void AspectMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Text typed earlier but never applied is discarded here: if the project is 1280 wide and 900
    // was left in the field, the menu shows 1280 again. setText() emits textChanged when the text
    // differs, which also refreshes the Set button.
    widthField_->setText(QString::number(model_.project().canvas.customWidth));
    heightField_->setText(QString::number(model_.project().canvas.customHeight));
}

void AspectMenu::refreshSetButton()
{
    // One unreadable field is enough to disable the button, since customSize() needs both.
    setButton_->setEnabled(customSize().has_value());
    setButton_->update();
}

} // namespace vorlen
