#include "shell/status_panels.h"

#include "panel_link/port_mapping.h"
#include "widgets/plain_text_box.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

namespace {
QLabel *statusPanelLabel(QWidget *parent, const QString &key)
{
    auto *label = new QLabel(parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// n of " COM:n " (decimal digits only), 0 for any other text.
int portInComText(const QString &text)
{
    static const QString head = QStringLiteral(" COM:");
    if (!text.startsWith(head) || !text.endsWith(QLatin1Char(' ')) || text.size() <= head.size() + 1)
        return 0;
    const QStringView digits = QStringView(text).sliced(head.size(), text.size() - head.size() - 1);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const int port = digits.toInt(&ok);
    return ok ? port : 0;
}

// A screen reader reads the panel's role and its text, without the padding.
void nameStatusPanel(QLabel *label)
{
    static const QHash<QString, QString> roles = {{StatusPanels::statKey, QStringLiteral("Stato")},
                                                  {StatusPanels::comKey, QStringLiteral("Porta")},
                                                  {StatusPanels::dataKey, QStringLiteral("Data")}};
    const QString text = label->text().simplified();
    const QString role = roles.value(label->objectName());
    label->setAccessibleName(text.isEmpty() ? role : role + QStringLiteral(": ") + text);
}
} // namespace

StatusPanels::StatusPanels(const SettingsStore &settings) : m_settings(settings)
{
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &StatusPanels::showDate);
}

QStatusBar *StatusPanels::build(QMainWindow *window, PlainTextBox *log)
{
    m_window = window;
    m_log = log;
    auto *sbStatusBar = new QStatusBar(window);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setSizeGripEnabled(false);
    sbStatusBar->setAccessibleName(QStringLiteral("Barra di stato"));
    window->setStatusBar(sbStatusBar);
    m_statPanel = statusPanelLabel(sbStatusBar, statKey);
    m_statPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_comPanel = statusPanelLabel(sbStatusBar, comKey);
    // Wide enough for its usual texts, so the panels do not move while a search narrows down
    // the ports it still tries.
    const QFontMetrics metrics = m_comPanel->fontMetrics();
    int comWidth = 0;
    for (const char *text : {" NO PANEL ", " COM:255 ", " COM:1-7,9-15 "})
        comWidth = qMax(comWidth, metrics.horizontalAdvance(QLatin1String(text)));
    m_comPanel->setFixedWidth(comWidth + 2 * m_comPanel->frameWidth() + metrics.averageCharWidth());
    m_dataPanel = statusPanelLabel(sbStatusBar, dataKey);
    m_comPanel->installEventFilter(this);
    m_statPanel->installEventFilter(this);
    m_dataPanel->installEventFilter(this);
    m_scanProgress = new QProgressBar(sbStatusBar);
    m_scanProgress->setObjectName(QStringLiteral("scanProgress"));
    m_scanProgress->setFixedWidth(120);
    m_scanProgress->setTextVisible(false);
    m_scanProgress->setVisible(false);
    m_scanProgress->setAccessibleName(QStringLiteral("Avanzamento"));
    m_comPanel->setAccessibleDescription(
        QStringLiteral("La porta del pannello; doppio clic, Ctrl+P o F4 per sceglierne un'altra"));
    for (QLabel *label : {m_statPanel, m_comPanel, m_dataPanel})
        nameStatusPanel(label);
    sbStatusBar->addWidget(m_statPanel, 1);
    sbStatusBar->addPermanentWidget(m_scanProgress);
    sbStatusBar->addPermanentWidget(m_comPanel);
    sbStatusBar->addPermanentWidget(m_dataPanel);
    return sbStatusBar;
}

bool StatusPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_comPanel && event->type() == QEvent::ToolTip && m_comTipPort > 0) {
        m_comPanel->setToolTip(devicePathForPort(m_comTipPort, m_settings));
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               (watched == m_statPanel || watched == m_comPanel || watched == m_dataPanel)) {
        emit panelDoubleClicked(watched->objectName());
    }
    return QObject::eventFilter(watched, event);
}

