#pragma once

// What SignalWatcher hands to SetConsoleCtrlHandler on Windows. The system calls the handler
// on a thread of its own for every console control event; tests call it the same way.

#include <windows.h>

// How long the handler holds a console close, a log-off or a shutdown for the program to
// finish its data set and write its record: under the 5 s after which Windows ends a
// process that has not answered.
inline constexpr DWORD consoleEndWaitMs = 4500;

// The C signal an event stands for, passed on in terminationRequested(): SIGINT for Ctrl+C
// and Ctrl+Break, SIGTERM for a console closed, a log-off and a shutdown. As on Linux, the
// exit status after it is 128 + that signal: 130 and 143.
int consoleEventSignal(DWORD event);

BOOL WINAPI consoleControlHandler(DWORD event);
