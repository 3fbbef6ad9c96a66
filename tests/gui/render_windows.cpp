// Renders the main window, the port chooser, the debug window and the help window to PNG
// files, offscreen and with throw-away settings, at the scale of the process:
//   QT_QPA_PLATFORM=offscreen quib-render-windows <folder>
//   QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 quib-render-windows <folder> -200
// (the optional second argument goes at the end of each file's name).
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "session/session_result.h"
#include "shell/frm_help.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"
#include "test_settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>

#include <cstdio>

namespace {
QString g_suffix;

bool savePixmap(const QPixmap &picture, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name + g_suffix + QStringLiteral(".png"));
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool save(QWidget &window, const QDir &folder, const QString &name)
{
    window.show();
    QApplication::processEvents();
    return savePixmap(window.grab(), folder, name);
}

// The main window with the chooser's list open over it, as the screen shows them.
bool savePortChooser(MainWindow &main, const QDir &folder)
{
    main.ShowPortList();
    auto *chooser = main.findChild<QComboBox *>(QStringLiteral("cmbCOM"));
    chooser->showPopup();
    QApplication::processEvents();
    QWidget *list = chooser->view()->window();
    const QRect mainRect = main.geometry();
    const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QRect all = mainRect.united(listRect);
    const qreal ratio = main.devicePixelRatioF();
    QPixmap picture(all.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor(64, 64, 64));
    QPainter painter(&picture);
    painter.drawPixmap(mainRect.topLeft() - all.topLeft(), main.grab());
    painter.drawPixmap(listRect.topLeft() - all.topLeft(), list->grab());
    painter.end();
    chooser->hidePopup();
    return savePixmap(picture, folder, QStringLiteral("port-chooser"));
}
// The status bar's date as on the day of the sample draw: a render without a change is then
// the same picture whatever the day.
void pinDate(QWidget &main)
{
    if (auto *date = main.findChild<QLabel *>(QStringLiteral("data")))
        date->setText(QStringLiteral("16/03/2024"));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 && args.size() != 3) {
        std::fprintf(stderr, "usage: quib-render-windows <folder> [name-suffix]\n");
        return 2;
    }
    const QDir folder(args[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args[1]));
        return 1;
    }
    TestSettings settings;
    g_suffix = args.value(2);
    // The panel was found on COM1 last time: the chooser marks it.
    TestSettings::setValue(SettingsKeys::COMport, QStringLiteral("1"));
    TestSettings::setValue(SettingsKeys::AddrPanel, QStringLiteral("L"));

    QuibApp quib;
    quib.StartUp();
    MainWindow &main = quib.mainWindow();
    main.Form_Activate(); // what activation shows; offscreen windows are not always activated
    pinDate(main);
    bool ok = save(main, folder, QStringLiteral("main-window"));
    // With the sample service's 468 x 60 banner, as after an update.
    if (main.bannerView().loadBannerPicture(
            QStringLiteral(QUIB_SOURCE_DIR "/tools/data-service/sample/banner.jpg"))) {
        main.bannerView().showBanner();
        ok = save(main, folder, QStringLiteral("main-window-banner")) && ok;
    }
    ok = savePortChooser(main, folder) && ok;

    // An update that ended short: the late numbers refused by the service.
    if (auto *chooser = main.findChild<QComboBox *>(QStringLiteral("cmbCOM")))
        chooser->setVisible(false);
    SessionResult result;
    result.panelFound = result.dataValid = result.updatersOk = true;
    result.dataSets = {{.key = QStringLiteral("Estr"),
                        .name = QStringLiteral("Lotto"),
                        .draw = {},
                        .complete = false,
                        .reason = QStringLiteral("scartato per errore 500 su ritardatari")},
                       {.key = QStringLiteral("Rita"),
                        .name = QStringLiteral("ritardatari"),
                        .draw = {},
                        .complete = false,
                        .reason = QStringLiteral("errore 500")},
                       {.key = QStringLiteral("Supe"),
                        .name = QStringLiteral("Superenalotto"),
                        .draw = {},
                        .complete = true,
                        .reason = {}}};
    main.progressLog().replace(QStringLiteral("Controllo collegamento del pannello...\r\nPrelievo dati in "
                                              "corso...\r\nDati prelevati...\r\ninvio al pannello in "
                                              "corso...\r\nFine aggiornamento pannello.\r\n") +
                               result.verdict() + QStringLiteral("\r\n"));
    main.setMessageCaption(QStringLiteral("Estrazione del 16/03/2024: dati aggiornati. Buona fortuna!"));
    main.statusPanel().holdMessage(result.verdict());
    main.showSessionEnd(result);
    ok = save(main, folder, QStringLiteral("main-window-incomplete")) && ok;

    frmVars &vars = quib.debugWindow().instance();
    ok = save(vars, folder, QStringLiteral("debug-window")) && ok;

    auto *help = new frmHelp;
    ok = save(*help, folder, QStringLiteral("help-window")) && ok;
    help->close();
    return ok ? 0 : 1;
}
