/*
 * Builds the assets panel, with its library, wallpaper and look tabs, and turns clicks and drops
 * into calls on the editor model. The search, kind filter and collapsed folders are the panel's
 * own state; each change to them ends in refreshLibrary, which computes the rows anew and rebuilds
 * the widgets only if they differ. A project change reported by the model takes the same path and
 * also updates the wallpaper marks. Looks are listed at construction, while the wallpaper grid
 * waits until its tab is first chosen.
 */
#include "Editor/Assets/AssetsPanel.h"

#include "Core/Document/StylePreset.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Looks/LookActions.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/OverlayOperations.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Render/WallpaperLibrary.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

namespace {

constexpr int kAssetsPadding = 12;
constexpr int kAssetsSectionGap = 10;
constexpr int kAssetsTabHeight = 28;
constexpr int kAssetsFolderRowHeight = 30;
constexpr int kAssetsEntryRowHeight = 26;
constexpr int kAssetsSearchHeight = 28;

// Which palette roles a menu is painted with depends on the widget style, so both background roles
// and all three text roles are set to keep the text readable on the dark ground.
void darkenAssetsMenu(QMenu& menu)
{
    QPalette palette = menu.palette();
    palette.setColor(QPalette::Window, Theme::panelBG2());
    palette.setColor(QPalette::Base, Theme::panelBG2());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, Theme::text());
    }
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    menu.setPalette(palette);
    menu.setFont(Theme::font(13, QFont::Normal));
}

} // namespace

