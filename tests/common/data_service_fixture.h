#pragma once

// Starts quib-data-service on 127.0.0.1 (any free port) for a test and stops it again.
//
//   DataServiceFixture service({"--status", "500", "--fault-word", "Rita"});
//   QVERIFY2(service.isReady(), qPrintable(service.errorText()));
//   settings.setValue(SettingsKeys::ServiceBase, service.base());
//   ... QCOMPARE(service.logLines(), QStringList{"GET /lotto/get1.php?what=Estr&ver=2.3&pwd=0588000204
//   HTTP/1.1"});
//
// Without a --data argument it serves the sample folder tools/data-service/sample.

#include "process_start.h"

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#ifndef QUIB_DATA_SERVICE_PATH
#error "QUIB_DATA_SERVICE_PATH is set by tests/CMakeLists.txt when the data-service target exists"
#endif

class DataServiceFixture
{
public:
    static QString sampleDir() { return QStringLiteral(QUIB_SOURCE_DIR "/tools/data-service/sample"); }

    explicit DataServiceFixture(const QStringList &arguments = {}, int startTimeoutMs = 10000)
    {
        QStringList args = arguments;
        if (!args.contains(QStringLiteral("--data")))
            args << QStringLiteral("--data") << sampleDir();
        args << QStringLiteral("--log") << logPath() << QStringLiteral("--port") << QStringLiteral("0");
        start(args, startTimeoutMs);
    }

    ~DataServiceFixture() { stop(); }

    DataServiceFixture(const DataServiceFixture &) = delete;
    DataServiceFixture &operator=(const DataServiceFixture &) = delete;

    bool isReady() const { return m_port != 0; }
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/lotto", the value for the "ServiceBase" setting.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/lotto").arg(m_port); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    // The request lines received so far, one each.
    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast(); // after the last line end
        return lines;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    void start(const QStringList &args, int startTimeoutMs)
    {
        m_port = quint16(startAndWaitForLine(m_process, QStringLiteral(QUIB_DATA_SERVICE_PATH), args, "PORT ",
                                             startTimeoutMs, &m_error)
                             .toUInt());
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
