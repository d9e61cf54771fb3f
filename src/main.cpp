#include "App/CommandLine.h"
#include "Platform/Media/MediaLog.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    // Verbs draw text and pictures without a display: Qt Gui on the offscreen platform gives them fonts and
    // QPainter, and an event loop for the asynchronous ones.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    vorlen::quietMediaLogging();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorlen"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("vorlen.app"));

    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    if (const auto status = vorlen::CommandLine::handle(arguments)) {
        return *status;
    }
    // The application itself does not exist in this build yet.
    QTextStream(stdout) << vorlen::CommandLine::helpText() << '\n';
    return 2;
}