// One of the three icon-only tabs; its accessible name says which.
class AssetsTabButton final : public DesignButton {
public:
    AssetsTabButton(QString symbol, const QString& name, QWidget* parent) : DesignButton(parent), symbol_(symbol)
    {
        // The name is kept as the button's text for accessibility; paintEvent draws only the
        // symbol.
        setText(name);
        setCheckable(true);
        setFixedHeight(kAssetsTabHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    std::optional<bool> accessibleChecked() const override { return isChecked(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            Painting::fillRounded(painter, QRectF(rect()), 6, Theme::controlBGHover());
        }
        Symbols::draw(painter, symbol_, QRectF(rect()), 13, QFont::Medium,
                      isChecked() ? Theme::text() : Theme::textSecondary());
    }

private:
    QString symbol_;
};

// A folder row (title, symbol, count) or an entry row (indented title, symbol, a plus at the end); the whole
// rectangle takes the click.
class AssetsRowButton final : public DesignButton {
public:
    // The button keeps its own copy of the row, so it can still paint and answer after the panel
    // has replaced its list. The copy is made in the initialiser list because isFolder(), called
    // in the body, reads it.
    AssetsRowButton(const AssetsLibraryRow& row, QWidget* parent) : DesignButton(parent), row_(row)
    {
        setText(row.title);
        setFixedHeight(isFolder() ? kAssetsFolderRowHeight : kAssetsEntryRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const AssetsLibraryRow& row() const { return row_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isDown()) {
            Painting::fillRounded(painter, QRectF(rect()), 6, withOpacity(Theme::controlBGHover(), 0.5));
        }
        const double left = isFolder() ? 6 : 22;
        const double right = width() - 6.0;
        const QRectF symbolBox(left, 0, 18, height());
        Symbols::draw(painter, row_.symbol, symbolBox, isFolder() ? 12 : 11, QFont::Medium, Theme::textSecondary());
        // The right edge of the title moves left as the trailing part is drawn. In a folder row
        // 200 wide with a count 14 wide, it goes from 194 to 194 - 14 - 8 = 172; the title starts
        // at 6 + 18 + 8 = 32 and gets 140.
        double textRight = right;
        if (isFolder() && row_.count) {
            const QFont countFont = Theme::font(11.5, QFont::Normal);
            const QString count = QString::number(*row_.count);
            const double countWidth = Painting::textWidth(countFont, count);
            Painting::text(painter, QRectF(right - countWidth, 0, countWidth, height()), countFont,
                           Theme::textSecondary(), count, Qt::AlignRight | Qt::AlignVCenter);
            textRight -= countWidth + 8;
        } else if (!isFolder()) {
            Symbols::draw(painter, QStringLiteral("plus.circle"), QRectF(right - 14, 0, 14, height()), 11,
                          QFont::Normal, Theme::textTertiary());
            // The plus takes 14 and the gap before it 8.
            textRight -= 22;
        }
        const QFont titleFont = isFolder() ? Theme::font(12.5, QFont::Medium) : Theme::font(12, QFont::Normal);
        const double textLeft = symbolBox.right() + 8;
        // In a very narrow panel the trailing part can pass the title's start, so the width is
        // held at zero instead of going negative.
        Painting::text(painter, QRectF(textLeft, 0, std::max(0.0, textRight - textLeft), height()), titleFont,
                       Theme::text(), row_.title, Qt::AlignLeft | Qt::AlignVCenter, true);
    }

private:
    bool isFolder() const { return row_.kind == AssetsLibraryRow::Kind::folder; }

    AssetsLibraryRow row_;
};

// A null `wallpapers` selects the shared library. The model is used by the click handlers long
// after construction, so it must outlive the panel's use.
AssetsPanel::AssetsPanel(EditorModel& model, QWidget* parent, WallpaperLibrary* wallpapers)
    : QWidget(parent), model_(model),
      wallpaperLibrary_(wallpapers != nullptr ? *wallpapers : WallpaperLibrary::shared())
{
    setObjectName(QStringLiteral("assets"));
    setAccessibleName(QStringLiteral("Assets"));
    // Without this Qt would not deliver the drag and drop events handled below.
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kAssetsPadding, kAssetsPadding, kAssetsPadding, kAssetsPadding);
    column->setSpacing(kAssetsSectionGap);

    auto* title = new QLabel(QStringLiteral("Assets"), this);
    title->setFont(Theme::font(13, QFont::DemiBold));
    QPalette textPalette = title->palette();
    textPalette.setColor(QPalette::WindowText, Theme::text());
    title->setPalette(textPalette);
    column->addWidget(title);

    // The tab bar sits on its own rounded box, drawn in paintEvent.
    auto* tabBar = new QWidget(this);
    tabBar->setObjectName(QStringLiteral("assetsTabs"));
    auto* tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(2, 2, 2, 2);
    tabRow->setSpacing(2);
    // The order here must match the order in which pages are added to the stack further down,
    // because setTab uses one index for both the button and the page.
    const std::pair<const char*, const char*> tabs[] = {
        {"tray.full.fill", "Library"}, {"photo.on.rectangle", "Wallpapers"}, {"rectangle.3.group", "Looks"}};
    for (int index = 0; index < 3; ++index) {
        auto* button = new AssetsTabButton(QString::fromLatin1(tabs[index].first),
                                           QString::fromLatin1(tabs[index].second), tabBar);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, index] { setTab(index); });
        tabRow->addWidget(button);
        tabs_.push_back(button);
    }
    column->addWidget(tabBar);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    import_ = new IconButton(QStringLiteral("plus"), 24, QStringLiteral("Import media"), this);
    connect(import_, &QAbstractButton::clicked, this, [this] { model_.media().importToTimeline(); });
    actions->addWidget(import_);
    more_ = new IconButton(QStringLiteral("ellipsis"), 24, QStringLiteral("More"), this);
    moreMenu_ = new QMenu(this);
    darkenAssetsMenu(*moreMenu_);
    moreMenu_->addAction(QStringLiteral("Reveal Project in File Manager"), this, [this] {
        // A failure is reported through the model's dialogs, which may be null; then no alert is
        // shown.
        revealInFileManager(model_.bundleURL(), this, [this](const QString& reason) {
            if (model_.dialogs()) {
                model_.dialogs()->alert(QStringLiteral("Couldn't show the project in the file manager"), reason);
            }
        });
    });
    // The menu opens at the button's lower left corner. popup() returns at once, unlike exec(), so
    // no nested event loop runs inside the click.
    connect(more_, &QAbstractButton::clicked, this,
            [this] { moreMenu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
    actions->addWidget(more_);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("assetsSearch"));
    search_->setPlaceholderText(QStringLiteral("Search saved assets…"));
    search_->setAccessibleName(QStringLiteral("Search saved assets"));
    search_->setFont(Theme::font(12, QFont::Normal));
    search_->setFixedHeight(kAssetsSearchHeight);
    search_->setFrame(false);
    // The left margin of 24 keeps the text clear of the magnifier, which paintEvent draws from 6
    // to 22 within the field.
    search_->setTextMargins(24, 0, 8, 0);
    // The capsule and the magnifier are drawn by the panel behind the field.
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(Theme::text().name()));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    searchRow->addWidget(search_, 1);
    filter_ = new IconButton(QStringLiteral("line.3.horizontal.decrease"), 24, QStringLiteral("Show: All"), this);
    filterMenu_ = new QMenu(this);
    darkenAssetsMenu(*filterMenu_);
    filterMenu_->addSection(QStringLiteral("Show"));
    auto* choices = new QActionGroup(filterMenu_);
    // Apart from "All", these words must equal what AssetsLibrary::title returns for the kind,
    // because setKindFilter finds the entry to tick by its text.
    const std::pair<const char*, std::optional<MediaItem::Kind>> kinds[] = {{"All", std::nullopt},
                                                                            {"Video", MediaItem::Kind::video},
                                                                            {"Images", MediaItem::Kind::image},
                                                                            {"Audio", MediaItem::Kind::audio}};
    for (const auto& [word, kind] : kinds) {
        QAction* choice = filterMenu_->addAction(QString::fromLatin1(word));
        choice->setCheckable(true);
        // The entry without a kind is "All", so it starts ticked, in line with the empty filter.
        choice->setChecked(!kind);
        choices->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, kind = kind] { setKindFilter(kind); });
    }
    connect(filter_, &QAbstractButton::clicked, this,
            [this] { filterMenu_->popup(filter_->mapToGlobal(QPoint(0, filter_->height()))); });
    searchRow->addWidget(filter_);
    column->addLayout(searchRow);

    pages_ = new QStackedWidget(this);
    libraryPage_ = new QWidget;
    libraryPage_->setAccessibleName(QStringLiteral("Library"));
    // The page gets its layout before it is handed to the scroll area, which then sizes it and
    // owns it.
    libraryRows_ = new QVBoxLayout(libraryPage_);
    libraryRows_->setContentsMargins(0, 0, 0, 0);
    libraryRows_->setSpacing(2);
    // A long library scrolls rather than squashing its rows into the panel.
    libraryScroll_ = new QScrollArea;
    libraryScroll_->setAccessibleName(QStringLiteral("Library list"));
    libraryScroll_->setFrameShape(QFrame::NoFrame);
    libraryScroll_->setWidgetResizable(true);
    libraryScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    libraryScroll_->viewport()->setAutoFillBackground(false);
    libraryScroll_->setWidget(libraryPage_);
    // QScrollArea::setWidget turns background filling on for its widget, so switching it off has
    // to come after that call for the panel's ground to show through.
    libraryPage_->setAutoFillBackground(false);
    pages_->addWidget(libraryScroll_);
    wallpaperScroll_ = new QScrollArea;
    wallpaperScroll_->setAccessibleName(QStringLiteral("Wallpapers"));
    wallpaperScroll_->setFrameShape(QFrame::NoFrame);
    wallpaperScroll_->setWidgetResizable(true);
    wallpaperScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wallpaperScroll_->viewport()->setAutoFillBackground(false);
    pages_->addWidget(wallpaperScroll_);
    looksPage_ = new QWidget;
    looksPage_->setAccessibleName(QStringLiteral("Looks"));
    pages_->addWidget(looksPage_);
    column->addWidget(pages_, 1);

    fillLooks();
    // The buttons and pages must all exist by now: this call checks the first tab and selects its
    // page, and the next one fills the list. The signal is connected last, when everything its
    // handler touches is in place.
    setTab(library);
    refreshLibrary();
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        // Other fields don't affect the rows or the wallpaper marks, so their changes cause no
        // work here.
        if (field == EditorModel::Field::project) {
            refreshLibrary();
            refreshWallpaperMarks();
        }
    });
}

