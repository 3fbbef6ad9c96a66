// Renders the main window, the debug window and the help window to PNG files, offscreen
// and with throw-away settings:
//   QT_QPA_PLATFORM=offscreen quib-render-windows <folder>
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "shell/frm_help.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"
#include "test_settings.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {
bool save(QWidget &window, const QDir &folder, const QString &name)
{
    window.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name);
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quib-render-windows <folder>\n");
        return 2;
    }
    const QDir folder(args[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args[1]));
        return 1;
    }
    TestSettings settings;

    QuibApp quib;
    quib.StartUp();
    MainWindow &main = quib.mainWindow();
    main.Form_Activate(); // what activation shows; offscreen windows are not always activated
    bool ok = save(main, folder, QStringLiteral("main-window.png"));

    frmVars &vars = quib.debugWindow().instance();
    ok = save(vars, folder, QStringLiteral("debug-window.png")) && ok;

    auto *help = new frmHelp;
    ok = save(*help, folder, QStringLiteral("help-window.png")) && ok;
    help->close();
    return ok ? 0 : 1;
}
