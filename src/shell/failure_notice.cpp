#include "shell/failure_notice.h"

#include "core/version.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h> // needs windows.h first

#include <algorithm>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QVariantMap>
#endif

QString failureNoticeSummary()
{
    return QStringLiteral("Aggiornamento del pannello non riuscito");
}

#ifdef Q_OS_WIN
namespace {
template <size_t N> void copyInto(wchar_t (&to)[N], const QString &text)
{
    const std::wstring wide = text.left(int(N) - 1).toStdWString();
    std::fill(std::begin(to), std::end(to), L'\0');
    std::copy(wide.begin(), wide.end(), to);
}
} // namespace

QString noticeIdFile()
{
    return QString();
}

bool sendNotice(const QString &summary, const QString &body, NoticeUrgency urgency)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND window =
        CreateWindowExW(0, L"STATIC", L"Quib", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window)
        return false;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    icon.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!icon.hIcon)
        icon.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32515)); // IDI_WARNING
    icon.dwInfoFlags = urgency == NoticeUrgency::Critical ? NIIF_WARNING : NIIF_INFO;
    copyInto(icon.szTip, QStringLiteral("Quib"));
    copyInto(icon.szInfoTitle, summary);
    copyInto(icon.szInfo, body);
    const bool shown = Shell_NotifyIconW(NIM_ADD, &icon);
    if (shown) {
        // The balloon goes with its icon: leave it up long enough to be read or to reach the
        // notification centre.
        const ULONGLONG end = GetTickCount64() + 8000;
        MSG message;
        while (GetTickCount64() < end) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            Sleep(100);
        }
        Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    DestroyWindow(window);
    return shown;
}
#else
QString noticeIdFile()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Quib/notification-id");
}

namespace {
uint previousNoticeId()
{
    QFile file(noticeIdFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint id = file.read(32).trimmed().toUInt(&ok);
    return ok ? id : 0;
}

void keepNoticeId(uint id)
{
    const QString path = noticeIdFile();
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(id) + '\n');
        file.commit(); // when it cannot be kept, the next notification is a new one: no harm
    }
}
} // namespace

bool sendNotice(const QString &summary, const QString &body, NoticeUrgency urgency)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // Critical stays until read.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(uchar(urgency == NoticeUrgency::Critical ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), quibAppId());
    // A service that no longer knows the id (restarted since) gives a new one.
    call << QStringLiteral("Quib") << previousNoticeId() << quibAppId() << summary << body
         << QStringList() << hints << int(-1);
    // A service that does not answer must not hold the end of the run for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    if (const QVariant id = reply.arguments().value(0); id.metaType().id() == QMetaType::UInt)
        keepNoticeId(id.toUInt());
    return true;
}
#endif
