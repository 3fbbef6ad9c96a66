#include "shell/schedule_command.h"

#include "core/printable.h"
#include "shell/failure_notice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>

#include <initguid.h> // the Task Scheduler's class and interface ids, defined here

#include <taskschd.h>
#endif

namespace {
struct Outcome
{
    bool ran = false; // started and exited normally
    int code = -1;
    QString out;
    QString err;
};

Outcome runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    Outcome outcome;
    if (!tool.waitForStarted(10000)) {
        outcome.err = tool.errorString();
        return outcome;
    }
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished(5000);
        outcome.err = QStringLiteral("%1 non ha risposto entro un minuto").arg(program);
        return outcome;
    }
    outcome.ran = tool.exitStatus() == QProcess::NormalExit;
    outcome.code = tool.exitCode();
    outcome.out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    outcome.err = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
    return outcome;
}

// The tool's own words, on one line, for "could not ...: <why>.": its error lines without the
// reports of what it did before failing ("Created symlink ...", "Removed ...").
QString why(const Outcome &outcome)
{
    QStringList reasons;
    for (const QString &line : (outcome.err.isEmpty() ? outcome.out : outcome.err).split(QLatin1Char('\n'))) {
        QString text = line.trimmed();
        if (text.startsWith(QLatin1String("Created symlink")) || text.startsWith(QLatin1String("Removed ")))
            continue;
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty() && !reasons.contains(text))
            reasons << text;
    }
    if (reasons.isEmpty())
        return QStringLiteral("codice di uscita %1").arg(outcome.code);
    return printable(reasons.join(QStringLiteral("; ")));
}

void writeLine(std::FILE *to, const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

const QString onLine = QStringLiteral("Aggiornamento automatico attivato: ogni sera dalle 20:30 alle 23:30.");
const QString offLine = QStringLiteral("Aggiornamento automatico disattivato.");
const QString activeLine =
    QStringLiteral("Aggiornamento automatico attivo: ogni sera dalle 20:30 alle 23:30.");
const QString inactiveLine = QStringLiteral("Aggiornamento automatico non attivo.");

QString cannot(const QString &action)
{
    if (action == QLatin1String("on"))
        return QStringLiteral("Impossibile attivare l'aggiornamento automatico: ");
    if (action == QLatin1String("off"))
        return QStringLiteral("Impossibile disattivare l'aggiornamento automatico: ");
    return QStringLiteral("Impossibile sapere se l'aggiornamento automatico è attivo: ");
}

QString xmlEscaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

#ifdef Q_OS_WIN
// Always running on Windows; in a fresh Wine prefix it starts on demand, and only schtasks
// demands it.
bool startSchedulerService()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE scheduler = OpenServiceW(manager, L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS);
    bool running = false;
    if (scheduler) {
        StartServiceW(scheduler, 0, nullptr);
        for (int i = 0; i < 50 && !running; ++i) {
            SERVICE_STATUS status{};
            running = QueryServiceStatus(scheduler, &status) && status.dwCurrentState == SERVICE_RUNNING;
            if (!running)
                Sleep(100);
        }
        CloseServiceHandle(scheduler);
    }
    CloseServiceHandle(manager);
    return running;
}

// Asked of the Task Scheduler itself: `schtasks /Query` answers in the system's language, and
// Wine's has none. Empty with why it could not be asked.
std::optional<bool> taskRegistered(const QString &name, QString *why)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::optional<bool> found;
    ITaskService *service = nullptr;
    ITaskFolder *folder = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                  reinterpret_cast<void **>(&service));
    if (SUCCEEDED(hr)) {
        VARIANT none;
        VariantInit(&none);
        hr = service->Connect(none, none, none, none);
        if (hr == SCHED_E_SERVICE_NOT_RUNNING && startSchedulerService())
            hr = service->Connect(none, none, none, none);
    }
    BSTR root = SysAllocString(L"\\");
    if (SUCCEEDED(hr))
        hr = service->GetFolder(root, &folder);
    if (SUCCEEDED(hr)) {
        BSTR taskName = SysAllocString(reinterpret_cast<const wchar_t *>(name.utf16()));
        IRegisteredTask *task = nullptr;
        const HRESULT got = folder->GetTask(taskName, &task);
        SysFreeString(taskName);
        if (SUCCEEDED(got)) {
            task->Release();
            found = true;
        } else if (got == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
                   got == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
            found = false;
        } else {
            hr = got;
        }
    }
    SysFreeString(root);
    if (!found)
        *why = QStringLiteral("Utilità di pianificazione non raggiungibile (errore 0x%1)")
                   .arg(qulonglong(ulong(hr)), 8, 16, QLatin1Char('0'));
    if (folder)
        folder->Release();
    if (service)
        service->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return found;
}

