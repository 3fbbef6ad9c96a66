#pragma once

// quib.exe is a GUI program: Windows gives it no console, so --help, --version, option
// errors and `--update` would print nowhere when typed in a console. This joins the console
// of the program that started it, if there is one (quib.com, a shell), so Ctrl+C typed there
// reaches it, and takes that console for the standard handles that are not already
// redirected (a pipe, a file), leaving those as they are.
// Call first in main(), before anything is written. Does nothing on other systems.
void attachParentConsole();
