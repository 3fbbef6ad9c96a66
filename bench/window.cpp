// quib-bench-window: the smallest Qt Widgets program with one window, the yardstick for
// Quib's start-up. It reports its first window exactly as quib does (ShownReport).
// Built a second time as quib-bench-window-libs, which also loads the Qt libraries quib
// needs for the line and the web, to tell their share from the window's; with --quib-size
// it opens at the size of quib's main window, whose pixels cost memory of their own.

#include "shell/shown_report.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

#ifdef QUIB_BENCH_WITH_LIBS
#include <QNetworkAccessManager>
#include <QSerialPort>
#include <cstdio>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef QUIB_BENCH_WITH_LIBS
    if (argc > 99) // never: only so that the libraries are linked and loaded
        std::printf("%s%s", QNetworkAccessManager::staticMetaObject.className(),
                    QSerialPort::staticMetaObject.className());
#endif
    ShownReport report(app);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quib"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Aggiorna pannello")));
    if (argc > 1 && std::strcmp(argv[1], "--quib-size") == 0)
        window.resize(560, 380);
    window.show();
    return app.exec();
}
