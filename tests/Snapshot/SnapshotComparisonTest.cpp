#include "Snapshot/SnapshotComparison.h"

#include "Design/Settings/SettingsRows.h"
#include "Platform/Process/SnapshotMode.h"
#include "Services/SampleProject.h"
#include "Settings/CustomStoragePane.h"
#include "Snapshot/EditorSnapshots.h"
#include "Snapshot/SettingsSnapshots.h"
#include "Snapshot/SnapshotRunner.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using snapshot_tests::SnapshotDifference;

// Scenes drawn in this process as the runner draws them, then changed the way a broken build would change them.
class SnapshotComparisonTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SnapshotMode::turnOn();
        SettingsSnapshots::add();
        EditorSnapshots::add();
    }

    // The scene `name` made for `project`, laid out at its size and settled; `change` may alter the drawn picture
    // knowing where the scene's widgets are.
    static QImage drawn(const QString& name, const std::optional<QString>& project = std::nullopt,
                        const std::function<void(QWidget& root, QImage& picture)>& change = {})
    {
        const auto found = SnapshotRunner::providers().find(name);
        EXPECT_NE(found, SnapshotRunner::providers().end()) << name.toStdString();
        if (found == SnapshotRunner::providers().end()) {
            return {};
        }
        std::unique_ptr<QWidget> root(found->second.make(project));
        root->resize(found->second.size);
        root->move(-20000, -20000);
        root->show();
        SnapshotRunner::settleScene(*root, 10);
        QImage picture = root->grab(QRect(QPoint(), found->second.size)).toImage();
        if (change) {
            change(*root, picture);
        }
        return picture;
    }

    static QImage quarter(const QImage& picture)
    {
        return picture.scaled(picture.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
};

// Fills the places of `widgets` with the colour just left of each, as if they had never been drawn.
void blank(QWidget& root, QImage& picture, const std::vector<QWidget*>& widgets)
{
    QPainter painter(&picture);
    for (QWidget* widget : widgets) {
        ASSERT_NE(widget, nullptr);
        const QRect place(widget->mapTo(&root, QPoint()), widget->size());
        const QPoint beside(std::max(place.left() - 2, 0), place.center().y());
        painter.fillRect(place, picture.pixelColor(beside));
    }
}

QAbstractButton* button(QWidget& root, const QString& text)
{
    for (QAbstractButton* each : root.findChildren<QAbstractButton*>()) {
        if (each->text() == text && each->isVisible()) {
            return each;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

struct ChangeCase {
    const char* name;
    std::function<void(QWidget& root, QImage& picture)> change;
};

class SnapshotChangeTest : public SnapshotComparisonTest, public testing::WithParamInterface<ChangeCase> {};

// A missing control fails against the reference of the whole scene; the scene drawn again passes.
TEST_P(SnapshotChangeTest, AMissingControlFails)
{
    const QImage reference = quarter(drawn(QStringLiteral("settings.storage")));
    const SnapshotDifference same = SnapshotDifference::between(drawn(QStringLiteral("settings.storage")), reference);
    EXPECT_LT(same.score, SnapshotDifference::kFailingScore);
    const SnapshotDifference changed = SnapshotDifference::between(
        drawn(QStringLiteral("settings.storage"), std::nullopt, GetParam().change), reference);
    EXPECT_GT(changed.score, SnapshotDifference::kFailingScore);
}

INSTANTIATE_TEST_SUITE_P(Rows, SnapshotChangeTest,
                         testing::Values(ChangeCase{"wholeFormBlanked",
                                                    [](QWidget& root, QImage& picture) {
                                                        blank(root, picture, {root.findChild<CustomStoragePane*>()});
                                                    }},
                                         ChangeCase{"saveAndTestRemoved",
                                                    [](QWidget& root, QImage& picture) {
                                                        blank(root, picture,
                                                              {button(root, QStringLiteral("Save")),
                                                               button(root, QStringLiteral("Test Connection"))});
                                                    }},
                                         ChangeCase{"twoRowsBlanked",
                                                    [](QWidget& root, QImage& picture) {
                                                        const QList<VRow*> rows = root.findChildren<VRow*>();
                                                        ASSERT_GE(rows.size(), 4);
                                                        blank(root, picture, {rows[2], rows[3]});
                                                    }}),
                         [](const auto& row) { return std::string(row.param.name); });

// The library of a folder with three projects against the picture of one with one.
TEST_F(SnapshotComparisonTest, ThreeLibraryCardsInsteadOfOneFail)
{
    QTemporaryDir one;
    QTemporaryDir three;
    for (const QString& name : {QStringLiteral("Talk"), QStringLiteral("Demo"), QStringLiteral("Walkthrough")}) {
        for (QTemporaryDir* folder : {&one, &three}) {
            if (folder == &one && name != QLatin1String("Talk")) {
                continue;
            }
            const Result<QString> made =
                SampleProject::create(folder->path(), name, 1.0, QSizeF(320, 180), 10, false, false);
            ASSERT_TRUE(made) << made.error().message.toStdString();
        }
    }
    const QString talk = QStringLiteral("/Talk.vorlen");
    const QImage reference = quarter(drawn(QStringLiteral("library"), one.path() + talk));
    EXPECT_LT(SnapshotDifference::between(drawn(QStringLiteral("library"), one.path() + talk), reference).score,
              SnapshotDifference::kFailingScore);
    EXPECT_GT(SnapshotDifference::between(drawn(QStringLiteral("library"), three.path() + talk), reference).score,
              SnapshotDifference::kFailingScore);
}

} // namespace
} // namespace vorlen
