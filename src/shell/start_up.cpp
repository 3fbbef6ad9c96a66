#include "shell/start_up.h"

#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "shell/special_folder.h"
#include "widgets/window_position.h"

#include <QDir>

quint8 comPortFromSetting(const QString &stored)
{
    const std::optional<int> port = decimalSetting(stored, false);
    return port && *port >= 1 && *port <= 255 ? quint8(*port) : defaultComPort;
}

void loadProgramState(ProgramState &state)
{
    state.gstrVersion = ProgramState::versionText();
    state.gblnDebugMode = false;
    state.writeToPanel = true;
    state.gstrBannerURL.clear();
    const QString folder = dataFolderPath();
    ensureDataFolder(folder);
    state.gstrBannerPath = folder + QDir::separator() + QStringLiteral("banner.jpg");
}

PanelIdentity rememberedPanel(const SettingsStore &settings)
{
    PanelIdentity panel;
    panel.port = comPortFromSetting(settings.value(SettingsKeys::COMport));
    panel.addressLetter = settings.value(SettingsKeys::AddrPanel);
    return panel;
}