void AssetsPanel::setTab(int tab)
{
    // Numbers outside the three tabs are pulled to the nearest one: 7 becomes 2 and -1 becomes 0.
    tab_ = std::clamp(tab, 0, 2);
    for (int index = 0; index < static_cast<int>(tabs_.size()); ++index) {
        // A checkable button flips itself before it emits clicked, so a click on the current tab
        // would uncheck it. Setting the state of each button from tab_ puts that right and
        // unchecks the others.
        tabs_[index]->setChecked(index == tab_);
    }
    // The wallpaper grid is made the first time it is looked at; its pictures load on their own.
    if (tab_ == wallpapers && wallpaperGrid_ == nullptr) {
        fillWallpapers();
    }
    pages_->setCurrentIndex(tab_);
}

void AssetsPanel::setSearch(const QString& search)
{
    // A new text from code is first put into the field, whose textChanged signal calls this method
    // again. On that second pass the texts are equal, so the filter is set and the list refreshed
    // once. Typing starts directly with the second pass.
    if (search_->text() != search) {
        search_->setText(search);
        return;
    }
    filters_.search = search;
    refreshLibrary();
}

void AssetsPanel::setKindFilter(std::optional<MediaItem::Kind> kind)
{
    // The filter is stored first because AssetsLibrary::title, used for the ticks and the button's
    // help, reads the kind from it.
    filters_.kindFilter = kind;
    const QList<QAction*> choices = filterMenu_->actions();
    for (QAction* choice : choices) {
        // The "Show" section heading is an action too, but not checkable, so it is passed over.
        // setChecked doesn't emit triggered, so the ticks set here don't call this method again.
        if (choice->isCheckable()) {
            choice->setChecked(choice->text() == (kind ? AssetsLibrary::title(filters_) : QStringLiteral("All")));
        }
    }
    updateFilterButton();
    refreshLibrary();
}

