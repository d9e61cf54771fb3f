/*
 * Builds the whole sheet in code and keeps two things on it current: the prompt of the chosen tab
 * and the install state of the command. The constructor runs build(), which makes the cards from
 * top to bottom and stores the widgets that later calls update. After that, clicks lead to
 * setTab(), setAdvancedShown(), copyText() or installCLI(), and the show and change methods
 * rewrite labels from tab_, cliInstalled_ and installNote_. Showing the sheet, activating it and
 * returning to the application meet in refreshInstalled(), which asks link_ again instead of
 * trusting the stored flag. These methods use the widget pointers without null checks, so build()
 * has to come first.
 */
#include "Editor/Window/ConnectAgentSheet.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Framework/AgentDocs.h"
#include "Design/ColorText.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Painting.h"
#include "Design/RoundedCard.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Window/QtEditorDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

const QString kInstalledNote = QStringLiteral("Installed \u2014 'vorlen' now runs this app from any terminal.");
constexpr int kWindowHeight = 900;

// Shared by the palette in the constructor and by paintEvent(), so both give the sheet one colour.
QColor sheetBackground()
{
    return colorFromHex(QStringLiteral("#111113"));
}

// The label comes back without a parent; the layout it is added to gives it one. The colour goes
// into the label's own palette, so it wins over the WindowText the sheet sets for its children.
QLabel* textLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& color,
                  Theme::FontDesign design = Theme::FontDesign::standard)
{
    auto* label = new QLabel(text);
    label->setFont(Theme::font(pixels, weight, design));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setWordWrap(true);
    // Paths, commands and the bracketed placeholders of the shell line must appear letter for
    // letter. QLabel's default format guesses, and could take such text for rich text and drop the
    // brackets.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Selectable by mouse and keyboard, as text a person copies a part of.
QLabel* selectableLabel(const QString& text, double pixels, const QColor& color)
{
    QLabel* label = textLabel(text, pixels, QFont::Normal, color, Theme::FontDesign::monospaced);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

void copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// The title of the commands group: a turning chevron and a 13-point semibold label; a click opens or closes it.
class DisclosureHeader : public DesignButton {
public:
    explicit DisclosureHeader(const QString& title)
    {
        // The button base keeps the title and the open state; paintEvent() reads them back through
        // text() and isChecked(), so there is no second copy to keep in step.
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Offers one action, named for what a click would do now: "collapse" while open, "expand"
    // while closed. As there is just one, doAccessibleAction() ignores the name and clicks, which
    // flips the checked state and emits toggled like a mouse click.
    QStringList accessibleActions() const override
    {
        return {isChecked() ? QStringLiteral("collapse") : QStringLiteral("expand")};
    }
    void doAccessibleAction(const QString&) override { click(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString chevron = isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        Symbols::draw(painter, chevron, QRectF(0, 0, 14, height()), 10, QFont::DemiBold, Theme::textSecondary());
        // The title starts at 20, leaving 6 pixels after the 14-pixel chevron box; a header 300
        // wide gives it 280.
        Painting::text(painter, QRectF(20, 0, width() - 20, height()), Theme::font(13, QFont::DemiBold), Theme::text(),
                       text(), Qt::AlignVCenter | Qt::AlignLeft, true);
    }
};

QVBoxLayout* cardColumn(QWidget* card, int spacing)
{
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(spacing);
    return column;
}

} // namespace

// The null dialogs makes the other constructor create message boxes for this sheet.
ConnectAgentSheet::ConnectAgentSheet(QWidget* parent) : ConnectAgentSheet(CommandLineLink::standard(), nullptr, parent)
{
}

ConnectAgentSheet::ConnectAgentSheet(CommandLineLink link, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent)
    : QDialog(parent), link_(std::move(link)), dialogs_(std::move(dialogs)),
      executable_(AgentEnvironment::executablePath())
{
    if (!dialogs_) {
        dialogs_ = std::make_shared<QtEditorDialogs>(this);
    }
    setObjectName(QStringLiteral("connectAgentSheet"));
    setWindowTitle(QStringLiteral("Connect an AI Agent"));
    setAccessibleName(QStringLiteral("Connect an agent"));
    // Child widgets inherit these colours for the roles they don't set themselves. That is how
    // selected text in the labels and the prompt gets the accent highlight.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, sheetBackground());
    palette.setColor(QPalette::Base, sheetBackground());
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::WindowText, Theme::text());
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(palette);
    build();
    // Has to follow build(), since showInstallState() writes to status_, install_, noteRow_ and
    // note_. The state is read directly here, and again in showEvent(), as the link may change
    // between making the sheet and showing it.
    cliInstalled_ = link_.installedLink().has_value();
    showInstallState();
    // The width is fixed at 700 + 2 * 20 = 740 pixels. The height is just a starting value, which
    // the person may change because the content scrolls.
    setFixedWidth(kContentWidth + 2 * kMargin);
    resize(kContentWidth + 2 * kMargin, kWindowHeight);
    // A link made or removed in a terminal shows when the person comes back to the application.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The signal also reports leaving the application, and nothing needs reading then. With
        // `this` as the connection's context, the connection ends with the sheet although qApp
        // lives on.
        if (state == Qt::ApplicationActive) {
            refreshInstalled();
        }
    });
}

