#include "Editor/Timeline/CommandPalette.h"

#include "Core/Input/ShortcutStore.h"
#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vorlen {

namespace {

constexpr int kPaletteRowHeight = 44;
constexpr int kCommandRole = Qt::UserRole + 1;

// A row: the symbol, the title over the description, and the shortcut's key cap at the right.
class PaletteRowDelegate : public QStyledItemDelegate {
public:
    PaletteRowDelegate(const CommandPalette& palette, QObject* parent) : QStyledItemDelegate(parent), palette_(palette)
    {
    }

    // As wide as the list leaves room for: the row spans the viewport, so its key cap keeps clear of the scroll bar.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, kPaletteRowHeight}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const EditorCommand command(static_cast<EditorCommand::Case>(index.data(kCommandRole).toInt()));
        const QRectF row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.row() == palette_.index()) {
            painter->fillRect(row, Theme::accentSoft());
        }
        const QRectF inner = row.adjusted(14, 0, -14, 0);
        Symbols::draw(*painter, command.symbol(), QRectF(inner.left(), inner.top(), 20, inner.height()), 13,
                      QFont::Normal, Theme::textSecondary());
        double right = inner.right();
        if (const std::optional<KeyCombo> combo = ShortcutStore::combo(command)) {
            const QFont capFont = Theme::font(11, QFont::Medium);
            const QString text = combo->display();
            const double width = Painting::textWidth(capFont, text) + 12;
            const QRectF cap(right - width, inner.center().y() - 10, width, 20);
            Painting::fillRounded(*painter, cap, 5, Theme::controlBG());
            Painting::strokeInside(*painter, cap, 5, Theme::borderStrong(), 1);
            Painting::text(*painter, cap, capFont, Theme::text(), text, Qt::AlignCenter);
            right = cap.left() - 10;
        }
        const double left = inner.left() + 30;
        Painting::text(*painter, QRectF(left, inner.top() + 5, right - left, 18), Theme::font(13, QFont::Medium),
                       Theme::text(), command.title());
        Painting::text(*painter, QRectF(left, inner.top() + 23, right - left, 15), Theme::font(11, QFont::Normal),
                       Theme::textSecondary(), command.subtitle(), Qt::AlignLeft | Qt::AlignVCenter, true);
        painter->restore();
    }

private:
    const CommandPalette& palette_;
};

} // namespace

CommandPalette::CommandPalette(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(QStringLiteral("Command Palette"));
    setFixedSize(560, 52 + 1 + 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Search commands…"));
    field_->setAccessibleName(QStringLiteral("Search commands"));
    field_->setFrame(false);
    field_->setFont(Theme::font(15, QFont::Normal));
    field_->setTextMargins(34, 14, 14, 14);
    field_->installEventFilter(this);
    column->addWidget(field_);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Theme::borderStrong());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Commands"));
    list_->setFixedHeight(360);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setItemDelegate(new PaletteRowDelegate(*this, list_));
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    column->addWidget(list_);
    setFocusProxy(field_);
    connect(field_, &QLineEdit::textChanged, this, [this] {
        refill();
        setIndex(0);
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        run(EditorCommand(static_cast<EditorCommand::Case>(item->data(kCommandRole).toInt())));
    });
    refill();
}

std::vector<EditorCommand> CommandPalette::results(const QString& query)
{
    // Best first: the query as a whole word of the title, then as the start of one of its words, anywhere in the
    // title, and last in the description only; within each, the command table's order.
    const QString pattern = QRegularExpression::escape(query);
    const QRegularExpression wholeWord(QStringLiteral("(^|\\W)") + pattern + QStringLiteral("($|\\W)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression wordStart(QStringLiteral("(^|\\W)") + pattern, QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<int, EditorCommand>> ranked;
    for (const EditorCommand& command : EditorCommand::allCases()) {
        if (command == EditorCommand::commandPalette) {
            continue;
        }
        const QString title = command.title();
        int rank = -1;
        if (query.isEmpty() || wholeWord.match(title).hasMatch()) {
            rank = 0;
        } else if (wordStart.match(title).hasMatch()) {
            rank = 1;
        } else if (title.contains(query, Qt::CaseInsensitive)) {
            rank = 2;
        } else if (command.subtitle().contains(query, Qt::CaseInsensitive)) {
            rank = 3;
        }
        if (rank >= 0) {
            ranked.emplace_back(rank, command);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<EditorCommand> found;
    found.reserve(ranked.size());
    for (const auto& [rank, command] : ranked) {
        found.push_back(command);
    }
    return found;
}

void CommandPalette::refill()
{
    shown_ = results(field_->text());
    list_->clear();
    for (const EditorCommand& command : shown_) {
        auto* item = new QListWidgetItem(command.title(), list_);
        item->setData(kCommandRole, static_cast<int>(EditorCommand::Case(command)));
        item->setToolTip(command.subtitle());
    }
}

void CommandPalette::setIndex(int index)
{
    index_ = index;
    if (index_ >= 0 && index_ < list_->count()) {
        list_->scrollToItem(list_->item(index_));
    }
    list_->viewport()->update();
}

void CommandPalette::run(std::optional<EditorCommand> command)
{
    model_.setShowCommandPalette(false);
    if (command) {
        // After the palette has gone.
        QPointer<EditorModel> model(&model_);
        const EditorCommand chosen = *command;
        QTimer::singleShot(0, &model_, [model, chosen] {
            if (model) {
                model->perform(chosen);
            }
        });
    }
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int count = static_cast<int>(shown_.size());
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
            setIndex(std::min(index_ + 1, count - 1));
            return true;
        case Qt::Key_Up:
            setIndex(std::max(index_ - 1, 0));
            return true;
        case Qt::Key_Escape:
            model_.setShowCommandPalette(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (index_ >= 0 && index_ < count) {
                run(shown_[static_cast<std::size_t>(index_)]);
            } else {
                run(shown_.empty() ? std::nullopt : std::optional<EditorCommand>(shown_.front()));
            }
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    static const QColor background = colorFromHex(QStringLiteral("#18181B"));
    Painting::fillRounded(painter, QRectF(rect()), 12, background);
    Painting::strokeInside(painter, QRectF(rect()), 12, Theme::borderStrong(), 1);
    Symbols::draw(painter, QStringLiteral("magnifyingglass"), QRectF(14, 0, 16, 52), 15, QFont::Normal,
                  Theme::textSecondary());
}

void CommandPalette::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
    setIndex(0);
}

} // namespace vorlen