void AssetsPanel::updateFilterButton()
{
    const bool filtered = filters_.kindFilter.has_value();
    filter_->setSymbol(filtered ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                : QStringLiteral("line.3.horizontal.decrease"));
    filter_->setActive(filtered);
    // The chosen kind is spelled out in the tooltip and the accessible name, so it can be learned
    // without telling the two symbols apart.
    const QString help = QStringLiteral("Show: ") + (filtered ? AssetsLibrary::title(filters_) : QStringLiteral("All"));
    filter_->setToolTip(help);
    filter_->setAccessibleName(help);
}

void AssetsPanel::toggle(const QString& folder)
{
    // remove() reports whether the folder was in the set. If it was, the folder is now open; if
    // not, it is inserted and closes. The built-in folder starts in the set, so its first click
    // opens it.
    if (!filters_.collapsed.remove(folder)) {
        filters_.collapsed.insert(folder);
    }
    refreshLibrary();
}

void AssetsPanel::refreshLibrary()
{
    std::vector<AssetsLibraryRow> rows = AssetsLibrary::rows(model_.project(), filters_);
    // Equal rows leave the widgets alone, so project changes that don't touch the media list cost
    // no rebuild. The layout is empty only before the first build, because each build ends by
    // adding a stretch.
    if (rows == rows_ && libraryRows_->count() > 0) {
        return;
    }
    rows_ = std::move(rows);
    // takeAt passes ownership of the layout item to the caller but not of its widget, so the two
    // are disposed of separately. The closing stretch has no widget.
    while (QLayoutItem* item = libraryRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A row may be inside its own click handler.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const AssetsLibraryRow& row : rows_) {
        switch (row.kind) {
        case AssetsLibraryRow::Kind::header: {
            auto* header = new QWidget(libraryPage_);
            auto* line = new QHBoxLayout(header);
            line->setContentsMargins(0, 0, 0, 8);
            auto* title = new QLabel(row.title, header);
            title->setFont(Theme::font(12.5, QFont::DemiBold));
            auto* count = new QLabel(AssetsLibrary::countText(row.count.value_or(0)), header);
            count->setObjectName(QStringLiteral("assetsCount"));
            count->setFont(Theme::font(11, QFont::Normal));
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, Theme::text());
            title->setPalette(palette);
            // The labels hold their own copies of the palette, so one object can be changed and
            // used again for the second label.
            palette.setColor(QPalette::WindowText, Theme::textSecondary());
            count->setPalette(palette);
            line->addWidget(title);
            line->addStretch(1);
            line->addWidget(count);
            libraryRows_->addWidget(header);
            // A child created under a parent that is already visible starts hidden, so each new
            // row is shown explicitly.
            header->show();
            break;
        }
        case AssetsLibraryRow::Kind::hint: {
            auto* hint = new QLabel(row.title, libraryPage_);
            hint->setWordWrap(true);
            hint->setFont(Theme::font(11.5, QFont::Normal));
            hint->setContentsMargins(6, 6, 6, 0);
            QPalette palette = hint->palette();
            palette.setColor(QPalette::WindowText, Theme::textSecondary());
            hint->setPalette(palette);
            libraryRows_->addWidget(hint);
            hint->show();
            break;
        }
        case AssetsLibraryRow::Kind::folder:
        case AssetsLibraryRow::Kind::builtIn:
        case AssetsLibraryRow::Kind::media: {
            auto* button = new AssetsRowButton(row, libraryPage_);
            // The row is captured by value because the click can replace rows_: toggle() refreshes
            // the list while this handler is still running, and a reference into the old list
            // would dangle. The captured copy lives until the old button is deleted later.
            connect(button, &QAbstractButton::clicked, this, [this, row] {
                if (row.kind == AssetsLibraryRow::Kind::folder) {
                    toggle(row.title);
                } else if (row.kind == AssetsLibraryRow::Kind::builtIn) {
                    runBuiltIn(row.title);
                } else if (row.item) {
                    // The time is read at the click, not when the row was built, so the item goes
                    // in at the model's current time.
                    model_.media().addToTimeline(*row.item, model_.currentTime());
                }
            });
            libraryRows_->addWidget(button);
            button->show();
            break;
        }
        }
    }
    // The stretch takes up the spare height, so a short list stays packed at the top.
    libraryRows_->addStretch(1);
}

