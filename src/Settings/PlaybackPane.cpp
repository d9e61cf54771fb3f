#include "Settings/PlaybackPane.h"

#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsUtil.h"
#include "Render/WallpaperLibrary.h"
#include "Settings/SettingsHooks.h"
#include "Settings/SettingsWidgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace vorlen {

StorageUsageModel::StorageUsageModel(QObject* parent) : QObject(parent)
{
    reload();
}

QString StorageUsageModel::path(Folder folder)
{
    const QString base = WallpaperLibrary::applicationSupportFolder();
    switch (folder) {
    case Folder::music:
        return base + QStringLiteral("/Music");
    case Folder::sounds:
        return base + QStringLiteral("/Sounds");
    case Folder::wallpapers:
        QDir().mkpath(base + QStringLiteral("/Wallpapers"));
        return base + QStringLiteral("/Wallpapers");
    }
    return {};
}

void StorageUsageModel::reload()
{
    std::map<Folder, QString> folders;
    for (const Folder folder : {Folder::music, Folder::sounds, Folder::wallpapers}) {
        folders[folder] = path(folder);
    }
    QPointer<StorageUsageModel> self(this);
    QThreadPool::globalInstance()->start([self, folders] {
        std::map<Folder, std::int64_t> sizes;
        for (const auto& [folder, location] : folders) {
            sizes[folder] = SettingsUtil::folderSize(location);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sizes] {
                if (self) {
                    self->sizes_ = sizes;
                    Q_EMIT self->sizesChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

QString StorageUsageModel::label(Folder folder) const
{
    const auto found = sizes_.find(folder);
    return found == sizes_.end() ? QStringLiteral("Calculating\u2026") : byteCountText(found->second);
}

QString StorageUsageModel::byteCountText(std::int64_t bytes)
{
    if (bytes <= 0) {
        return QStringLiteral("Zero KB");
    }
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void StorageUsageModel::clear(const std::vector<Folder>& folders)
{
    for (const Folder folder : folders) {
        QDir dir(path(folder));
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            // A link is removed itself, never what it points to.
            if (entry.isDir() && !entry.isSymLink()) {
                QDir(entry.filePath()).removeRecursively();
            } else {
                QFile::remove(entry.filePath());
            }
        }
    }
    reload();
}

PlaybackPane::PlaybackPane(SettingsContext& context, QWidget* parent) : VForm(30, parent)
{
    usage_ = new StorageUsageModel(this);
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new BoldHeader(QStringLiteral("Storage")));
    auto* card = new VCard(SettingsColors::darkCardBG(), 12);
    using F = StorageUsageModel::Folder;
    const std::vector<std::pair<F, QString>> rows = {{F::music, QStringLiteral("Generated music")},
                                                     {F::sounds, QStringLiteral("Generated sound effects")},
                                                     {F::wallpapers, QStringLiteral("My Wallpapers")}};
    for (const auto& entry : rows) {
        const F folder = entry.first;
        auto* row = new VValueRow(entry.second, usage_->label(folder));
        auto* value = row->findChild<VValueText*>();
        connect(usage_, &StorageUsageModel::sizesChanged, value,
                [this, value, folder] { value->setText(usage_->label(folder)); });
        card->addRow(row);
    }
    card->addRow(new VButtonRow(QStringLiteral("Clear Generated Audio"), std::nullopt, [this] {
        usage_->clear({F::music, F::sounds});
    }));
    layout->addWidget(card);
    layout->addWidget(new VFooter(QStringLiteral(
        "Background music and sound effects are generated on this computer the first time you preview or add them, "
        "and kept here. Clearing deletes these files: projects keep their own copies, and anything you use again is "
        "generated again. My Wallpapers are the images you added as backgrounds.")));
    addItem(section);
    connect(&context, &SettingsContext::applicationActivated, usage_, &StorageUsageModel::reload);
}

} // namespace vorlen