void StatusPanels::showDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Italian like every other text of the program, whatever the system's locale.
    m_dataPanel->setText(now.date().toString(QStringLiteral("dd/MM/yyyy")));
    nameStatusPanel(m_dataPanel);
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0, 1));
    m_midnight.start(int(std::clamp<qint64>(now.msecsTo(midnight), 1000, 24 * 3600 * 1000)));
}

void StatusPanels::nameSessionEnd(const QString &said)
{
    m_statPanel->setAccessibleName(QStringLiteral("Stato: ") + said);
}

QLabel *StatusPanels::panel(const QString &key) const
{
    if (key == statKey)
        return m_statPanel;
    if (key == comKey)
        return m_comPanel;
    if (key == dataKey)
        return m_dataPanel;
    return nullptr;
}

void StatusPanels::setPanelText(const QString &key, const QString &text)
{
    QLabel *label = panel(key);
    if (!label)
        return;
    label->setText(text);
    nameStatusPanel(label);
    // The panel cuts a long text (the verdict): the whole of it is in the tooltip.
    if (label == m_statPanel)
        label->setToolTip(text.trimmed().isEmpty() ? QString() : text);
    // " COM:n " stays as it is; which device that is goes in the tooltip, looked up only when
    // the tooltip is asked for: reading the system's port list takes milliseconds, and a
    // scan changes this text a hundred times.
    if (label == m_comPanel) {
        m_comTipPort = portInComText(text);
        label->setToolTip(QString());
    }
}

QString StatusPanels::panelText(const QString &key) const
{
    const QLabel *label = panel(key);
    return label ? label->text() : QString();
}

void StatusPanels::setScanProgress(int port, int total)
{
    m_scanPort = total > 0 ? port : -1;
    m_scanTotal = total;
    showProgress();
}

void StatusPanels::setProgress(int done, int total)
{
    m_sessionDone = done;
    m_sessionSteps = done < 0 ? 0 : qMax(total, 0);
    showProgress();
    announceStep();
}

void StatusPanels::setBusy(bool on)
{
    // Only the pointer says so: the window stays usable. The log's own I-beam would hide it.
    QWidget *logArea = m_log->viewport();
    if (on) {
        m_window->setCursor(Qt::BusyCursor);
        logArea->setCursor(Qt::BusyCursor);
    } else {
        m_window->unsetCursor();
        logArea->setCursor(Qt::IBeamCursor);
    }
}

void StatusPanels::showProgress()
{
    QProgressBar *bar = m_scanProgress;
    const bool scanning = m_scanPort >= 0 && m_scanTotal > 0;
    if (m_sessionSteps <= 0) {
        // A scan on its own: port n of total.
        if (scanning) {
            bar->setRange(0, m_scanTotal);
            bar->setValue(qMin(m_scanPort, m_scanTotal));
        }
        bar->setVisible(scanning);
        return;
    }
    // The session's steps, the step under way filled by the scan's ports while it counts.
    constexpr int unit = 60;
    int value = qBound(0, m_sessionDone, m_sessionSteps) * unit;
    if (scanning && m_sessionDone < m_sessionSteps)
        value += unit * qBound(0, m_scanPort, m_scanTotal) / m_scanTotal;
    bar->setRange(0, m_sessionSteps * unit);
    bar->setValue(value);
    bar->setVisible(true);
}

void StatusPanels::announceStep()
{
    if (m_sessionSteps <= 0 || m_sessionDone == m_announcedStep)
        return;
    m_announcedStep = m_sessionDone;
    const QStringList lines = m_log->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString step = lines.isEmpty() ? QString() : lines.last().trimmed();
    m_scanProgress->setAccessibleName(QStringLiteral("Avanzamento: passo %1 di %2%3")
                                          .arg(m_sessionDone + 1)
                                          .arg(m_sessionSteps)
                                          .arg(step.isEmpty() ? QString() : QStringLiteral(", ") + step));
}