// Entries are told apart by their title, so renaming one means changing builtInNames(),
// builtInSymbol() and this chain together. "Title card" has no test of its own and is handled by
// the last branch, which adds a text overlay.
void AssetsPanel::runBuiltIn(const QString& name)
{
    if (name == QLatin1String("Blur box")) {
        model_.overlays().addOverlay(Overlay::Kind::blur);
    } else if (name == QLatin1String("Spotlight")) {
        model_.overlays().addOverlay(Overlay::Kind::highlight);
    } else if (name == QLatin1String("Lower third")) {
        model_.overlays().addLowerThird();
    } else {
        model_.overlays().addOverlay(Overlay::Kind::text);
    }
}

void AssetsPanel::fillWallpapers()
{
    wallpaperGrid_ = new QWidget;
    auto* grid = new QGridLayout(wallpaperGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const std::vector<Wallpaper> all = wallpaperLibrary_.all();
    // The grid shows at most kMaxWallpapers pictures, taken from the front of the library's list.
    const int shown = std::min(static_cast<int>(all.size()), kMaxWallpapers);
    for (int index = 0; index < shown; ++index) {
        auto* cell = new WallpaperThumb(all[static_cast<std::size_t>(index)], false, wallpaperLibrary_);
        // The small minimum lets both columns shrink with the panel instead of being held open by
        // the cells.
        cell->setMinimumWidth(10);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Two cells to a row, filled left to right: index 5 lands in row 2, column 1.
        grid->addWidget(cell, index / 2, index % 2);
        // The id is copied into the handler because the list it comes from ends with this method.
        // The handler only edits the project; the marks are updated when the model reports a
        // project change.
        connect(cell, &QAbstractButton::clicked, this, [this, id = all[static_cast<std::size_t>(index)].id] {
            model_.edit(std::nullopt, [&id](Project& project) {
                project.background.kind = BackgroundKind::wallpaper;
                project.background.wallpaperID = id;
            });
        });
    }
    // The stretch goes to a row below the last cell, so the pictures stay at the top. Five cells
    // fill rows 0 to 2 and row 3 stretches; four fill rows 0 and 1, and again row 3 stretches.
    grid->setRowStretch(shown / 2 + 1, 1);
    wallpaperScroll_->setWidget(wallpaperGrid_);
    // The new cells need their marks now, since earlier project changes found no grid to update.
    refreshWallpaperMarks();
}

void AssetsPanel::refreshWallpaperMarks()
{
    // Project changes arrive here even if the wallpaper tab has never been opened, so there may be
    // no cells yet.
    if (wallpaperGrid_ == nullptr) {
        return;
    }
    const BackgroundSettings& background = model_.project().background;
    const QList<WallpaperThumb*> cells = wallpaperGrid_->findChildren<WallpaperThumb*>();
    for (WallpaperThumb* cell : cells) {
        // The kind is compared as well as the id, so a wallpaper id left in the project while
        // another kind of background is in use marks no cell.
        cell->setSelected(background.kind == BackgroundKind::wallpaper &&
                          background.wallpaperID == cell->wallpaper().id);
    }
}

void AssetsPanel::fillLooks()
{
    auto* rows = new QVBoxLayout(looksPage_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const StylePreset& look : StylePreset::builtIn()) {
        auto* button = new AssetsRowButton(
            AssetsLibraryRow{AssetsLibraryRow::Kind::builtIn, look.name, QStringLiteral("wand.and.stars"), {}, {}},
            looksPage_);
        connect(button, &QAbstractButton::clicked, this, [this, look] { LookActions::apply(model_, look); });
        rows->addWidget(button);
    }
    rows->addStretch(1);
}

void AssetsPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Each drag is accepted whatever it carries; sorting out what can be used is left to
    // dropEvent.
    event->acceptProposedAction();
}

void AssetsPanel::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void AssetsPanel::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only files on this computer can be loaded; others are skipped.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    // The paths go over in one call and in the order of the drop. The list is empty if nothing
    // dropped was a local file.
    model_.media().insertAtPlayhead(paths);
}

void AssetsPanel::paintEvent(QPaintEvent*)
{
    // front() on an empty vector is undefined, so nothing is painted until there are tabs.
    if (tabs_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QWidget* bar = tabs_.front()->parentWidget();
    // A parent paints before its children, so these boxes end up behind the tab buttons and the
    // transparent search field. Both geometries are already in the panel's coordinates, as the bar
    // and the field are its direct children.
    Painting::fillRounded(painter, QRectF(bar->geometry()), 8, Theme::panelBG2());
    const QRect field = search_->geometry();
    // A radius of half the height makes the ends semicircles: 14 for the 28 pixel field.
    Painting::fillRounded(painter, QRectF(field), field.height() / 2.0, Theme::panelBG2());
    Symbols::draw(painter, QStringLiteral("magnifyingglass"), QRectF(field.left() + 6, field.top(), 16, field.height()),
                  11, QFont::Normal, Theme::textSecondary());
}

} // namespace vorlen
