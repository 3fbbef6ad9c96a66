#include "platform/program_state.h"
#include "shell/quib_app.h"
#include "shell/shown_report.h"
#include "shell/update_command.h"
#include "shell/windows_console.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Our options, and unknown ones (to be refused with a message), must work without a display,
// so they get no QApplication. Qt's own window options take one dash.
bool wantsConsole(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return false;
        if (std::strncmp(arg, "--", 2) == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-?") == 0 ||
            std::strcmp(arg, "-v") == 0)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    attachParentConsole();
    QCoreApplication::setOrganizationName(QStringLiteral("Quib"));
    QCoreApplication::setApplicationName(QStringLiteral("quib"));
    QCoreApplication::setApplicationVersion(ProgramState::versionText());

    std::unique_ptr<QCoreApplication> app;
    if (wantsConsole(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Updates an LED lottery-results panel over a serial line with data from the web service."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("Run one update session without any window and exit."));
    parser.addOption(update);
    parser.process(*app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "quib: unexpected argument '%s'\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }

    if (parser.isSet(update))
        return runUpdateCommand();
    if (!qobject_cast<QApplication *>(app.get()))
        return 1;

    ShownReport shownReport(*app); // bench/run's start-up figure; off without QUIB_REPORT_SHOWN
    QuibApp quib;
    quib.StartUp();
    return app->exec();
}
