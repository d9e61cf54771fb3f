#include "Shell/Menus/StylePresetsMenu.h"

#include "Core/Document/StylePreset.h"
#include "Core/Settings/PrefsStore.h"
#include "Core/Settings/UserPresets.h"
#include "Editor/Model/EditorMenuActions.h"
#include "Shell/Menus/CommandRouter.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace vorlen {

QStringList StylePresetsMenu::inCodePointOrder(QStringList names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& left, const QString& right) { return left.toUcs4() < right.toUcs4(); });
    return names;
}

void StylePresetsMenu::fill(QMenu& menu, CommandRouter& router)
{
    menu.clear();
    const QString selector = QStringLiteral("applyStylePreset:");
    for (const StylePreset& look : StylePreset::builtIn()) {
        router.addItem(menu, look.name, selector, look.name);
    }
    QStringList saved;
    for (const auto& entry : UserPresets::all()) {
        saved.append(entry.first);
    }
    if (!saved.isEmpty()) {
        menu.addSeparator();
        for (const QString& name : inCodePointOrder(saved)) {
            router.addItem(menu, name, selector, EditorMenuActions::kUserLookPrefix + name);
        }
    }
    router.refresh(menu);
}

QMenu* StylePresetsMenu::make(CommandRouter& router, QWidget* owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("Apply Style Preset"), owner, parent);
    menu->setObjectName(QStringLiteral("applyStylePreset"));
    QPointer<CommandRouter> held(&router);
    const auto refill = [menu, held] {
        if (held) {
            fill(*menu, *held);
        }
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu, refill);
    // Queued, so no item is replaced while its own action runs (saving a look from this very menu bar).
    QObject::connect(
        &PrefsStore::standard(), &PrefsStore::changed, menu,
        [refill](const QStringList& keys) {
            if (keys.contains(UserPresets::key.key)) {
                refill();
            }
        },
        Qt::QueuedConnection);
    fill(*menu, router);
    return menu;
}

} // namespace vorlen
