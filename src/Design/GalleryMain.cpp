#include "Design/DesignGallery.h"

#include <QApplication>

// Shows every control of the kit in its states, for looking at.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget* gallery = vorlen::makeDesignGallery();
    gallery->show();
    const int status = application.exec();
    delete gallery;
    return status;
}
