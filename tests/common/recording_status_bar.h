#pragma once

#include "core/status_bar.h"

#include <QList>
#include <QStringList>

// Keeps every text put into the "stat" and "COM" panels and every scan-progress step, so a
// test can count messages and follow a scan.
class RecordingStatusBar : public MemoryStatusBar
{
public:
    void setPanelText(const QString &key, const QString &text) override
    {
        MemoryStatusBar::setPanelText(key, text);
        if (key == QLatin1String("stat"))
            statTexts << text;
        else if (key == QLatin1String("COM"))
            comTexts << text;
    }
    void setScanProgress(int port, int total) override
    {
        MemoryStatusBar::setScanProgress(port, total);
        progress << port;
        totals << total;
    }

    QStringList statTexts;
    QStringList comTexts;
    QList<int> progress;
    QList<int> totals;
};
