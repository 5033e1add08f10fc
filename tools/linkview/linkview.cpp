/*
 * linkview: hand the URL given as the first argument to the desktop's
 * default handler for it, wait a second so that the handler can start,
 * and exit.
 *
 *   linkview URL
 *
 * Exit status 0 once the URL was handed over (whether or not a handler
 * took it), 1 when no URL was given.
 */
#include <cstdio>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <QUrl>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("URL argument missing\n", stderr);
        return 1;
    }

    // The desktop services reach the handler through the platform
    // integration, which Qt 5 only loads with a GUI application object.
    // Without a display to talk to, use the platform plug-in that needs
    // none, so the URL is still handed over instead of the program aborting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Only the program name goes to the application object: the URL is ours,
    // and Qt must not take it for one of its own options.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    // The argument is text in the user's locale (as the shell passed it);
    // QUrl percent-encodes what is not ASCII once, from that text, and
    // leaves an ASCII URL as it was given.
    QDesktopServices::openUrl(QUrl(QString::fromLocal8Bit(argv[1])));

    QThread::sleep(1);
    return 0;
}
