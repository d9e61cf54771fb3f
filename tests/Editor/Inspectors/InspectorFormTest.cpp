#include "Editor/Inspectors/InspectorForm.h"

#include "Design/Theme.h"
#include "Editor/Inspectors/InspectorTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vorlen::inspector_tests {
namespace {

// A bare form over a fresh editor model, shown at the inspector's width.
class FormFixture {
public:
    FormFixture()
    {
        editor.open();
        form = std::make_unique<InspectorForm>(*editor.model, QStringLiteral("Test"), nullptr);
        section = form->addSection(std::nullopt);
    }
    void show()
    {
        form->resize(376, 500);
        form->show();
        QCoreApplication::processEvents();
    }

    EditorHarness editor;
    std::unique_ptr<InspectorForm> form;
    QVBoxLayout* section = nullptr;
};

TEST(InspectorForm, ShowWhenFollowsEditsAndUndo)
{
    FormFixture fixture;
    QLabel* note = fixture.form->addNote(fixture.section, QStringLiteral("Bordered"), 11, Theme::text());
    fixture.form->showWhen(note, [](const Project& p) { return p.camera.borderHex.has_value(); });
    fixture.editor.model->edit(std::nullopt, [](Project& p) { p.camera.borderHex.reset(); });
    fixture.show();
    EXPECT_FALSE(note->isVisible());

    fixture.editor.model->edit(std::nullopt, [](Project& p) { p.camera.borderHex = QStringLiteral("#FFFFFF"); });
    EXPECT_TRUE(waitUntil([&] { return note->isVisible(); })) << "shown once the project has a border";
    fixture.editor.model->undo();
    EXPECT_TRUE(waitUntil([&] { return !note->isVisible(); })) << "hidden again by the undo";
}

struct StepCase {
    const char* name;
    std::optional<double> step;
    bool expectsMultiples;
};

class InspectorFormStepTest : public testing::TestWithParam<StepCase> {};

TEST_P(InspectorFormStepTest, SliderDragsWriteMultiplesOfTheStepOnly)
{
    FormFixture fixture;
    double stored = 0.1;
    std::vector<double> written;
    ValueSlider* slider = fixture.form->addSlider(
        fixture.section, QStringLiteral("Read every"), 0.1, 1.0, [](double v) { return QString::number(v); }, 0.25,
        [&stored] { return stored; },
        [&](double value) {
            written.push_back(value);
            stored = value;
        },
        GetParam().step);
    fixture.show();
    dragSlider(slider->slider(), 0.1, 0.83, 17);
    ASSERT_FALSE(written.empty());
    bool allMultiples = true;
    for (const double value : written) {
        allMultiples = allMultiples && std::abs(value / 0.05 - std::round(value / 0.05)) < 1e-6;
    }
    EXPECT_EQ(allMultiples, GetParam().expectsMultiples);
    EXPECT_DOUBLE_EQ(slider->value(), stored) << "the slider shows what was written";
}

INSTANTIATE_TEST_SUITE_P(Steps, InspectorFormStepTest,
                         testing::Values(StepCase{"stepped", 0.05, true},
                                         // 17 moves over 0.73 of a 0.9 range land between the twentieths.
                                         StepCase{"continuous", std::nullopt, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(InspectorForm, MenuUnderOpensBelowItsButtonOnEachPress)
{
    FormFixture fixture;
    DesignButton* button = fixture.form->addWideButton(fixture.section, QStringLiteral("More"), {}, 28);
    QMenu* menu = InspectorForm::menuUnder(button);
    menu->addAction(QStringLiteral("One"));
    fixture.show();
    int opened = 0;
    QPoint openedAt;
    // The press returns with the menu up.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(button, Qt::LeftButton);
        if (menu->isVisible()) {
            ++opened;
            openedAt = menu->pos();
            menu->close();
        }
    }
    EXPECT_EQ(opened, 2);
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_EQ(openedAt.x(), below.x());
    EXPECT_GE(openedAt.y(), below.y() - 1) << "under the button, not over it";
}

} // namespace
} // namespace vorlen::inspector_tests
