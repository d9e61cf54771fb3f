#include "Editor/Window/EditorPanels.h"

#include "Core/Document/TimeText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// Makes a centred, wrapping label, coloured through its palette. It has no parent yet: the caller
// has to add it to a widget's layout, which takes it over, or else it leaks.
QLabel* placeholderLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(Theme::font(pixels, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The preview's stand-in shows the transport, so playing and seeking can be seen (and read by assistive
// technologies) before the real preview exists.
class PlaceholderPreview : public QWidget {
public:
    PlaceholderPreview(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
    {
        setObjectName(QStringLiteral("previewPlaceholder"));
        setAccessibleName(QStringLiteral("Preview"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch();
        layout->addWidget(placeholderLabel(QStringLiteral("Preview"), 15, QFont::DemiBold, Theme::textSecondary()));
        // Made empty on purpose; refreshTransport() at the end of the constructor writes the first
        // text, so the label must exist before that call.
        transport_ = placeholderLabel({}, 12.5, QFont::Medium, Theme::textTertiary());
        transport_->setObjectName(QStringLiteral("previewTransport"));
        layout->addWidget(transport_);
        layout->addStretch();
        // Passing this as the context ends the connection with the widget, so a model that
        // outlives the panel does not call into a deleted one. The model must in turn outlive the
        // panel, which keeps a plain reference to it.
        connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
            if (field == EditorModel::Field::currentTime || field == EditorModel::Field::isPlaying ||
                field == EditorModel::Field::duration || field == EditorModel::Field::buildError) {
                refreshTransport();
            }
        });
        // The signal reports later changes only, so the starting state has to be read once here.
        refreshTransport();
    }

private:
    // Builds the whole line from the model each time instead of patching parts of it, so the order
    // in which the fields change does not matter. A paused model gives "Paused", the current time,
    // a slash and the duration.
    void refreshTransport()
    {
        const QString text = QStringLiteral("%1 %2 / %3")
                                 .arg(model_.isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused"),
                                      formatTime(model_.currentTime(), true), formatTime(model_.duration(), true));
        transport_->setText(text);
        // The accessible name has to be set along with the text, or a screen reader would go on
        // reporting an older position.
        transport_->setAccessibleName(text);
    }

    EditorModel& model_;
    QLabel* transport_ = nullptr;
};

// The palette's stand-in: a search field that closes on Escape, as the real palette does.
class PlaceholderPalette : public QWidget {
public:
    PlaceholderPalette(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
    {
        setObjectName(QStringLiteral("commandPalette"));
        setAccessibleName(QStringLiteral("Command Palette"));
        setFixedSize(560, 120);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::panelBG2());
        setPalette(palette);
        auto* layout = new QVBoxLayout(this);
        field_ = new QLineEdit(this);
        field_->setPlaceholderText(QStringLiteral("Search commands"));
        field_->setAccessibleName(QStringLiteral("Search commands"));
        // Key presses go to the line edit, which has the focus, so Escape has to be caught by a
        // filter on it rather than by a key handler on this widget.
        field_->installEventFilter(this);
        // EditorView::updatePalette() calls setFocus() on the palette itself; the proxy passes
        // that on to the field, so typing can start at once.
        setFocusProxy(field_);
        layout->addWidget(field_);
        layout->addWidget(placeholderLabel(QStringLiteral("The command list arrives with the palette."), 12,
                                           QFont::Normal, Theme::textTertiary()));
        field_->setFocus();
    }

protected:
    // Handles Escape by clearing the model's flag, not by closing the widget. EditorView sees the
    // flag change and removes the palette with deleteLater(), so the field still exists while this
    // event is being handled. Returning true stops Escape from going further; other keys reach the
    // field as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == field_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            model_.setShowCommandPalette(false);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Takes the focus again on each show, since another widget may have received it after the
    // constructor ran.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        field_->setFocus();
    }

private:
    EditorModel& model_;
    QLineEdit* field_ = nullptr;
};

// Builds a sheet but does not open it; EditorView opens it and sets its modality. The Close button
// has the reject role, so it ends in QDialog::reject(), whose finished signal is what EditorView
// uses to clear the model's flag.
QDialog* placeholderSheet(const QString& title, const QString& detail, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(placeholderLabel(title, 15, QFont::DemiBold, Theme::text()));
    layout->addWidget(placeholderLabel(detail, 12.5, QFont::Normal, Theme::textSecondary()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(480, 220);
    return dialog;
}

} // namespace

// The stretches above and below the two labels keep them in the vertical middle at any panel
// height.
QWidget* makePlaceholderPanel(const QString& title, const QString& detail, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setAccessibleName(title);
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch();
    layout->addWidget(placeholderLabel(title, 14, QFont::DemiBold, Theme::textSecondary()));
    layout->addWidget(placeholderLabel(detail, 12, QFont::Normal, Theme::textTertiary()));
    layout->addStretch();
    return panel;
}

// Leaves sendFeedback and installMenuBar empty, so callers must test those two before calling
// them. The lambdas capture nothing, so one set of panels can serve several windows.
EditorPanels EditorPanels::placeholders()
{
    EditorPanels panels;
    panels.preview = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new PlaceholderPreview(model, parent);
    };
    panels.timeline = [](EditorModel&, QWidget* parent) {
        return makePlaceholderPanel(QStringLiteral("Timeline"), QStringLiteral("Clips, zooms and markers"), parent);
    };
    panels.inspector = [](EditorModel&, QWidget* parent) {
        return makePlaceholderPanel(QStringLiteral("Inspector"), QStringLiteral("The look of the video"), parent);
    };
    panels.assets = [](EditorModel&, QWidget* parent) {
        return makePlaceholderPanel(QStringLiteral("Assets"), QStringLiteral("Media and built-ins"), parent);
    };
    panels.agent = [](EditorModel&, QWidget* parent) {
        return makePlaceholderPanel(QStringLiteral("AI Agent"), QStringLiteral("Chat with the editing agent"), parent);
    };
    panels.commandPalette = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new PlaceholderPalette(model, parent);
    };
    panels.presetsMenu = [](EditorModel&, QWidget* parent) -> QWidget* {
        auto* button = new BarButton(QStringLiteral("Presets"), QStringLiteral("paintpalette"), parent);
        button->setToolTip(QStringLiteral("Look presets"));
        // The button has no menu behind it, so it is shown disabled.
        button->setEnabled(false);
        return button;
    };
    panels.exportSheet = [](EditorModel& model, QWidget* parent) {
        // The title is chosen once, when the sheet is made: exportToNLE has to be set on the model
        // before showExport is, and a later change does not retitle an open sheet.
        return placeholderSheet(model.exportToNLE() ? QStringLiteral("Send to Another Editor")
                                                    : QStringLiteral("Export"),
                                QStringLiteral("Export from the editor is not part of this build yet; "
                                               "\u201Cvorlen export\u201D exports from the command line."),
                                parent);
    };
    panels.connectAgentSheet = [](EditorModel&, QWidget* parent) {
        return placeholderSheet(QStringLiteral("Connect an Agent"),
                                QStringLiteral("Agents connect with \u201Cvorlen mcp\u201D or run one tool with "
                                               "\u201Cvorlen agent <tool>\u201D."),
                                parent);
    };
    return panels;
}

} // namespace vorlen
