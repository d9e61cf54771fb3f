#include "Editor/ExportSheet/ExportFormControls.h"

#include "Design/Theme.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vorlen::ExportFormControls {

QString colorName(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QLabel* textLabel(const QString& text, double pixels, const QColor& color, QWidget* parent, QFont::Weight weight)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(pixels, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(color)));
    label->setWordWrap(true);
    return label;
}

QLabel* dotLabel(const QString& text, QWidget* parent)
{
    auto* label = textLabel(QStringLiteral("\u25CF  ") + text, 11.5, Theme::orange(), parent);
    label->setAccessibleName(text);
    return label;
}

QComboBox* picker(const QString& accessibleName, const Entries& entries)
{
    auto* combo = new QComboBox;
    combo->setAccessibleName(accessibleName);
    for (const auto& [text, value] : entries) {
        combo->addItem(text, value);
    }
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

void selectData(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    if (index >= 0 && combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
    }
}

QPushButton* linkButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; font-size: 11.5px; }")
                              .arg(colorName(Theme::accent())));
    return button;
}

Entries numberEntries(std::initializer_list<int> values, const QString& unit)
{
    Entries entries;
    for (const int value : values) {
        entries.emplace_back(QString::number(value) + unit, static_cast<double>(value));
    }
    return entries;
}

bool preferenceWritten(EditorModel& model, const Result<void>& written)
{
    if (!written && model.dialogs()) {
        model.dialogs()->alert(QStringLiteral("Couldn't save the setting"), written.error().message);
    }
    return written.has_value();
}

} // namespace vorlen::ExportFormControls
