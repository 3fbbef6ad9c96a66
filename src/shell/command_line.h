#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for, read before any application object exists, so that
// options that need no display never ask for one.
struct CommandLine
{
    enum class Mode {
        Windows,   // no option of ours: the windowed program
        Update,    // --update [--if-needed] [--notify]
        Status,    // --status [--json]
        ListPorts, // --list-ports
        Schedule,  // --schedule on|off|status [--notify]
        Help,
        Version,
        Error, // error holds the message
    };
    Mode mode = Mode::Windows;
    bool ifNeeded = false;
    bool notify = false;    // --update --notify, --schedule ... --notify
    bool json = false;      // --status --json
    QString scheduleAction; // "on", "off" or "status"
    // Qt's own -platform and -display, when given.
    QString platform;
    QString display;
    QString error;
    QString helpText;
};

// Parses the whole argument list (program name first); Qt's own options are accepted.
CommandLine parseCommandLine(const QStringList &arguments);
