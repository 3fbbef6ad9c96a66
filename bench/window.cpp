// quib-bench-window: the smallest Qt Widgets program with one window, the yardstick for
// Quib's start-up. It reports its first window exactly as quib does (ShownReport).

#include "shell/shown_report.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ShownReport report(app);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quib"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Aggiorna pannello")));
    window.show();
    return app.exec();
}
