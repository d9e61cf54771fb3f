#include "Shell/Menus/StatusMenuUpdater.h"

#include "Design/Symbols.h"
#include "Shell/Menus/CommandRouter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>

namespace vorlen {

namespace {

const char* const kTagProperty = "vorlenTag";

} // namespace

int StatusMenuUpdater::tagOf(const QAction& action)
{
    return action.property(kTagProperty).toInt();
}

void StatusMenuUpdater::setTag(QAction& action, int tag)
{
    action.setProperty(kTagProperty, tag);
}

void StatusMenuUpdater::update(QMenu& menu, bool recording, bool paused)
{
    for (QAction* action : menu.actions()) {
        if (tagOf(*action) != kRecordingTag) {
            continue;
        }
        action->setVisible(recording);
        if (CommandRouter::selectorOf(*action) == QLatin1String("pauseResumeRecording:")) {
            const QString symbol = paused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle");
            action->setText(paused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording"));
            action->setProperty("vorlenSymbol", symbol);
            action->setIcon(Symbols::isKnown(symbol) ? Symbols::icon(symbol, 16, QFont::Medium,
                                                                     QApplication::palette().color(QPalette::Text))
                                                     : QIcon());
        }
    }
}

void StatusMenuUpdater::update(QMenu& menu, RecorderController::State state)
{
    using State = RecorderController::State;
    update(menu, state == State::recording || state == State::paused, state == State::paused);
}

} // namespace vorlen
