#include "Shell/Library/LibraryView.h"

#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/MenuPopUp.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorDialogs.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Shell/Library/LibraryGrid.h"
#include "Shell/Library/LibraryModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// One symbol drawn at a fixed size.
class SymbolMark final : public QWidget {
public:
    SymbolMark(QString symbol, double pixels, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(std::move(symbol)), pixels_(pixels), color_(std::move(color))
    {
        const QSizeF size = Symbols::size(symbol_, pixels_);
        setFixedSize(int(std::ceil(size.width())) + 2, int(std::ceil(size.height())) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::draw(painter, symbol_, rect(), pixels_, QFont::Normal, color_);
    }

private:
    QString symbol_;
    double pixels_;
    QColor color_;
};

// The search field's capsule behind the magnifier and the text.
class SearchCapsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::panelBG2());
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

QString quotedTitle(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace

LibraryView::LibraryView(LibraryModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("libraryView"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::windowBG());
    colours.setColor(QPalette::Base, Theme::panelBG2());
    colours.setColor(QPalette::Text, Theme::text());
    colours.setColor(QPalette::WindowText, Theme::text());
    colours.setColor(QPalette::PlaceholderText, Theme::textSecondary());
    setPalette(colours);
    setAutoFillBackground(true);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);

    auto* title = makeLabel(QStringLiteral("Library"), Theme::font(15, QFont::DemiBold), Theme::text(), header);
    title->setAccessibleName(QStringLiteral("Library"));
    count_ = makeLabel(QString(), Theme::font(12, QFont::Normal), Theme::textSecondary(), header);
    count_->setObjectName(QStringLiteral("libraryCount"));
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(title);
    row->addWidget(count_);
    row->addStretch(1);

    auto* capsule = new SearchCapsule(header);
    capsule->setFixedHeight(28);
    auto* capsuleRow = new QHBoxLayout(capsule);
    capsuleRow->setContentsMargins(10, 0, 10, 0);
    capsuleRow->setSpacing(6);
    capsuleRow->addWidget(new SymbolMark(QStringLiteral("magnifyingglass"), 11, Theme::textSecondary(), capsule));
    search_ = new QLineEdit(capsule);
    search_->setObjectName(QStringLiteral("librarySearch"));
    search_->setAccessibleName(QStringLiteral("Search"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setFrame(false);
    search_->setFont(Theme::font(12.5, QFont::Normal));
    // The field gives way first when the window is narrow; the buttons keep their size.
    search_->setMinimumWidth(kSearchMinimumWidth);
    search_->setMaximumWidth(kSearchWidth);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }").arg(Theme::text().name()));
    search_->setText(model_.search());
    capsuleRow->addWidget(search_);
    capsule->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(capsule);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setSearch(text); });

    sort_ = new DarkMenu(
        Options{{0, QStringLiteral("Newest")}, {1, QStringLiteral("Name")}, {2, QStringLiteral("Longest")}},
        model_.sortChoice(), header);
    sort_->setObjectName(QStringLiteral("librarySort"));
    sort_->setAccessibleName(QStringLiteral("Sort"));
    sort_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(sort_);
    connect(sort_, &DarkMenu::selectionEdited, this,
            [this](const QVariant& value) { model_.setSortChoice(value.toInt()); });

    newRecording_ = new BarButton(QStringLiteral("New Recording"), QStringLiteral("record.circle"), header);
    newRecording_->setObjectName(QStringLiteral("libraryNewRecording"));
    newRecording_->setAccessibleName(QStringLiteral("New Recording"));
    newRecording_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(newRecording_);
    connect(newRecording_, &BarButton::clicked, this, [this] {
        if (model_.hooks().newRecording) {
            model_.hooks().newRecording();
        }
    });

    import_ = new BarButton(QStringLiteral("Import\u2026"), QStringLiteral("square.and.arrow.down"), header);
    import_->setObjectName(QStringLiteral("libraryImport"));
    import_->setAccessibleName(QStringLiteral("Import\u2026"));
    import_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(import_);
    connect(import_, &BarButton::clicked, this, [this] {
        if (model_.hooks().importFiles) {
            model_.hooks().importFiles();
        }
    });

    folder_ = new IconButton(QStringLiteral("folder"), 26, QStringLiteral("Show in Files"), header);
    folder_->setObjectName(QStringLiteral("libraryFolder"));
    folder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(folder_);
    connect(folder_, &IconButton::clicked, this, &LibraryView::showFolder);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerColours = divider->palette();
    dividerColours.setColor(QPalette::Window, Theme::border());
    divider->setPalette(dividerColours);