ConnectAgentSheet::~ConnectAgentSheet() = default;

QSize ConnectAgentSheet::sizeHint() const
{
    return {kContentWidth + 2 * kMargin, kWindowHeight};
}

void ConnectAgentSheet::build()
{
    auto* outer = new QVBoxLayout(this);
    // The sides are 0 so that the scroll bar sits at the window's edge; the page and the Close row
    // bring their own kMargin.
    outer->setContentsMargins(0, 0, 0, kMargin);
    outer->setSpacing(14);

    // Everything above the Close row scrolls, so the open commands group never pushes Close out of reach.
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // Makes the page follow the viewport's width, which lets the word-wrapped labels break to fit.
    // With the horizontal bar off, the page can move up and down but not sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(kMargin, kMargin, kMargin, 0);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("Connect an agent"), 14, QFont::DemiBold, Theme::text()));
    header->addStretch(1);
    stack->addLayout(header);

    tabs_ = new ChipPicker({{0, QStringLiteral("CLI")}, {1, QStringLiteral("MCP")}}, 0, 28);
    tabs_->setFixedWidth(140);
    tabs_->setAccessibleName(QStringLiteral("Connection"));
    // The picker reports the id given in its options, 0 or 1, and setTab() takes that same number.
    connect(tabs_, &OptionRow::selectionEdited, this, [this](const QVariant& value) { setTab(value.toInt()); });
    stack->addWidget(tabs_, 0, Qt::AlignHCenter);

    stack->addWidget(buildIntroduction());
    stack->addWidget(buildPromptCard());
    stack->addWidget(buildAdvanced());
    stack->addWidget(buildInstallCard());
    // Takes up spare height, so the cards stay together at the top while the commands group is
    // closed.
    stack->addStretch(1);
    scroll_->setWidget(page);
    outer->addWidget(scroll_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(kMargin, 0, kMargin, 0);
    bottom->addStretch(1);
    close_ = new VButton(QStringLiteral("Close"));
    // Escape ends in reject() as well, so whoever listens to the dialog sees one kind of closing.
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close_);
    outer->addLayout(bottom);
}

QWidget* ConnectAgentSheet::buildIntroduction()
{
    auto* card = new RoundedCard(withOpacity(Theme::accent(), 0.08), 10, withOpacity(Theme::accent(), 0.3));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(QStringLiteral("terminal.fill"), 16, Qt::white, QSize(34, 34), Theme::accent()), 0,
                   Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(textLabel(QStringLiteral("Agent CLI"), 13, QFont::DemiBold, Theme::text()));
    column->addWidget(
        textLabel(QStringLiteral("Let your favourite AI do the video editing."), 12.5, QFont::Normal, Theme::text()));
    column->addWidget(textLabel(
        QStringLiteral("Claude Code \u00B7 Codex \u00B7 Gemini \u00B7 Cursor \u00B7 OpenCode \u00B7 any agent "
                       "with a shell"),
        11.5, QFont::Normal, Theme::textSecondary()));
    column->addWidget(textLabel(QStringLiteral("Copy a prompt into your agent \u2014 it already includes short CLI "
                                               "steps. Use \u201Cthis project\u201D when this window is the target."),
                                11.5, QFont::Normal, Theme::textSecondary()));
    row->addLayout(column, 1);
    return card;
}

