/*
 * Lays out the editor's top bar and wires each button to the model, to a callback or to the
 * revealRequested signal. Clicks do not touch the buttons' look: they change the model, whose
 * changed signal brings control back to refresh(), which sets the on states. The layout menu is
 * separate: it is filled once at construction and again each time it is about to open. Buttons
 * join the row in the order they are made, so the order of the constructor's blocks is the order
 * on screen.
 */
#include "Editor/Window/EditorTopBar.h"

#include "Core/Input/ShortcutStore.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorLayouts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace vorlen {

namespace {

// The Export button's outline: white at 35 % inside its edge.
class OutlinedBarButton : public BarButton {
public:
    using BarButton::BarButton;

protected:
    // The base class paints first, so the outline lies on top of its background instead of under
    // it.
    void paintEvent(QPaintEvent* event) override
    {
        BarButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(Qt::white, 0.35), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the half-unit inset keeps the stroke within the
        // widget. In a button 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to
        // 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::smallCorner, Theme::smallCorner);
    }
};

// The menu button's frame: semibold 12.5, 10 of padding, 26 high, control colour at 55 % with a hairline border.
QString topMenuChromeStyle()
{
    const QColor fill = withOpacity(Theme::controlBG(), 0.55);
    return QStringLiteral("QToolButton { color: %1; background: rgba(%2, %3, %4, %5); border: 1px solid %6;"
                          " border-radius: 6px; padding: 0 10px; }"
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(Theme::text().name())
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alphaF())
        .arg(Theme::border().name(QColor::HexArgb));
}

} // namespace

