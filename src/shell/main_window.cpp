#include "shell/main_window.h"

#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "panel_link/port_mapping.h"
#include "session/plain_outcome.h"
#include "shell/banner_link.h"
#include "shell/frm_help.h"
#include "shell/list_ports_command.h"
#include "shell/regular_file.h"
#include "widgets/accessible_roles.h"
#include "widgets/plain_text_box.h"
#include "widgets/shortcut_button.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResource>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString statKey = QStringLiteral("stat");
const QString comKey = QStringLiteral("COM");
const QString dataKey = QStringLiteral("data");
const QString invitation = QStringLiteral("Premere il pulsante 'Aggiorna pannello' per prelevare i dati da "
                                          "internet e trasmetterli al pannello.\r\n");
const QString closingText = QStringLiteral("Chiusura al termine dell'invio in corso...");
const QString linkCursorResource = QStringLiteral(":/cursors/link.png");
constexpr int lastListedPort = 15;
const QSize bannerBox(360, 72);
// Drawn at the size it is shown: no scaling at start-up.
constexpr int logoSide = 72;
const QString logoResource = QStringLiteral(":/icons/quib-72.argb");
const QString logoResource2x = QStringLiteral(":/icons/quib-144.argb");

// The picture as raw pixels (resources/render-images.sh makes them from the PNG files):
// decoding a PNG first loads the list of image plugins and touches libpng and zlib, all
// before the first paint. Null if the resource is not what the name says.
QImage rawPicture(const QString &path, int side)
{
    const QResource resource(path);
    const qsizetype bytesPerLine = qsizetype(side) * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() != bytesPerLine * side)
        return {};
    // The bytes stay where the resource has them: the pixmap made from this is a copy.
    return QImage(resource.data(), side, side, bytesPerLine, QImage::Format_ARGB32);
}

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
    static const QHash<QString, QString> roles = {{statKey, QStringLiteral("Stato")},
                                                  {comKey, QStringLiteral("Porta")},
                                                  {dataKey, QStringLiteral("Data")}};
    const QString text = label->text().simplified();
    const QString role = roles.value(label->objectName());
    label->setAccessibleName(text.isEmpty() ? role : role + QStringLiteral(": ") + text);
}

// The chooser's entries keep the bare number as their text (what the combo shows and what a
// choice reads); the list draws the whole entry, device and state included.
constexpr int entryRole = Qt::UserRole + 1;
class PortEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString entry = index.data(entryRole).toString();
        if (!entry.isEmpty())
            option->text = entry;
    }
};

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

    buildStatusBar();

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

    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &MainWindow::showDate);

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

    cmbCOM = new QComboBox(central);
    cmbCOM->setObjectName(QStringLiteral("cmbCOM"));
    nameComboByItsPurpose(cmbCOM);
    cmbCOM->setVisible(false);
    cmbCOM->setAccessibleName(QStringLiteral("Porta del pannello"));
    cmbCOM->setAccessibleDescription(QStringLiteral("Porta del pannello"));
    cmbCOM->setItemDelegate(new PortEntryDelegate(cmbCOM));
    connect(cmbCOM, &QComboBox::activated, this, &MainWindow::cmbCOM_Click);
}

