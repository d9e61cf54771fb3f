#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "DesignTestSupport.h"

#include <QLayout>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

QWidget* settingsPageRow(int height = 36)
{
    auto* row = new QWidget;
    row->setFixedHeight(height);
    return row;
}

struct SeparatorCase {
    const char* name;
    int rows;
    std::vector<int> hidden;
    int expectedSeparators;
};

class VCardSeparatorTest : public testing::TestWithParam<SeparatorCase> {};

TEST_P(VCardSeparatorTest, DrawsOneHairlineAboveEachShownRowButTheFirst)
{
    DesignBackdrop backdrop;
    auto* card = new VCard(SettingsStyle::cardBG(), 12, &backdrop);
    std::vector<QWidget*> rows;
    for (int index = 0; index < GetParam().rows; ++index) {
        rows.push_back(settingsPageRow());
        card->addRow(rows.back());
    }
    for (const int index : GetParam().hidden) {
        rows[size_t(index)]->hide();
    }
    card->resize(300, card->sizeHint().height());
    backdrop.resize(300, card->height());
    backdrop.show();
    card->layout()->activate();
    const QList<QRectF> separators = card->separators();
    ASSERT_EQ(separators.size(), GetParam().expectedSeparators);
    const int shown = GetParam().rows - int(GetParam().hidden.size());
    EXPECT_EQ(card->height(), shown * 36) << "hidden rows take no room";
    const QImage picture = designPicture(*card);
    for (const QRectF& line : separators) {
        EXPECT_EQ(line.left(), 12) << "starts where the row's text starts";
        const QColor drawn = designPixel(picture, 150, int(line.top()));
        EXPECT_NE(drawn.rgb(), SettingsStyle::cardBG().rgb());
        EXPECT_TRUE(designNear(designPixel(picture, 6, int(line.top())), SettingsStyle::cardBG()));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, VCardSeparatorTest,
                         testing::Values(SeparatorCase{"oneRow", 1, {}, 0}, SeparatorCase{"fourRows", 4, {}, 3},
                                         SeparatorCase{"hiddenMiddleRow", 3, {1}, 1},
                                         SeparatorCase{"hiddenFirstRow", 3, {0}, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VSection, HeaderAndFooterSitAboveAndBelowTheCard)
{
    VSection bare(std::nullopt, std::nullopt);
    bare.addRow(settingsPageRow());
    bare.resize(400, bare.sizeHint().height());
    bare.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bare.card()->geometry(), QRect(0, 0, 400, 36)) << "the card alone";

    VSection full(QStringLiteral("general.title"), QStringLiteral("A note."));
    full.addRow(settingsPageRow());
    full.resize(400, full.sizeHint().height());
    full.show();
    QCoreApplication::processEvents();
    const QList<QLabel*> labels = full.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("general.title")) << "shown verbatim";
    EXPECT_EQ(full.card()->y(), labels[0]->geometry().bottom() + 1 + 7);
    EXPECT_EQ(labels[1]->y(), full.card()->geometry().bottom() + 1 + 7);
}

TEST(VSection, LongFootnoteWrapsWithin440AndTheSectionGrows)
{
    const QString shortNote = QStringLiteral("Short.");
    QString longNote;
    for (int i = 0; i < 20; ++i) {
        longNote += QStringLiteral("A sentence that keeps the footnote going. ");
    }
    VSection brief(std::nullopt, shortNote);
    VSection lengthy(std::nullopt, longNote);
    for (VSection* section : {&brief, &lengthy}) {
        section->addRow(settingsPageRow());
        section->resize(700,
                        section->heightForWidth(700) > 0 ? section->heightForWidth(700) : section->sizeHint().height());
        section->show();
        QCoreApplication::processEvents();
    }
    const QLabel* footer = lengthy.findChildren<QLabel*>().constLast();
    EXPECT_LE(footer->width(), 443);
    EXPECT_GT(lengthy.height(), brief.height() + 3 * QFontMetrics(footer->font()).height());
    EXPECT_GE(footer->height(), footer->heightForWidth(footer->width())) << "never cut off";
}

TEST(VForm, TallPagesScrollWithTheirMargins)
{
    VForm form(19.5);
    for (int i = 0; i < 10; ++i) {
        auto* section = new VSection(std::nullopt, std::nullopt);
        section->addRow(settingsPageRow(100));
        form.addItem(section);
    }
    form.resize(500, 300);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_GT(form.verticalScrollBar()->maximum(), 0);
    const QMargins margins = form.widget()->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(20, 7, 20, 24));
    EXPECT_EQ(form.widget()->layout()->spacing(), 20);
}

} // namespace
} // namespace vorlen
