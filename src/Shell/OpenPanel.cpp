#include "Shell/OpenPanel.h"

#include "Core/Bundle/LookFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vorlen {

namespace {

constexpr char kBundleSuffix[] = ".vorlen";

// A file dialog that takes a bundle folder as its answer instead of going into it.
class BundleFileDialog final : public QFileDialog {
public:
    BundleFileDialog(QWidget* parent, const QString& startFolder) : QFileDialog(parent, QStringLiteral("Open"))
    {
        // Qt's own dialog: the desktop's would enter every folder.
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
        setNameFilters(OpenPanel::filters());
        setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
        setDirectory(QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath());
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (OpenPanel::isBundle(folder)) {
                choose(folder);
            }
        });
    }

    const QString& chosen() const { return chosen_; }

    void accept() override
    {
        const QStringList selected = selectedFiles();
        if (!selected.isEmpty() && QFileInfo(selected.front()).isDir() &&
            selected.front().endsWith(QLatin1String(kBundleSuffix))) {
            choose(selected.front());
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selected.isEmpty()) {
            chosen_ = selectedFiles().value(0);
        }
    }

private:
    void choose(const QString& folder)
    {
        chosen_ = QDir::cleanPath(folder);
        QDialog::accept();
    }

    QString chosen_;
};

} // namespace

QStringList OpenPanel::filters()
{
    const QString bundles = QStringLiteral("*") + QLatin1String(kBundleSuffix);
    const QString looks = QStringLiteral("*.") + LookFile::kExtension;
    const QString movies = QStringLiteral("*.mp4 *.mov *.m4v *.mkv *.webm *.avi");
    return {QStringLiteral("Projects, looks and movies (%1 %2 %3)").arg(bundles, looks, movies),
            QStringLiteral("Projects (%1)").arg(bundles), QStringLiteral("Looks (%1)").arg(looks),
            QStringLiteral("Movies (%1)").arg(movies)};
}

bool OpenPanel::isBundle(const QString& folder)
{
    return whyNoBundle(folder).isEmpty();
}

QString OpenPanel::whyNoBundle(const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    if (!info.isDir()) {
        return QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(info.filePath()));
    }
    if (!info.fileName().endsWith(QLatin1String(kBundleSuffix))) {
        return QStringLiteral("\u201C%1\u201D is a folder, not a Vorlen project: a project is a folder whose name "
                              "ends in \u201C%2\u201D.")
            .arg(info.fileName(), QLatin1String(kBundleSuffix));
    }
    if (!QFileInfo(QDir(info.filePath()).filePath(QStringLiteral("project.json"))).isFile()) {
        return QStringLiteral("\u201C%1\u201D holds no project.json, so it is no Vorlen project (or it is "
                              "damaged).")
            .arg(info.fileName());
    }
    return {};
}

std::optional<QString> OpenPanel::choose(QWidget* parent, const QString& startFolder)
{
    BundleFileDialog dialog(parent, startFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty()) {
        return std::nullopt;
    }
    return dialog.chosen();
}

} // namespace vorlen
