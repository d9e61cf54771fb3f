#include "Recorder/PostRecordingPanel.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Design/Theme.h"
#include "Platform/Files/DesktopTrash.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"
#include "Services/Recorder/RecorderAlerts.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUrl>

namespace vorlen {

namespace {

struct PostRecordingTile {
    PostRecordingPanel::Action action;
    QString title;
    QString symbol;
};

} // namespace

PostRecordingPanel::PostRecordingPanel(std::function<void(const QString& bundle)> openEditor, RecorderAlerts& alerts)
    : openEditor_(std::move(openEditor)), alerts_(alerts)
{
}

PostRecordingPanel::~PostRecordingPanel() = default;

QString PostRecordingPanel::displayName(const QString& projectURL)
{
    return QFileInfo(QDir::cleanPath(projectURL)).completeBaseName();
}

QString PostRecordingPanel::screenFile(const QString& projectURL)
{
    QFile file(QDir(projectURL).filePath(QStringLiteral("project.json")));
    if (file.open(QIODevice::ReadOnly)) {
        if (const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
            project && project->recording) {
            return project->recording->screenFile;
        }
    }
    return QStringLiteral("screen.mov");
}

ChromeButton* PostRecordingPanel::button(Action action) const
{
    if (panel_ == nullptr) {
        return nullptr;
    }
    for (ChromeButton* button : panel_->findChildren<ChromeButton*>()) {
        if (button->property("action").isValid() && button->property("action").toInt() == int(action)) {
            return button;
        }
    }
    return nullptr;
}

void PostRecordingPanel::close()
{
    if (panel_ != nullptr) {
        panel_->hidePanel();
        panel_.release()->deleteLater();
    }
}

void PostRecordingPanel::show(const QString& projectURL)
{
    close();
    projectURL_ = projectURL;
    panel_ = std::make_unique<CapturePanel>(CapturePanel::Level::floating, true);
    panel_->setAccessibleName(QStringLiteral("Recording saved"));
    panel_->setWindowTitle(panel_->accessibleName());
    panel_->setFixedSize(428, 198);
    panel_->setMovableByBackground(true);
    panel_->onEscape = [this] { close(); };
    const QRectF card(24, 24, 380, 150);
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    panel_->setOpaqueShape(shape);

    const QString name = displayName(projectURL);
    auto* background = new ChromeButton(
        QString(),
        [card, name](QPainter& painter, const QRectF&, const ChromeButton::Face&) {
            ChromeStyle::drawCard(painter, card, 16, false, ChromeStyle::surface());
            ChromeStyle::drawSymbol(painter, QStringLiteral("checkmark.circle.fill"),
                                    QRectF(card.left() + 16, card.top() + 16, 26, 26), 22, QFont::Normal,
                                    Theme::success());
            painter.setFont(ChromeStyle::font(14, QFont::DemiBold));
            painter.setPen(Qt::white);
            painter.drawText(QRectF(card.left() + 52, card.top() + 14, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Recording saved"));
            const QFont small = ChromeStyle::font(11, QFont::Normal);
            painter.setFont(small);
            painter.setPen(ChromeStyle::label());
            painter.drawText(QRectF(card.left() + 52, card.top() + 32, 280, 14), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(small).elidedText(name, Qt::ElideMiddle, 280));
        },
        panel_.get());
    background->setGeometry(panel_->rect());
    background->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* closeButton = new ChromeButton(
        QStringLiteral("Close"),
        [](QPainter& painter, const QRectF& box, const ChromeButton::Face&) {
            ChromeStyle::drawSymbol(painter, QStringLiteral("xmark"), box, 11, QFont::Bold, ChromeStyle::label());
        },
        panel_.get());
    closeButton->setProperty("action", int(Action::close));
    closeButton->setGeometry(QRectF(card.right() - 16 - 20, card.top() + 18, 20, 20).toRect());
    connect(closeButton, &QAbstractButton::clicked, this, [this] { perform(Action::close); });

    const std::vector<PostRecordingTile> tiles = {
        {Action::open, QStringLiteral("Open in Editor"), QStringLiteral("slider.horizontal.3")},
        {Action::reveal, QStringLiteral("Reveal"), QStringLiteral("folder")},
        {Action::copy, QStringLiteral("Copy Video"), QStringLiteral("doc.on.doc")},
        {Action::remove, QStringLiteral("Delete"), QStringLiteral("trash")},
    };
    const double tileWidth = (card.width() - 32 - 3 * 8) / 4;
    double x = card.left() + 16;
    for (const PostRecordingTile& tile : tiles) {
        auto* button = new ChromeButton(
            tile.title,
            [tile](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
                const bool primary = tile.action == Action::open;
                QColor fill = primary ? Theme::accent() : QColor(255, 255, 255, 18);
                if (face.hover) {
                    fill = primary ? fill.lighter(110) : QColor(255, 255, 255, 30);
                }
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(box, 10, 10);
                const QColor content = tile.action == Action::remove ? QColor(0xFF, 0x6B, 0x6B) : QColor(Qt::white);
                ChromeStyle::drawSymbol(painter, tile.symbol, QRectF(box.left(), box.top() + 8, box.width(), 20), 15,
                                        QFont::Normal, content);
                painter.setFont(ChromeStyle::font(11, QFont::Medium));
                painter.setPen(content);
                painter.drawText(QRectF(box.left(), box.top() + 33, box.width(), 16), Qt::AlignCenter, tile.title);
            },
            panel_.get());
        button->setProperty("action", int(tile.action));
        button->setGeometry(QRectF(x, card.bottom() - 16 - 56, tileWidth, 56).toRect());
        const Action action = tile.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] { perform(action); });
        x += tileWidth + 8;
    }

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect visible = screen->availableGeometry();
        panel_->move(visible.center() - QPoint(214, 99));
    }
    panel_->showPanel();
}