const QString legacyTaskName = QStringLiteral("Quib aggiornamento automatico");

QString currentUserName()
{
    wchar_t name[256 + 1];
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size) || size == 0)
        return qEnvironmentVariable("USERNAME");
    return QString::fromWCharArray(name, int(size) - 1);
}

// true with the line told; false with why it could not.
bool switchSchedule(const QString &action, QString *line)
{
    const QString schtasks = QStringLiteral("schtasks.exe");
    const QString name = scheduledTaskName(currentUserName());
    if (action == QLatin1String("on")) {
        // A plain file in a folder of its own: schtasks could not open a QTemporaryFile's.
        QTemporaryDir folder;
        QFile definition(folder.filePath(QStringLiteral("quib-task.xml")));
        // The Task Scheduler reads the definition as UTF-16, as it writes them.
        const QString xml =
            taskDefinitionXml(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
        QByteArray bytes("\xff\xfe", 2);
        bytes.append(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        if (!folder.isValid() || !definition.open(QIODevice::WriteOnly) ||
            definition.write(bytes) != bytes.size()) {
            *line = definition.errorString();
            return false;
        }
        definition.close();
        const Outcome created =
            runTool(schtasks, {QStringLiteral("/Create"), QStringLiteral("/F"), QStringLiteral("/TN"), name,
                               QStringLiteral("/XML"), QDir::toNativeSeparators(definition.fileName())});
        if (!created.ran || created.code != 0) {
            *line = why(created);
            return false;
        }
        // The one task of older versions would run the update a second time.
        QString ignored;
        if (taskRegistered(legacyTaskName, &ignored).value_or(false))
            runTool(schtasks,
                    {QStringLiteral("/Delete"), QStringLiteral("/F"), QStringLiteral("/TN"), legacyTaskName});
        *line = onLine;
        return true;
    }
    // An upgrade from an older version keeps its task, named for all users: it counts as this
    // user's until switched off or on again.
    QStringList present;
    for (const QString &task : {name, legacyTaskName}) {
        const std::optional<bool> registered = taskRegistered(task, line);
        if (!registered)
            return false;
        if (*registered)
            present << task;
    }
    if (action == QLatin1String("status")) {
        *line = present.isEmpty() ? inactiveLine : activeLine;
        return true;
    }
    for (const QString &task : std::as_const(present)) {
        const Outcome deleted =
            runTool(schtasks, {QStringLiteral("/Delete"), QStringLiteral("/F"), QStringLiteral("/TN"), task});
        if (!deleted.ran || deleted.code != 0) {
            *line = why(deleted);
            return false;
        }
    }
    *line = offLine;
    return true;
}
#else
Outcome systemctl(const QStringList &arguments)
{
    return runTool(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
}

const QString timer = QStringLiteral("quib-update.timer");

// Empty when this user's manager answers; otherwise why not. Without one (su, ssh without
// lingering) systemctl would still switch the unit's files, so nothing is asked of it then.
QString managerProblem()
{
    const Outcome asked = systemctl({QStringLiteral("show"), QStringLiteral("--property=Version")});
    if (asked.ran && asked.code == 0)
        return QString();
    return QStringLiteral("il gestore dei servizi dell'utente (systemd --user) non risponde (%1)")
        .arg(why(asked));
}

// The state as the manager tells it; false with why it could not.
bool scheduleState(QString *line)
{
    // "is-active" answers 3 for a timer that is not running; only a failure to ask is an error.
    const Outcome enabled = systemctl({QStringLiteral("is-enabled"), timer});
    const Outcome active = systemctl({QStringLiteral("is-active"), timer});
    const QString state = active.out.section(QLatin1Char('\n'), 0, 0);
    if (!active.ran || (active.code != 0 && state.isEmpty())) {
        *line = why(active);
        return false;
    }
    if (state == QLatin1String("active"))
        *line = activeLine;
    else if (enabled.ran && enabled.code == 0)
        *line = QStringLiteral("Aggiornamento automatico attivato ma fermo (quib-update.timer: %1).")
                    .arg(printable(state));
    else
        *line = inactiveLine;
    return true;
}

bool switchSchedule(const QString &action, QString *line)
{
    if (const QString problem = managerProblem(); !problem.isEmpty()) {
        *line = problem;
        if (action != QLatin1String("status"))
            *line += QStringLiteral("; nulla è stato cambiato");
        return false;
    }
    if (action == QLatin1String("status"))
        return scheduleState(line);
    const bool on = action == QLatin1String("on");
    const Outcome done = systemctl(
        {on ? QStringLiteral("enable") : QStringLiteral("disable"), QStringLiteral("--now"), timer});
    if (done.ran && done.code == 0) {
        *line = on ? onLine : offLine;
        return true;
    }
    // Half done is possible (the unit's link made, the timer not started): say what it is now.
    *line = why(done);
    QString now;
    if (scheduleState(&now))
        *line += QStringLiteral(". Ora: ") + now.chopped(1);
    return false;
}
#endif
} // namespace

QString scheduledTaskName(const QString &userName)
{
    // A task name is a path in the Task Scheduler: no folder separators, nothing a file name
    // cannot hold.
    QString user;
    for (const QChar c : userName)
        user += c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    return QStringLiteral("Quib aggiornamento automatico (%1)").arg(user);
}

QString taskDefinitionXml(const QString &program)
{
    const QString command = xmlEscaped(program);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
               "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
               "  <RegistrationInfo>\r\n"
               "    <Description>Quib: aggiorna il pannello ogni sera</Description>\r\n"
               "  </RegistrationInfo>\r\n"
               "  <Triggers>\r\n"
               "    <CalendarTrigger>\r\n"
               "      <StartBoundary>2024-01-01T20:30:00</StartBoundary>\r\n"
               "      <Repetition>\r\n"
               "        <Interval>PT30M</Interval>\r\n"
               "        <Duration>PT3H1M</Duration>\r\n"
               "        <StopAtDurationEnd>false</StopAtDurationEnd>\r\n"
               "      </Repetition>\r\n"
               "      <ScheduleByDay>\r\n"
               "        <DaysInterval>1</DaysInterval>\r\n"
               "      </ScheduleByDay>\r\n"
               "      <Enabled>true</Enabled>\r\n"
               "    </CalendarTrigger>\r\n"
               "  </Triggers>\r\n"
               "  <Principals>\r\n"
               "    <Principal id=\"Author\">\r\n"
               "      <LogonType>InteractiveToken</LogonType>\r\n"
               "      <RunLevel>LeastPrivilege</RunLevel>\r\n"
               "    </Principal>\r\n"
               "  </Principals>\r\n"
               "  <Settings>\r\n"
               "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
               "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
               "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
               "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
               "    <ExecutionTimeLimit>PT15M</ExecutionTimeLimit>\r\n"
               "    <Enabled>true</Enabled>\r\n"
               "  </Settings>\r\n"
               "  <Actions Context=\"Author\">\r\n"
               "    <Exec>\r\n"
               "      <Command>%1</Command>\r\n"
               "      <Arguments>--update --if-needed --notify</Arguments>\r\n"
               "    </Exec>\r\n"
               "  </Actions>\r\n"
               "</Task>\r\n")
        .arg(command);
}

namespace {
// From a Start-menu entry there is no console and no redirection: the line goes in a box.
// True when it was shown that way instead of being written.
bool shownInBox(const QString &line, bool done)
{
#ifdef Q_OS_WIN
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleWindow() || (handle && handle != INVALID_HANDLE_VALUE))
        return false;
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(line.utf16()), L"Quib",
                MB_OK | (done ? MB_ICONINFORMATION : MB_ICONWARNING));
    return true;
#else
    Q_UNUSED(line)
    Q_UNUSED(done)
    return false;
#endif
}
} // namespace

int runScheduleCommand(const QString &action, bool notify, std::FILE *out, std::FILE *err)
{
    QString line;
    const bool done = switchSchedule(action, &line);
    if (!done)
        line = cannot(action) + line + QLatin1Char('.');
    // The desktop entry's actions have no terminal to show the line: they ask for a notification.
    if (notify)
        sendNotice(QStringLiteral("Quib: aggiornamento automatico"), line, NoticeUrgency::Normal);
    if (!shownInBox(line, done))
        writeLine(done ? out : err, done ? line : QStringLiteral("quib: ") + line);
    return done ? 0 : 1;
}