void MainWindow::buildBanner(QWidget *central)
{
    imgBanner = new QLabel(central);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setFixedSize(bannerBox);
    imgBanner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    imgBanner->installEventFilter(this);
    imgBanner->setAccessibleName(QStringLiteral("Banner"));
    imgBanner->setAccessibleDescription(
        QStringLiteral("Un clic apre il collegamento del banner, se ce n'è uno"));
    // Reached by Tab only while it has a link to open (Enter or Space opens it).
    imgBanner->setFocusPolicy(Qt::NoFocus);
    // The design-time picture until a banner is loaded; made once, it is the window icon too.
    const qreal ratio = qGuiApp->devicePixelRatio();
    m_logo = QPixmap::fromImage(ratio > 1 ? rawPicture(logoResource2x, 2 * logoSide)
                                          : rawPicture(logoResource, logoSide));
    if (ratio > 1)
        m_logo.setDevicePixelRatio(2); // sharp at 200 %, the same size on the screen
    if (!m_logo.isNull())
        imgBanner->setPixmap(m_logo.deviceIndependentSize().height() <= bannerBox.height()
                                 ? m_logo
                                 : m_logo.scaled(bannerBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void MainWindow::buildStatusBar()
{
    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setSizeGripEnabled(false);
    sbStatusBar->setAccessibleName(QStringLiteral("Barra di stato"));
    setStatusBar(sbStatusBar);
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
}

void MainWindow::Form_Load()
{
    m_position.load(*this, m_settings);
    lblQuibVersion->setText(QStringLiteral("Versione: ") + m_state.gstrVersion);
    lblMsg->setText(QString());
    cmbCOM->clear();
    for (int port = 1; port <= lastListedPort; ++port)
        cmbCOM->addItem(QString::number(port));
    // The scan writes "AddrPanel" only when a panel answers; "COMport" then holds its port.
    if (m_settings.contains(SettingsKeys::AddrPanel))
        m_panelFoundPort = m_panel.port;
    showPortInChooser();
    txtStat->setText(invitation);
    imgBanner->setVisible(true);
    if (QFile::exists(m_state.gstrBannerPath))
        loadBannerPicture(m_state.gstrBannerPath);
    showDate();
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
    } else if (watched == imgBanner && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            imgBanner_Click();
            return true;
        }
    } else if (watched == imgBanner &&
               (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress)) {
        // The release after a double-click is the second half of one gesture, not a click.
        m_bannerDoubleClick = event->type() == QEvent::MouseButtonDblClick;
    } else if (watched == imgBanner && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool secondOfDouble = std::exchange(m_bannerDoubleClick, false);
        if (!secondOfDouble && mouse->button() == Qt::LeftButton &&
            imgBanner->rect().contains(mouse->position().toPoint()))
            imgBanner_Click();
    } else if (watched == m_comPanel && event->type() == QEvent::ToolTip && m_comTipPort > 0) {
        m_comPanel->setToolTip(devicePathForPort(m_comTipPort, m_settings));
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               (watched == m_statPanel || watched == m_comPanel || watched == m_dataPanel)) {
        sbStatusBar_PanelDblClick(watched->objectName());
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
    m_announcedStep = -1;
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
    if (key == comKey)
        ShowPortList();
}

void MainWindow::notePanelFound()
{
    m_panelFoundPort = m_panel.port;
}

void MainWindow::describePortsInChooser()
{
    const QStringList states = describePorts(m_settings);
    int widest = 0;
    for (int i = 0; i < cmbCOM->count(); ++i) {
        const int port = cmbCOM->itemText(i).toInt();
        QString entry = cmbCOM->itemText(i) + QStringLiteral(" \u2014 ") + states.value(port - 1);
        if (port == m_panelFoundPort)
            entry += QStringLiteral("  \u25c0 pannello trovato qui");
        cmbCOM->setItemData(i, entry, entryRole);
        cmbCOM->setItemData(i, entry, Qt::AccessibleTextRole);
        cmbCOM->setItemData(i, entry, Qt::ToolTipRole);
        widest = qMax(widest, cmbCOM->view()->fontMetrics().horizontalAdvance(entry));
    }
    // The list opens as wide as its longest entry, not as the combo box.
    cmbCOM->view()->setMinimumWidth(widest + 4 * cmbCOM->view()->fontMetrics().averageCharWidth() +
                                    cmbCOM->view()->verticalScrollBar()->sizeHint().width());
}

void MainWindow::ShowPortList()
{
    describePortsInChooser();
    showPortInChooser();
    cmbCOM->setVisible(true);
    cmbCOM->setFocus();
}

void MainWindow::showComPanel()
{
    setPanelText(comKey, QStringLiteral(" COM:") + QString::number(m_panel.port) + QStringLiteral(" "));
}

void MainWindow::showPortInChooser()
{
    const int port = m_panel.port;
    if (port >= 1 && port <= cmbCOM->count()) {
        cmbCOM->setCurrentIndex(port - 1);
    } else {
        // A port beyond the list still shows its number.
        cmbCOM->setCurrentIndex(-1);
        cmbCOM->setPlaceholderText(QString::number(port));
    }
}

void MainWindow::showDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Italian like every other text of the program, whatever the system's locale.
    m_dataPanel->setText(now.date().toString(QStringLiteral("dd/MM/yyyy")));
    nameStatusPanel(m_dataPanel);
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0, 1));
    m_midnight.start(int(std::clamp<qint64>(now.msecsTo(midnight), 1000, 24 * 3600 * 1000)));
}

void MainWindow::noteWindowOpened(QWidget *window)
{
    m_openedWindows.removeAll(QPointer<QWidget>(window));
    m_openedWindows.removeAll(QPointer<QWidget>());
    m_openedWindows.append(window);
}

