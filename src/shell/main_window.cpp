#include "shell/main_window.h"

#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "session/plain_outcome.h"
#include "shell/banner_link.h"
#include "shell/frm_help.h"
#include "widgets/plain_text_box.h"
#include "widgets/shortcut_button.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString invitation = QStringLiteral("Premere il pulsante 'Aggiorna pannello' per prelevare i dati da "
                                          "internet e trasmetterli al pannello.\r\n");
const QString closingText = QStringLiteral("Chiusura al termine dell'invio in corso...");

QPushButton *button(QWidget *parent, const char *name, const QString &caption, QChar letter)
{
    auto *b = new ShortcutButton(caption, letter, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

MainWindow::MainWindow(ProgramState &state, PanelIdentity &panel, SettingsStore &settings,
                       DebugWindowAccess &debugWindow, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_panel(panel), m_settings(settings), m_debugWindow(debugWindow),
      m_position(SettingsKeys::MainLeft, SettingsKeys::MainTop), m_statusPanel(m_statusPanels)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quib"));
    buildControls();
    Form_Load();
}

MainWindow::~MainWindow()
{
    for (const QPointer<QWidget> &window : std::as_const(m_openedWindows)) {
        if (window && window != m_debugWindow.existing())
            delete window.data();
    }
}

void MainWindow::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);

    buildButtons(central);
    buildTexts(central);
    buildBanner(central);
    auto *top = new QHBoxLayout;
    top->addWidget(imgBanner);
    top->addStretch(1);
    top->addWidget(lblQuibVersion, 0, Qt::AlignRight | Qt::AlignBottom);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnHelp);
    buttons->addWidget(cmbCOM);
    buttons->addStretch(1);
    buttons->addWidget(btnChiudi);

    m_column = new QVBoxLayout(central);
    m_column->addLayout(top);
    m_column->addWidget(txtStat, 1);
    m_column->addWidget(lblMsg);
    m_column->addLayout(buttons);

    sbStatusBar = m_statusPanels.build(this, txtStat);
    connect(&m_statusPanels, &StatusPanels::panelDoubleClicked, this, &MainWindow::sbStatusBar_PanelDblClick);

    connect(btnDownload, &QPushButton::clicked, this, &MainWindow::btnDownload_Click);
    connect(btnChiudi, &QPushButton::clicked, this, &MainWindow::btnChiudi_Click);
    connect(btnHelp, &QPushButton::clicked, this, &MainWindow::btnHelp_Click);

    // Tab goes as the controls stand: the banner (when it has a link), the log, then the row of
    // buttons from left to right.
    setTabOrder(imgBanner, txtStat);
    setTabOrder(txtStat, btnDownload);
    setTabOrder(btnDownload, btnHelp);
    setTabOrder(btnHelp, cmbCOM);
    setTabOrder(cmbCOM, btnChiudi);
    // The keyboard's way to the port chooser and to the debug window's gesture.
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_F4)}) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this] {
            ShowPortList();
            if (cmbCOM->isEnabled())
                cmbCOM->showPopup();
        });
    }
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), this), &QShortcut::activated, this,
            [this] { lblQuibVersion_MouseDown(Qt::RightButton, Qt::ControlModifier); });

    resize(560, 380);
}

void MainWindow::buildButtons(QWidget *central)
{
    btnDownload = button(central, "btnDownload", QStringLiteral("Aggiorna pannello"), QLatin1Char('A'));
    btnChiudi = button(central, "btnChiudi", QStringLiteral("Esci"), QLatin1Char('E'));
    btnHelp = button(central, "btnHelp", QStringLiteral("Guida"), QLatin1Char('G'));
    btnDownload->setDefault(true);
    // The keyboard starts where the work is: Enter and Space there start an update.
    btnDownload->setFocus(Qt::OtherFocusReason);
}

// The progress log, the message label, the version label and the port chooser.
void MainWindow::buildTexts(QWidget *central)
{
    txtStat = new PlainTextBox(central);
    txtStat->setObjectName(QStringLiteral("txtStat"));
    txtStat->setReadOnly(true);
    txtStat->setFollowEnd(true);
    // Read-only, it still shows a caret when it has the focus, and Tab leaves it.
    txtStat->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtStat->setTabChangesFocus(true);
    txtStat->setAccessibleName(QStringLiteral("Avanzamento dell'aggiornamento"));
    txtStat->setAccessibleDescription(
        QStringLiteral("Le scritte che indicano la progressione dell'aggiornamento del pannello"));

    lblMsg = new QLabel(central);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    // Outside text of any length must not widen the window.
    lblMsg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblMsg->setMinimumHeight(2 * lblMsg->fontMetrics().lineSpacing());

    lblQuibVersion = new QLabel(central);
    lblQuibVersion->setObjectName(QStringLiteral("lblQuibVersion"));
    lblQuibVersion->setTextFormat(Qt::PlainText);
    lblQuibVersion->installEventFilter(this);

    cmbCOM = m_portChooser.build(central);
    connect(cmbCOM, &QComboBox::activated, this, &MainWindow::cmbCOM_Click);
}