void PostRecordingPanel::perform(Action action)
{
    close();
    const QString bundle = projectURL_;
    switch (action) {
    case Action::open:
        if (openEditor_) {
            openEditor_(bundle);
        }
        break;
    case Action::reveal:
        revealInFileManager(bundle, qApp, [](const QString&) {});
        break;
    case Action::copy: {
        auto* data = new QMimeData();
        data->setUrls({QUrl::fromLocalFile(QDir(bundle).filePath(screenFile(bundle)))});
        QApplication::clipboard()->setMimeData(data);
        break;
    }
    case Action::remove:
        moveToTrash(bundle);
        break;
    case Action::close:
        break;
    }
}

void PostRecordingPanel::moveToTrash(const QString& bundle)
{
    const QString name = displayName(bundle);
    RecorderQuestion question;
    question.message = QStringLiteral("Move \u201C%1\u201D to the trash?").arg(name);
    question.informativeText = QStringLiteral("The recording and its edits go with it.");
    question.goButton = QStringLiteral("Move to Trash");
    question.keepButton = QStringLiteral("Cancel");
    question.isDestructive = true;
    if (!alerts_.confirm(question)) {
        return;
    }
    if (!QFileInfo::exists(bundle)) {
        alerts_.warn(QStringLiteral("Couldn't move \u201C%1\u201D to the trash").arg(name),
                     QStringLiteral("The project is no longer at %1.").arg(QDir::toNativeSeparators(bundle)));
        return;
    }
    // Only the desktop's Trash, where the file manager can put it back; never a folder of its own choosing.
    if (const Result<QString> trashed = moveToDesktopTrash(bundle); !trashed) {
        alerts_.warn(QStringLiteral("Couldn't move \u201C%1\u201D to the trash").arg(name),
                     QStringLiteral("The desktop's trash did not take it. The project stays in %1.")
                         .arg(QDir::toNativeSeparators(QFileInfo(bundle).absolutePath())));
    }
}

} // namespace vorlen
