// A window showing a long page in a scroll area, for scroll-capture tests: the page is written to the file named
// by the first argument so the test can compare what was captured with what was shown.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QImage page(600, 4000, QImage::Format_RGB32);
    QRandomGenerator random(5);
    QPainter painter(&page);
    page.fill(Qt::white);
    // Blocks of colour, one band every 6 rows, so every row of the page has its own pattern.
    for (int y = 0; y < page.height(); y += 6)
        for (int x = 0; x < page.width(); x += 30)
            painter.fillRect(QRect(x, y, 30, 6), QColor::fromHsv(random.bounded(360), 140 + random.bounded(100),
                                                                 120 + random.bounded(120)));
    painter.end();
    if (argc > 1)
        page.save(QString::fromLocal8Bit(argv[1]));
    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Long page"));
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(page));
    label->setFixedSize(page.size());
    area.setWidget(label);
    area.verticalScrollBar()->setSingleStep(20);
    area.setGeometry(100, 80, 600 + area.verticalScrollBar()->sizeHint().width(), 500);
    area.show();
    return application.exec();
}