QWidget* ConnectAgentSheet::buildPromptCard()
{
    auto* card = new RoundedCard(Theme::panelBG2(), 10);
    QVBoxLayout* column = cardColumn(card, 8);
    // Left empty, as showPrompt() at the end of this method fills in the title together with the
    // prompt.
    promptTitle_ = textLabel(QString(), 13, QFont::DemiBold, Theme::text());
    column->addWidget(promptTitle_);
    column->addWidget(
        textLabel(QStringLiteral("Paste this prompt into your agent"), 12, QFont::Normal, Theme::textSecondary()));

    auto* well = new RoundedCard(QColor(0, 0, 0, 102), 8);
    // A fixed height keeps the cards below in place when the tab changes to a longer or shorter
    // prompt. The inner margins leave 230 - 20 = 210 pixels for the text, and the rest scrolls
    // inside the box.
    well->setFixedHeight(230);
    auto* inside = new QVBoxLayout(well);
    inside->setContentsMargins(10, 10, 4, 10);
    prompt_ = new QPlainTextEdit;
    prompt_->setReadOnly(true);
    prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    prompt_->setFrameShape(QFrame::NoFrame);
    prompt_->setFont(Theme::font(11.5, QFont::Normal, Theme::FontDesign::monospaced));
    // Shown for short prompts too, so the wrap width doesn't depend on the length of the text.
    prompt_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    prompt_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    prompt_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    prompt_->viewport()->setAutoFillBackground(false);
    prompt_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }").arg(Theme::text().name()));
    prompt_->setAccessibleName(QStringLiteral("Prompt"));
    inside->addWidget(prompt_);
    column->addWidget(well);

    auto* copyRow = new QHBoxLayout;
    copyPrompt_ = new BlueButton(QStringLiteral("Copy prompt"));
    // Builds the prompt at the time of the click from the tab chosen then, so a selection made in
    // the text box has no effect on what is copied.
    connect(copyPrompt_, &QAbstractButton::clicked, this, [this] { copyText(currentPrompt()); });
    copyRow->addWidget(copyPrompt_);
    copyRow->addStretch(1);
    column->addLayout(copyRow);
    // Needs promptTitle_ and prompt_, so it can't move above the lines that make them. tab_ is
    // still 0 at this point, which gives the command-line prompt.
    showPrompt();
    return card;
}

