#include "Editor/Looks/PresetsMenu.h"

#include "Core/Document/StylePreset.h"
#include "Core/Settings/PrefsStore.h"
#include "Core/Settings/UserPresets.h"
#include "Design/MenuPopUp.h"
#include "Design/Theme.h"
#include "Editor/Looks/LookActions.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <utility>

namespace vorlen {

namespace {

// Section titles ("Built-in", "My Presets") line up with the items' titles rather than the menu's edge.
class PresetsMenuStyle final : public QProxyStyle {
public:
    // Over the application's own style; the proxy owns the copy it is given.
    PresetsMenuStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator &&
            !item->text.isEmpty()) {
            QStyleOptionMenuItem indented(*item);
            indented.rect.adjust(kPresetsSectionIndent, 0, 0, 0);
            QProxyStyle::drawControl(element, &indented, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // Where the application's style starts an item's title when no item has a check mark or an icon.
    static constexpr int kPresetsSectionIndent = 22;
};

// The editor is dark whatever the desktop's colours are, and so are its menus.
void darkenPresetsMenu(QMenu& menu)
{
    // One style for every menu, kept for the program's life: a style must outlive the widgets using it.
    static auto* const style = new PresetsMenuStyle;
    menu.setStyle(style);
    QPalette palette = menu.palette();
    palette.setColor(QPalette::Window, Theme::panelBG2());
    palette.setColor(QPalette::Base, Theme::panelBG2());
    palette.setColor(QPalette::Button, Theme::controlBG());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, Theme::text());
        palette.setColor(QPalette::Disabled, role, Theme::textTertiary());
    }
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    menu.setPalette(palette);
    menu.setFont(Theme::font(13, QFont::Normal));
}

} // namespace

PresetsMenu::PresetsMenu(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent)
    : BarButton(QStringLiteral("Presets"), QStringLiteral("wand.and.stars"), parent), model_(model),
      dialogs_(std::move(dialogs))
{
    setTrailingChevron(true);
    setAccessibleName(QStringLiteral("Presets"));
    setToolTip(QStringLiteral("Apply, save, export or import a look"));
    connect(this, &QAbstractButton::clicked, this, &PresetsMenu::openMenu);
    // Another window (or another process through the shared file) may save a look while this menu is open.
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        // Not while hidden: a menu item's own action runs after the menu closes, and must not lose its action.
        if (openMenu_ && openMenu_->isVisible() && keys.contains(UserPresets::key.key)) {
            fillMenu(*openMenu_);
        }
    });
}

void PresetsMenu::fillMenu(QMenu& menu)
{
    menu.clear();
    darkenPresetsMenu(menu);
    menu.setAccessibleName(QStringLiteral("Presets"));
    menu.addSection(QStringLiteral("Built-in"));
    for (const StylePreset& look : StylePreset::builtIn()) {
        connect(menu.addAction(look.name), &QAction::triggered, this,
                [this, look] { LookActions::apply(model_, look); });
    }
    const auto userLooks = UserPresets::all();
    if (!userLooks.empty()) {
        menu.addSection(QStringLiteral("My Presets"));
        for (const auto& entry : userLooks) {
            const QString name = entry.first;
            connect(menu.addAction(name), &QAction::triggered, this, [this, name] { applyUserPreset(name); });
        }
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Save Current Look as Preset\u2026")), &QAction::triggered, this,
            &PresetsMenu::saveCurrent);
    connect(menu.addAction(QStringLiteral("Export Look as File\u2026")), &QAction::triggered, this,
            &PresetsMenu::exportFile);
    connect(menu.addAction(QStringLiteral("Import Look File\u2026")), &QAction::triggered, this,
            &PresetsMenu::importFile);
}

void PresetsMenu::saveCurrent()
{
    if (dialogs_) {
        LookActions::saveCurrent(model_, *dialogs_);
    }
}

void PresetsMenu::exportFile()
{
    if (dialogs_) {
        LookActions::exportFile(model_, *dialogs_);
    }
}

void PresetsMenu::importFile()
{
    if (dialogs_) {
        LookActions::importFile(model_, *dialogs_);
    }
}

void PresetsMenu::openMenu()
{
    auto* menu = new QMenu(this);
    openMenu_ = menu;
    fillMenu(*menu);
    popUp(*menu, mapToGlobal(QPoint(0, height() + 2)));
}

void PresetsMenu::applyUserPreset(const QString& name)
{
    const auto userLooks = UserPresets::all();
    if (const auto found = userLooks.find(name); found != userLooks.end()) {
        LookActions::apply(model_, found->second);
    }
}

} // namespace vorlen
