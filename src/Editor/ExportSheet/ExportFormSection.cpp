#include "Editor/ExportSheet/ExportFormSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlen {
namespace {

constexpr int kLabelWidth = 110;

} // namespace

ExportFormSection::ExportFormSection(ExportSheetState& state, QWidget* parent) : QWidget(parent), state_(state) {}

QVBoxLayout& ExportFormSection::column()
{
    if (column_ == nullptr) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
    }
    return *column_;
}

QWidget* ExportFormSection::addRow(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(16);
    auto* label = ExportFormControls::textLabel(title, 13, Theme::textSecondary());
    label->setFixedWidth(kLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addWidget(content, 1);
    outer->addLayout(line);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(ExportFormControls::colorName(Theme::border())));
    outer->addWidget(rule);
    box->setAccessibleName(title);
    column().addWidget(box);
    return box;
}

} // namespace vorlen