QWidget* ConnectAgentSheet::buildAdvanced()
{
    auto* card = new RoundedCard(Theme::panelBG2(), 10);
    QVBoxLayout* column = cardColumn(card, 0);
    advancedHeader_ = new DisclosureHeader(QStringLiteral("Commands & advanced"));
    // Connected before advanced_ exists, and setAdvancedShown() uses that pointer. Nothing may
    // toggle the header until the content widget below is made.
    connect(advancedHeader_, &QAbstractButton::toggled, this, [this](bool shown) { setAdvancedShown(shown); });
    column->addWidget(advancedHeader_);

    advanced_ = new QWidget;
    auto* content = new QVBoxLayout(advanced_);
    // The 6 pixels under the header belong to the content, not to the card's spacing, so they
    // vanish with it when the group closes.
    content->setContentsMargins(0, 6, 0, 0);
    content->setSpacing(8);
    for (const auto& [client, command] : AgentDocs::registrationCommands(executable_)) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(2);
        entry->addWidget(textLabel(client, 11.5, QFont::DemiBold, Theme::textSecondary()));
        auto* line = new QHBoxLayout;
        QLabel* text = selectableLabel(command, 11, Theme::text());
        // At most two lines; the whole command is what Copy puts on the clipboard.
        text->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(text->font()).lineSpacing())) + 2);
        line->addWidget(text, 1);
        auto* copy = new VButton(QStringLiteral("Copy"), 11, 20, 8);
        copy->setAccessibleName(QStringLiteral("Copy %1 command").arg(client));
        // The click comes long after this loop, when the list behind `command` may be gone. The
        // lambda therefore owns a copy of the string.
        const QString copied = command;
        connect(copy, &QAbstractButton::clicked, this, [copied] { copyText(copied); });
        line->addWidget(copy, 0, Qt::AlignTop);
        entry->addLayout(line);
        content->addLayout(entry);
        // Adds in loop order, which keeps the pairs in the order of the registration commands as
        // commandCopyButtons() promises.
        commandCopies_.emplace_back(command, copy);
    }
    content->addWidget(textLabel(QStringLiteral("MCP config JSON (Cursor / Claude Desktop)"), 11.5, QFont::DemiBold,
                                 Theme::textSecondary()));
    config_ = selectableLabel(AgentDocs::mcpConfigJSON(executable_), 11, Theme::text());
    // selectableLabel() turns wrapping on; without it each line of the JSON stays one line on
    // screen.
    config_->setWordWrap(false);
    content->addWidget(config_);
    // With the program at /opt/vorlen, the line starts "Shell: /opt/vorlen agent" and ends
    // "/opt/vorlen mcp".
    shell_ = selectableLabel(QStringLiteral("Shell: ") + executable_ +
                                 QStringLiteral(" agent <tool> '{json args}'  \u00B7  ") + executable_ +
                                 QStringLiteral(" mcp"),
                             11, Theme::textSecondary());
    content->addWidget(shell_);
    column->addWidget(advanced_);
    // Matches the unchecked header and showAdvanced_, which start as false; the three change
    // together in setAdvancedShown().
    advanced_->setVisible(false);
    return card;
}

QWidget* ConnectAgentSheet::buildInstallCard()
{
    auto* card = new RoundedCard(Theme::panelBG2(), 10);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(textLabel(QStringLiteral("Install Vorlen CLI"), 13, QFont::DemiBold, Theme::text()));
    status_ = textLabel(QString(), 11.5, QFont::Normal, Theme::textSecondary());
    column->addWidget(status_);
    // Holds the check mark and the note in one widget, so a single setVisible() in
    // showInstallState() hides or shows both.
    noteRow_ = new QWidget;
    auto* noteLine = new QHBoxLayout(noteRow_);
    noteLine->setContentsMargins(0, 2, 0, 0);
    noteLine->setSpacing(5);
    noteLine->addWidget(new SymbolTile(QStringLiteral("checkmark.circle.fill"), 11.5, Theme::success(), QSize(14, 14)));
    note_ = textLabel(QString(), 11.5, QFont::Normal, Theme::success());
    noteLine->addWidget(note_, 1);
    column->addWidget(noteRow_);
    row->addLayout(column, 1);
    row->addSpacing(12);
    install_ = new BlueButton(QStringLiteral("Install\u2026"));
    connect(install_, &QAbstractButton::clicked, this, &ConnectAgentSheet::installCLI);
    row->addWidget(install_, 0, Qt::AlignVCenter);
    return card;
}

void ConnectAgentSheet::setTab(int tab)
{
    // Every number but 1 selects the command line: setTab(7) gives tab 0. The corrected value, not
    // the argument, goes to the picker, so picker, title and prompt agree.
    tab_ = tab == 1 ? 1 : 0;
    tabs_->setSelection(tab_);
    showPrompt();
}

QString ConnectAgentSheet::currentPrompt() const
{
    // Asks for the program's path on each call, while the registration commands and the
    // configuration text use executable_, read once in the constructor.
    const QString executable = AgentEnvironment::executablePath();
    return tab_ == 0 ? AgentDocs::connectPromptCLI(executable) : AgentDocs::connectPromptMCP(executable);
}