    body_ = new QStackedWidget(this);
    grid_ = new LibraryGrid(model_, body_);
    connect(grid_, &LibraryGrid::openRequested, this, &LibraryView::openItem);
    connect(grid_, &LibraryGrid::menuRequested, this, &LibraryView::showCardMenu);

    empty_ = new QWidget(body_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* glyph = new SymbolMark(QStringLiteral("film.stack"), 34, Theme::textTertiary(), empty_);
    emptyColumn->addWidget(glyph, 0, Qt::AlignHCenter);
    emptyTitle_ = makeLabel(QString(), Theme::font(14, QFont::DemiBold), Theme::text(), empty_);
    emptyTitle_->setObjectName(QStringLiteral("libraryEmptyTitle"));
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyLine_ = makeLabel(QString(), Theme::font(12, QFont::Normal), Theme::textSecondary(), empty_);
    emptyLine_->setObjectName(QStringLiteral("libraryEmptyLine"));
    emptyColumn->addWidget(emptyLine_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);

    body_->addWidget(grid_);
    body_->addWidget(empty_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(divider);
    column->addWidget(body_, 1);

    connect(&model_, &LibraryModel::visibleChanged, this, &LibraryView::modelChanged);
    connect(&model_, &LibraryModel::itemsChanged, this, &LibraryView::modelChanged);
    refreshHooks();
    modelChanged();
}

void LibraryView::refreshHooks()
{
    newRecording_->setEnabled(bool(model_.hooks().newRecording));
    import_->setEnabled(bool(model_.hooks().importFiles));
}

bool LibraryView::isShowingGrid() const
{
    return body_->currentWidget() == grid_;
}

void LibraryView::modelChanged()
{
    count_->setText(QStringLiteral("%1 recordings").arg(qulonglong(model_.items().size())));
    if (search_->text() != model_.search()) {
        search_->setText(model_.search());
    }
    if (sort_->selection().toInt() != model_.sortChoice()) {
        sort_->setSelection(model_.sortChoice());
    }
    if (!model_.visible().empty()) {
        body_->setCurrentWidget(grid_);
        return;
    }
    const bool noProjects = model_.items().empty();
    emptyTitle_->setText(noProjects ? QStringLiteral("No recordings yet") : QStringLiteral("No matches"));
    emptyLine_->setText(noProjects ? QStringLiteral("Press New Recording to capture your screen.")
                                   : QStringLiteral("Try a different search."));
    body_->setCurrentWidget(empty_);
}

void LibraryView::openItem(const LibraryItem& item)
{
    if (model_.hooks().openEditor) {
        model_.hooks().openEditor(item.url);
    }
}

void LibraryView::showFolder()
{
    const QString folder = model_.folder();
    const std::shared_ptr<EditorDialogs> dialogs = model_.dialogs();
    openFolderInFileManager(folder, this, [dialogs, folder](const QString& reason) {
        if (dialogs) {
            dialogs->alert(QStringLiteral("Couldn't show the projects folder in the file manager"),
                           reason + QStringLiteral("\n\nThe folder is at %1").arg(folder));
        }
    });
}

void LibraryView::showInFiles(const LibraryItem& item)
{
    const std::shared_ptr<EditorDialogs> dialogs = model_.dialogs();
    revealInFileManager(item.url, this, [dialogs, item](const QString& reason) {
        if (dialogs) {
            dialogs->alert(QStringLiteral("Couldn't show %1 in the file manager").arg(quotedTitle(item.name)),
                           reason + QStringLiteral("\n\nThe project is at %1").arg(item.url));
        }
    });
}

void LibraryView::fillCardMenu(QMenu& menu, const LibraryItem& item)
{
    menu.addAction(QStringLiteral("Open"), this, [this, item] { openItem(item); });
    menu.addAction(QStringLiteral("Rename\u2026"), this, [this, item] { model_.rename(item); });
    menu.addAction(QStringLiteral("Duplicate"), this, [this, item] { model_.duplicate(item); });
    menu.addAction(QStringLiteral("Show in Files"), this, [this, item] { showInFiles(item); });
    menu.addSeparator();
    QAction* trash = menu.addAction(QStringLiteral("Move to Trash"), this, [this, item] { model_.moveToTrash(item); });
    trash->setIcon(Symbols::icon(QStringLiteral("trash"), 14, QFont::Normal, Theme::danger()));
}

void LibraryView::showCardMenu(const LibraryItem& item, const QPoint& globalPosition)
{
    auto* menu = new QMenu(this);
    fillCardMenu(*menu, item);
    popUp(*menu, globalPosition);
}

} // namespace vorlen
