#pragma once

#include "Shell/Menus/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{ \"" << list.join(QStringLiteral("\", \"")).toStdString() << "\" }";
}

namespace vorlen::menu_fixtures {

// One line per visible item of `menu` after it has been told it opens: "---" for a separator, else the title,
// then "  <key>" (the registered shortcut, or the key shown after the title), " >" for a submenu, " [off]" when
// disabled and " [x]" when checked.
inline QStringList menuLines(QMenu& menu)
{
    emit menu.aboutToShow();
    QStringList lines;
    for (QAction* action : menu.actions()) {
        if (!action->isVisible()) {
            continue;
        }
        if (action->isSeparator()) {
            lines << QStringLiteral("---");
            continue;
        }
        QString line = action->text().section(QLatin1Char('\t'), 0, 0);
        QString key = action->shortcut().toString(QKeySequence::NativeText);
        if (key.isEmpty()) {
            key = action->text().section(QLatin1Char('\t'), 1);
        }
        if (!key.isEmpty()) {
            line += QStringLiteral("  ") + key;
        }
        if (action->menu() != nullptr) {
            line += QStringLiteral(" >");
        }
        if (!action->isEnabled()) {
            line += QStringLiteral(" [off]");
        }
        if (action->isChecked()) {
            line += QStringLiteral(" [x]");
        }
        lines << line;
    }
    return lines;
}

inline QMenu* topMenu(QMenuBar& bar, const QString& title)
{
    for (QAction* top : bar.actions()) {
        if (top->text() == title) {
            return top->menu();
        }
    }
    return nullptr;
}

inline QAction* item(QMenu& menu, const QString& title)
{
    emit menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == title) {
            return action;
        }
    }
    return nullptr;
}

inline QStringList barTitles(const QMenuBar& bar)
{
    QStringList titles;
    for (const QAction* top : bar.actions()) {
        titles << top->text();
    }
    return titles;
}

} // namespace vorlen::menu_fixtures
