#pragma once

// A panel under "L" on the remembered COM3 and the sample data service, for `quib --update`.

#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "update_run.h"

#include <QStringList>

// Both draws one behind the sample data (33), so everything is stored and written.
inline const QStringList behind = {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"};

struct PanelOnCom3
{
    enum class Draws { OneBehind, AsGiven }; // AsGiven: only what panelArgs put on it
    explicit PanelOnCom3(const QStringList &panelArgs = {}, const QStringList &serviceArgs = {},
                         Draws draws = Draws::OneBehind)
        : panel(draws == Draws::OneBehind ? panelArgs + behind : panelArgs), service(serviceArgs)
    {
        quib.settings = {
            {"Settings/COMport", "3"}, {"Settings/AddrPanel", "L"}, {"Settings/ServiceBase", service.base()}};
        quib.ports[3] = panel.slavePath();
    }
    bool isReady() const { return panel.isReady() && service.isReady(); }
    QString errorText() const { return panel.errorText() + service.errorText(); }

    EmulatorFixture panel;
    DataServiceFixture service;
    UpdateCommand quib;
};