// Needs the model to outlive the bar, since the click handlers go through the stored reference.
// The panels are read during construction only.
EditorTopBar::EditorTopBar(EditorModel& model, const EditorPanels& panels, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("editorTopBar"));
    setAccessibleName(QStringLiteral("Editor Toolbar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    // Makes a button and appends it to the row at once. With no title the button shows just its
    // symbol, so those calls pass a help text, which serves as both tooltip and accessible name;
    // an empty help leaves both untouched.
    const auto button = [this, row](std::optional<QString> title, const QString& symbol, const QString& help) {
        auto* made = new BarButton(std::move(title), symbol, this);
        if (!help.isEmpty()) {
            made->setToolTip(help);
            made->setAccessibleName(help);
        }
        row->addWidget(made);
        return made;
    };

    agent_ = button(QStringLiteral("AI Agent"), QStringLiteral("bubble.left.and.text.bubble.right"), {});
    connect(agent_, &BarButton::clicked, this, [this] { model_.setShowAIAgent(!model_.showAIAgent()); });
    connect_ = button(QStringLiteral("CLI / MCP"), QStringLiteral("terminal"), {});
    // Sets the flag rather than toggling it: closing the sheet clears it, through EditorView.
    connect(connect_, &BarButton::clicked, this, [this] { model_.setShowConnectAgent(true); });
    assets_ = button(QStringLiteral("Assets"), QStringLiteral("sidebar.left"), {});
    connect(assets_, &BarButton::clicked, this, [this] {
        // Preset 3 hides the assets panel whatever its flag says, so toggling the flag there would
        // show nothing. The click moves to preset 1 first and then sets the flag, so the panel is
        // wanted even if the flag was off before.
        if (model_.layoutPreset() == 3) {
            model_.applyLayout(1);
            model_.setShowAssets(true);
        } else {
            model_.setShowAssets(!model_.showAssets());
        }
    });
    palette_ = button(std::nullopt, QStringLiteral("terminal"), QStringLiteral("Command Palette"));
    connect(palette_, &BarButton::clicked, this,
            [this] { model_.setShowCommandPalette(!model_.showCommandPalette()); });
    reveal_ = button(std::nullopt, QStringLiteral("folder"), QStringLiteral("Show in File Manager"));
    connect(reveal_, &BarButton::clicked, this, &EditorTopBar::revealRequested);
    trash_ = button(std::nullopt, QStringLiteral("trash"), QStringLiteral("Delete Recording…"));
    connect(trash_, &BarButton::clicked, this, [this] {
        // The handler is optional; when none is set the click does nothing.
        if (model_.requestMoveToTrash) {
            model_.requestMoveToTrash();
        }
    });

    // Takes up the free width, so what was added before stays at the left and what follows is
    // pushed to the right.
    row->addStretch(1);

    layout_ = new QToolButton(this);
    layout_->setObjectName(QStringLiteral("layoutMenuButton"));
    layout_->setText(QStringLiteral("Layout"));
    layout_->setAccessibleName(QStringLiteral("Layout"));
    layout_->setIcon(Symbols::icon(QStringLiteral("rectangle.split.3x1"), 13, QFont::DemiBold, Theme::text()));
    layout_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout_->setPopupMode(QToolButton::InstantPopup);
    layout_->setFont(Theme::font(12.5, QFont::DemiBold));
    layout_->setFixedHeight(26);
    layout_->setStyleSheet(topMenuChromeStyle());
    layoutMenu_ = new QMenu(layout_);
    layoutMenu_->setAccessibleName(QStringLiteral("Layout"));
    layout_->setMenu(layoutMenu_);
    connect(layoutMenu_, &QMenu::aboutToShow, this, &EditorTopBar::fillLayoutMenu);
    // Filled once here as well, so layoutMenu() already holds its actions before the menu is first
    // opened.
    fillLayoutMenu();
    row->addWidget(layout_);

    // An empty factory simply leaves the button out. The widget is made with the bar as its
    // parent, so the bar owns it.
    if (panels.presetsMenu) {
        row->addWidget(panels.presetsMenu(model_, this));
    }

    import_ = button(QStringLiteral("Import to Timeline"), QStringLiteral("square.and.arrow.down"), {});
    connect(import_, &BarButton::clicked, this, [this] { model_.perform(EditorCommand::importToTimeline); });
    if (panels.sendFeedback) {
        feedback_ = button(std::nullopt, QStringLiteral("exclamationmark.bubble"), QStringLiteral("Send Feedback"));
        // The callback is copied into the lambda because panels is a reference that may be gone by
        // the time of a click.
        connect(feedback_, &BarButton::clicked, this, [send = panels.sendFeedback] { send(); });
    }
    export_ = new OutlinedBarButton(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"), this);
    row->addWidget(export_);
    connect(export_, &BarButton::clicked, this, [this] { model_.perform(EditorCommand::export_); });

    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::showAIAgent || field == EditorModel::Field::showConnectAgent ||
            field == EditorModel::Field::showAssets || field == EditorModel::Field::layoutPreset) {
            refresh();
        }
    });
    // Sets the on states from the model as it is now, since changed reports later changes only. It
    // must come after the three buttons that refresh() uses are made.
    refresh();
}

void EditorTopBar::refresh()
{
    agent_->setActive(model_.showAIAgent());
    connect_->setActive(model_.showConnectAgent());
    // With the flag on and preset 3 active the panel is hidden, so the button shows as off; this
    // matches the click handler, which then shows the panel instead of hiding it.
    assets_->setActive(model_.showAssets() && model_.layoutPreset() != 3);
}

void EditorTopBar::fillLayoutMenu()
{
    // Rebuilt on every opening, so the reminders show the shortcuts as they are now.
    layoutMenu_->clear();
    for (const EditorLayoutPreset& entry : kEditorLayoutPresets) {
        QString title = QString::fromLatin1(entry.title);
        // A command without a shortcut keeps its bare title; otherwise two spaces and the
        // combination follow, as in "Compact" and then its keys.
        if (const std::optional<KeyCombo> combo = ShortcutStore::combo(entry.command)) {
            title += QStringLiteral("  ") + combo->display();
        }
        QAction* action = layoutMenu_->addAction(title);
        const int preset = entry.preset;
        // Picking a layout also turns the inspector's flag on, after the layout is applied. In
        // preset 3 EditorView still keeps the inspector hidden, and the flag takes effect once
        // another preset is chosen.
        connect(action, &QAction::triggered, this, [this, preset] {
            model_.applyLayout(preset);
            model_.setShowInspector(true);
        });
    }
}

} // namespace vorlen
