// Offers a text on the clipboard of the X server in DISPLAY the way a password
// manager does: together with the type "x-kde-passwordManagerHint" = "secret".
// Usage: kelmar_secret_offer <text>. Prints "offered" once it owns the clipboard and
// keeps serving it until its standard input closes.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: kelmar_secret_offer <text>\n");
        return 2;
    }

    auto* content = new QMimeData;
    content->setText(arguments[1]);
    content->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(content, QClipboard::Clipboard);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });

    std::fputs("offered\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
