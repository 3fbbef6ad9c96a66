#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

// While an update runs, the end of the user's Windows session (log-off, restart, shutdown)
// calls requestStop on the main thread, as a console Ctrl+C does, and is held with a reason
// Windows shows until updating() says the update has ended. Windows only holds it while the
// window is still shown. Elsewhere this does nothing: there the end of the session comes as
// SIGTERM, which SignalWatcher hears.
#ifdef Q_OS_WIN
void holdSessionEndWhileUpdating(QWidget &window, std::function<bool()> updating,
                                 std::function<void()> requestStop);
// What Windows shows beside the window while it holds the end of the session.
inline constexpr wchar_t sessionEndHoldReason[] = L"Aggiornamento del pannello in corso";
#else
inline void holdSessionEndWhileUpdating(QWidget &, std::function<bool()>, std::function<void()>) {}
#endif
