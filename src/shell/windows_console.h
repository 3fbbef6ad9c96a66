#pragma once

// quib.exe is a GUI program: Windows gives it no console, so --help, --version, option
// errors and `--update` would print nowhere when typed in a console. This joins the console
// of the program that started it, if there is one (quib.com, a shell), so Ctrl+C typed there
// reaches it, and takes that console for the standard handles that are not already
// redirected (a pipe, a file), leaving those as they are.
// Call first in main(), before anything is written. Does nothing on other systems.
void attachParentConsole();

// Qt on Windows sends its messages to the debugger unless a console is attached; the quib.*
// diagnostics go to standard error whenever the process has one (a file or a pipe without a
// console), as they do elsewhere. Qt's own messages are left to Qt. Does nothing on other
// systems, where Qt already writes them to standard error.
void sendDiagnosticsToStandardError();