void ConnectAgentSheet::showPrompt()
{
    promptTitle_->setText(tab_ == 0 ? QStringLiteral("Connect any agent to the Vorlen CLI")
                                    : QStringLiteral("Connect any agent to Vorlen MCP"));
    prompt_->setPlainText(currentPrompt());
}

void ConnectAgentSheet::setAdvancedShown(bool shown)
{
    showAdvanced_ = shown;
    advanced_->setVisible(shown);
    // setChecked() emits toggled, which calls this method again. In that second call the header
    // already matches `shown`, so the test ends the loop. After a click the header has changed
    // beforehand and nothing is set here.
    if (advancedHeader_->isChecked() != shown) {
        advancedHeader_->setChecked(shown);
    }
}

void ConnectAgentSheet::refreshInstalled()
{
    cliInstalled_ = link_.installedLink().has_value();
    showInstallState();
}

// The one place that writes the install card. It draws from cliInstalled_ and installNote_ without
// reading the file system, so callers update those two first.
void ConnectAgentSheet::showInstallState()
{
    status_->setText(QStringLiteral("Adds 'vorlen' to your PATH so prompts use short names. ") +
                     (cliInstalled_ ? QStringLiteral("Installed.") : QStringLiteral("Not on PATH yet.")));
    install_->setText(cliInstalled_ ? QStringLiteral("Reinstall\u2026") : QStringLiteral("Install\u2026"));
    // "Reinstall…" is wider than "Install…", so the layout is told to ask the button for its size
    // again.
    install_->updateGeometry();
    noteRow_->setVisible(installNote_.has_value());
    note_->setText(installNote_.value_or(QString()));
}

// Ends in one of four ways: installed, no report, refused, or another failure that the person can
// finish by hand. Success shows a note and no alert; the other three show an alert and no note.
void ConnectAgentSheet::installCLI()
{
    // Drops the note of an earlier success, which would otherwise stay beside the alert if this
    // attempt fails.
    installNote_.reset();
    const std::optional<CommandLineLink::Report> report = link_.install();
    // Reads the link itself instead of deriving the state from the outcome: a failed attempt can
    // leave an earlier link in place, and the card should still say "Installed." then.
    cliInstalled_ = link_.installedLink().has_value();
    if (report && report->outcome == CommandLineLink::Outcome::installed) {
        if (report->isOnPath) {
            installNote_ = kInstalledNote;
        } else {
            installNote_ = QStringLiteral("Installed in %1 \u2014 'vorlen' runs this app from any terminal after "
                                          "your next login.")
                               .arg(QFileInfo(report->linkPath).absolutePath());
        }
        showInstallState();
        return;
    }
    // The card is brought up to date before the alert opens, so the person doesn't see the old
    // state behind it.
    showInstallState();
    if (!report) {
        dialogs_->alert(QStringLiteral("Couldn't install the command"),
                        QStringLiteral("Vorlen can't tell where its own program is."));
        return;
    }
    if (report->outcome == CommandLineLink::Outcome::refused) {
        // Another program's file: nothing to run that would not replace it.
        dialogs_->alert(report->message, report->informative);
        return;
    }
    // Reached for outcomes other than installed and refused. The clipboard is overwritten here and
    // not in the two branches above, and it is filled before the alert that says so.
    const QString command = link_.manualCommand();
    copyText(command);
    QString informative;
    // A reason such as "Permission denied" becomes "Permission denied." and a blank line before
    // the instruction; without a reason the text starts at the instruction.
    if (!report->reason.isEmpty()) {
        informative = report->reason + QStringLiteral(".\n\n");
    }
    informative += QStringLiteral("Run this in a terminal (copied to the clipboard):\n\n") + command;
    dialogs_->alert(QStringLiteral("Administrator permission needed"), informative);
}

void ConnectAgentSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    refreshInstalled();
}

void ConnectAgentSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The application's state alone misses a return from another window of this program (the editor).
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        refreshInstalled();
    }
}

void ConnectAgentSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), sheetBackground());
}

} // namespace vorlen
