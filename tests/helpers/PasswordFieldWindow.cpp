// A window with a plain field and a password field for the accessibility tests. It prints "ready" once shown and
// then moves the focus as told on standard input: "password", "plain" or "quit", one per line.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit;
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(plain);
    layout->addWidget(password);
    window.setGeometry(100, 100, 300, 120);
    window.show();
    window.activateWindow();
    plain->setFocus();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Read straight from the descriptor: a buffered stream would take in several lines at once and leave all but
    // the first waiting for a notification that never comes.
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            application.quit();
            return;
        }
        pending.append(chunk, std::size_t(count));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "quit") {
                application.quit();
                return;
            }
            window.activateWindow();
            (line == "password" ? password : plain)->setFocus();
            std::printf("focused %s\n", line.c_str());
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