void MainWindow::buildBanner(QWidget *central)
{
    imgBanner = m_bannerView.build(central, lblQuibVersion, txtStat);
    connect(&m_bannerView, &WindowBanner::clicked, this, &MainWindow::imgBanner_Click);
}

void MainWindow::Form_Load()
{
    m_position.load(*this, m_settings);
    lblQuibVersion->setText(QStringLiteral("Versione: ") + m_state.gstrVersion);
    lblMsg->setText(QString());
    m_portChooser.load();
    txtStat->setText(invitation);
    imgBanner->setVisible(true);
    if (QFile::exists(m_state.gstrBannerPath))
        m_bannerView.loadBannerPicture(m_state.gstrBannerPath);
    m_statusPanels.showDate();
}

void MainWindow::Form_Activate()
{
    showComPanel();
}

void MainWindow::Form_Unload()
{
    // Newest first; a window may already be gone.
    for (qsizetype i = m_openedWindows.size() - 1; i >= 0; --i) {
        if (QWidget *window = m_openedWindows[i])
            window->close();
    }
    m_openedWindows.clear();
    // The debug window also exists hidden, without ever being opened.
    if (frmVars *vars = m_debugWindow.existing())
        vars->close();

    if (!isMinimized()) {
        m_position.save(*this, m_settings);
        m_settings.setValue(SettingsKeys::COMport, QString::number(m_panel.port));
        m_settings.sync();
    }
    if (m_closeHandler)
        m_closeHandler();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_running && m_stopHandler) {
        // Closed now, the last window would end the event loops the session waits in, and
        // the panel would keep half a draw: the session stops first, then the window closes.
        event->ignore();
        m_closeWhenDone = true;
        m_statusPanel.holdMessage(closingText);
        m_stopHandler();
        return;
    }
    m_closeWhenDone = false;
    Form_Unload();
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame is known only once the window is shown.
    QTimer::singleShot(0, this, [this] { m_position.keepOnScreen(*this); });
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblQuibVersion && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        lblQuibVersion_MouseDown(mouse->button(), mouse->modifiers());
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::btnDownload_Click()
{
    // The session's waits keep handling events, so a second press can arrive mid-session.
    if (m_running || m_closeWhenDone || !m_updateRunner)
        return;
    // A disabled button hands the focus on to the next control, "Esci", where Space would
    // end the program: the progress log holds it meanwhile.
    const QWidget *focus = focusWidget();
    const bool parkFocus = !focus || focus == btnDownload || focus == btnChiudi;
    if (parkFocus)
        txtStat->setFocus(Qt::OtherFocusReason);
    hideOutcome();
    m_statusPanels.resetStepAnnouncement();
    {
        // The session owns its port: the chooser waits, as the button does.
        const QScopedValueRollback<bool> running(m_running, true);
        btnDownload->setEnabled(false);
        cmbCOM->setEnabled(false);
        m_updateRunner();
    }
    btnDownload->setEnabled(true);
    cmbCOM->setEnabled(true);
    if (m_closeWhenDone) {
        // Not from inside the click: the button's signal and the session are still unwinding.
        QTimer::singleShot(0, this, [this] {
            if (m_closeWhenDone)
                close();
        });
    } else {
        // After every session the next update is one key away, wherever the focus was parked.
        btnDownload->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::btnChiudi_Click()
{
    close();
}

void MainWindow::btnHelp_Click()
{
    auto *help = new frmHelp;
    noteWindowOpened(help);
    help->show();
}

void MainWindow::cmbCOM_Click(int index)
{
    const int port = cmbCOM->itemText(index).toInt();
    if (m_running || port < 1 || port > 255)
        return;
    m_panel.port = quint8(port);
    cmbCOM->setVisible(false);
    showComPanel();
}

void MainWindow::imgBanner_Click()
{
    const QUrl url = openableBannerLink(m_state.gstrBannerURL);
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void MainWindow::lblQuibVersion_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    if (button != Qt::RightButton || shift != Qt::ControlModifier)
        return;
    m_state.gblnDebugMode = true;
    frmVars &vars = m_debugWindow.instance();
    vars.show();
    vars.raise();
    vars.activateWindow();
    noteWindowOpened(&vars);
}

void MainWindow::sbStatusBar_PanelDblClick(const QString &key)
{
    if (key == StatusPanels::comKey)
        ShowPortList();
}

void MainWindow::ShowPortList()
{
    m_portChooser.open();
}

void MainWindow::showComPanel()
{
    m_statusPanels.setPanelText(
        StatusPanels::comKey, QStringLiteral(" COM:") + QString::number(m_panel.port) + QStringLiteral(" "));
}

void MainWindow::noteWindowOpened(QWidget *window)
{
    m_openedWindows.removeAll(QPointer<QWidget>(window));
    m_openedWindows.removeAll(QPointer<QWidget>());
    m_openedWindows.append(window);
}

QString MainWindow::ProgressLogAdapter::text() const
{
    return m_window.txtStat->text();
}

void MainWindow::ProgressLogAdapter::replace(const QString &text)
{
    m_window.txtStat->setText(text);
}

void MainWindow::ProgressLogAdapter::append(const QString &text)
{
    m_window.txtStat->append(text);
}

void MainWindow::setMessageCaption(const QString &text)
{
    // Bold from the first caption on: an empty label looks the same in either font, and
    // loading the bold face before the first paint costs start-up time and memory.
    if (!text.isEmpty() && !lblMsg->font().bold()) {
        QFont bold = lblMsg->font();
        bold.setBold(true);
        lblMsg->setFont(bold);
    }
    lblMsg->setText(text);
    // Two lines show; the whole message is one pointer away.
    lblMsg->setToolTip(text);
}

void MainWindow::buildOutcomeArea()
{
    m_outcomeArea = new QWidget(centralWidget());
    m_outcomeArea->setObjectName(QStringLiteral("outcomeArea"));
    m_outcomeIcon = new QLabel(m_outcomeArea);
    m_outcomeIcon->setObjectName(QStringLiteral("outcomeIcon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_outcomeIcon->setPixmap(style()
                                 ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                                 .pixmap(QSize(side, side), devicePixelRatioF()));
    m_outcomeIcon->setAlignment(Qt::AlignTop);
    m_outcomeIcon->setAccessibleName(QStringLiteral("Attenzione"));
    m_outcomeText = new QLabel(m_outcomeArea);
    m_outcomeText->setObjectName(QStringLiteral("outcomeText"));
    m_outcomeVerdict = new QLabel(m_outcomeArea);
    m_outcomeVerdict->setObjectName(QStringLiteral("outcomeVerdict"));
    for (QLabel *label : {m_outcomeText, m_outcomeVerdict}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QFont bold = m_outcomeText->font();
    bold.setBold(true);
    m_outcomeText->setFont(bold);
    auto *words = new QVBoxLayout;
    words->setContentsMargins(0, 0, 0, 0);
    words->addWidget(m_outcomeText);
    words->addWidget(m_outcomeVerdict);
    auto *row = new QHBoxLayout(m_outcomeArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_outcomeIcon, 0, Qt::AlignTop);
    row->addLayout(words, 1);
    m_column->insertWidget(m_column->indexOf(lblMsg), m_outcomeArea);
}

void MainWindow::hideOutcome()
{
    if (m_outcomeArea)
        m_outcomeArea->setVisible(false);
    lblMsg->setVisible(true);
}

void MainWindow::showSessionEnd(const SessionResult &result)
{
    const PlainOutcome outcome = plainOutcome(result);
    const bool shortOfDone = outcome.kind != PlainOutcome::Kind::Written;
    const QString said = shortOfDone ? outcome.sentence : QStringLiteral("Pannello aggiornato.");
    m_statusPanels.nameSessionEnd(said);
    if (!shortOfDone) {
        hideOutcome();
        return;
    }
    if (!m_outcomeArea)
        buildOutcomeArea();
    m_outcomeText->setText(outcome.sentence);
    m_outcomeVerdict->setText(outcome.verdict);
    m_outcomeVerdict->setVisible(!outcome.verdict.isEmpty());
    m_outcomeArea->setAccessibleName(outcome.sentence);
    m_outcomeArea->setAccessibleDescription(outcome.verdict);
    // Instead of the service's message, which would read as the outcome ("dati aggiornati").
    lblMsg->setVisible(false);
    m_outcomeArea->setVisible(true);
    QAccessibleEvent alert(m_outcomeArea, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