QLabel *MainWindow::panel(const QString &key) const
{
    if (key == statKey)
        return m_statPanel;
    if (key == comKey)
        return m_comPanel;
    if (key == dataKey)
        return m_dataPanel;
    return nullptr;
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

void MainWindow::StatusBarAdapter::setPanelText(const QString &key, const QString &text)
{
    m_window.setPanelText(key, text);
}

QString MainWindow::StatusBarAdapter::panelText(const QString &key) const
{
    const QLabel *label = m_window.panel(key);
    return label ? label->text() : QString();
}

bool MainWindow::BannerAdapter::loadBannerPicture(const QString &path)
{
    return m_window.loadBannerPicture(path);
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
    m_statPanel->setAccessibleName(QStringLiteral("Stato: ") + said);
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

void MainWindow::announceStep()
{
    if (m_sessionSteps <= 0 || m_sessionDone == m_announcedStep)
        return;
    m_announcedStep = m_sessionDone;
    const QStringList lines = txtStat->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString step = lines.isEmpty() ? QString() : lines.last().trimmed();
    m_scanProgress->setAccessibleName(QStringLiteral("Avanzamento: passo %1 di %2%3")
                                          .arg(m_sessionDone + 1)
                                          .arg(m_sessionSteps)
                                          .arg(step.isEmpty() ? QString() : QStringLiteral(", ") + step));
}

void MainWindow::setPanelText(const QString &key, const QString &text)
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

void MainWindow::StatusBarAdapter::setScanProgress(int port, int total)
{
    m_window.m_scanPort = total > 0 ? port : -1;
    m_window.m_scanTotal = total;
    m_window.showProgress();
}

void MainWindow::StatusBarAdapter::setProgress(int done, int total)
{
    m_window.m_sessionDone = done;
    m_window.m_sessionSteps = done < 0 ? 0 : qMax(total, 0);
    m_window.showProgress();
    m_window.announceStep();
}

void MainWindow::StatusBarAdapter::setBusy(bool on)
{
    // Only the pointer says so: the window stays usable. The log's own I-beam would hide it.
    QWidget *logArea = m_window.txtStat->viewport();
    if (on) {
        m_window.setCursor(Qt::BusyCursor);
        logArea->setCursor(Qt::BusyCursor);
    } else {
        m_window.unsetCursor();
        logArea->setCursor(Qt::IBeamCursor);
    }
}

void MainWindow::showProgress()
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

bool MainWindow::loadBannerPicture(const QString &path)
{
    // Read through the one bounded, non-blocking reader of the data folder: a FIFO there must
    // not stop the window from ever appearing.
    const std::optional<QByteArray> bytes = readRegularFile(path, BannerPictureLimit);
    if (!bytes)
        return false;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    m_banner = bannerPixmap(image, bannerBox, imgBanner->devicePixelRatioF());
    imgBanner->setPixmap(m_banner);
    return true;
}

QPixmap bannerPixmap(const QImage &image, QSize box, qreal ratio)
{
    if (image.isNull() || box.isEmpty())
        return {};
    if (!(ratio > 0))
        ratio = 1.0;
    // Its place is measured in the layout's units; it is scaled once, straight to the
    // screen's pixels, so the painter draws it 1:1 at any scale factor.
    QSize shown = image.size();
    if (shown.width() > box.width() || shown.height() > box.height())
        shown = shown.scaled(box, Qt::KeepAspectRatio);
    const QSize pixels = (QSizeF(shown.expandedTo(QSize(1, 1))) * ratio).toSize();
    QPixmap pixmap = QPixmap::fromImage(
        pixels == image.size() ? image
                               : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void MainWindow::BannerAdapter::showBanner()
{
    m_window.imgBanner->setVisible(true);
    m_window.lblQuibVersion->setVisible(false);
}

void MainWindow::BannerAdapter::setLinkCursor(bool on)
{
    QLabel *banner = m_window.imgBanner;
    banner->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (on)
        QWidget::setTabOrder(banner, m_window.txtStat); // a control without focus had no place
    banner->setAccessibleName(on ? QStringLiteral("Banner, collegamento: Invio per aprirlo")
                                 : QStringLiteral("Banner"));
    if (!on) {
        banner->unsetCursor();
        return;
    }
    const QPixmap cursor(linkCursorResource);
    // The hand's fingertip is the hot spot, not the middle of the picture.
    m_window.imgBanner->setCursor(cursor.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(cursor, 12, 1));
}
