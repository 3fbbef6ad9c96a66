#include "debug/frm_vars.h"

#include "core/data_sets.h"
#include "core/identification_commands.h"
#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "widgets/accessible_roles.h"
#include "widgets/plain_text_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {
template <typename T> T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption)
{
    auto *l = named<QLabel>(parent, name);
    l->setTextFormat(Qt::PlainText);
    l->setText(caption);
    return l;
}

QLineEdit *lineBox(QWidget *parent, const char *name)
{
    auto *e = named<QLineEdit>(parent, name);
    // Replies and the message come from outside; keep every character.
    e->setMaxLength(std::numeric_limits<int>::max());
    return e;
}

PlainTextBox *textBox(QWidget *parent, const char *name)
{
    auto *b = named<PlainTextBox>(parent, name);
    b->setLineWrapMode(QPlainTextEdit::NoWrap);
    // No text of these holds a tab: Tab moves on, as in the main window.
    b->setTabChangesFocus(true);
    return b;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = named<QCheckBox>(parent, name);
    c->setText(caption);
    return c;
}

// A long text reads from its beginning.
void showFromStart(QLineEdit *box, const QString &text)
{
    box->setText(text);
    box->setCursorPosition(0);
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(caption);
    return b;
}
} // namespace

frmVars::frmVars(ProgramState &state, const PanelIdentity &panel, SettingsStore &settings, QWidget *parent)
    : QWidget(parent, Qt::Window), m_state(state), m_panel(panel), m_settings(settings),
      m_position(SettingsKeys::VarsLeft, SettingsKeys::VarsTop)
{
    setObjectName(QStringLiteral("frmVars"));
    installAccessibleRoles(); // a window of its own, not a filler
    setWindowTitle(QStringLiteral("debug window"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    Form_Load();
}

void frmVars::buildControls()
{
    buildOptions();
    buildSimulator();
    buildTexts();
    layOut();
    connect(chkDbgCOM, &QCheckBox::clicked, this, &frmVars::chkDbgCOM_Click);
    connect(chkDbgUseLocalFiles, &QCheckBox::clicked, this, &frmVars::chkDbgUseLocalFiles_Click);
    connect(cmdPanel1, &QPushButton::clicked, this, &frmVars::cmdPanel1_Click);
    connect(cmdPanel2, &QPushButton::clicked, this, &frmVars::cmdPanel2_Click);
    connect(cmdPanel3, &QPushButton::clicked, this, &frmVars::cmdPanel3_Click);

    // A window manager's title bar and borders are known only once the window is shown, too
    // late for its first size: room is left for them on a small screen.
    const QSize decoration(2 * 8, 40 + 8);
    const QSize room = screen() ? screen()->availableSize() - decoration : QSize(940, 600);
    resize(QSize(940, 600).boundedTo(room).expandedTo(minimumSizeHint()));
}

void frmVars::buildOptions()
{
    chkDbgUseLocalFiles = checkBox(this, "chkDbgUseLocalFiles",
                                   QStringLiteral("utilizza i dati locali senza collegarsi ad internet"));
    chkDbgEmulator =
        checkBox(this, "chkDbgEmulator", QStringLiteral("utilizza il simulatore di pannello ----->"));
    chkDbgCOM = checkBox(this, "chkDbgCOM", QStringLiteral("scrive sul pannello"));
}

// The preset buttons and the reply field of each identification command, in their frame.
void frmVars::buildSimulator()
{
    frResponces = named<QGroupBox>(this, "frResponces");
    frResponces->setTitle(QStringLiteral("simulatore di pannello"));
    cmdPanel1 = button(frResponces, "cmdPanel1", QStringLiteral("pannello Lotto, Superenalotto 060604"));
    cmdPanel2 = button(frResponces, "cmdPanel2", QStringLiteral("pannello Superenalotto 060604"));
    cmdPanel3 = button(frResponces, "cmdPanel3", QStringLiteral("pannello Superenalotto 2016"));
    Label1 = label(frResponces, "Label1", QStringLiteral("domanda"));
    Label2 = label(frResponces, "Label2", QStringLiteral("risposta del pannello"));
    QList<QLabel *> labels;
    for (const IdentificationCommand &row : identificationCommands())
        labels << label(frResponces, (QByteArrayLiteral("lbl") + row.command.toLatin1()).constData(),
                        row.command);
    QList<QLineEdit *> fields;
    for (const IdentificationCommand &row : identificationCommands()) {
        fields << lineBox(frResponces, (QByteArrayLiteral("txt") + row.command.toLatin1()).constData());
        m_singleLine.insert(row.replyBox, fields.last());
    }

    auto *replies = new QGridLayout(frResponces);
    replies->addWidget(cmdPanel1, 0, 0, 1, 2);
    replies->addWidget(cmdPanel2, 1, 0, 1, 2);
    replies->addWidget(cmdPanel3, 2, 0, 1, 2);
    replies->addWidget(Label1, 3, 0);
    replies->addWidget(Label2, 3, 1);
    for (int i = 0; i < fields.size(); ++i) {
        // Without a name of its own a field is read as its frame, "simulatore di pannello".
        fields[i]->setAccessibleName(QStringLiteral("risposta a ") + labels[i]->text());
        labels[i]->setBuddy(fields[i]);
        replies->addWidget(labels[i], 4 + i, 0);
        replies->addWidget(fields[i], 4 + i, 1);
    }
    replies->setRowStretch(4 + fields.size(), 1);
}

void frmVars::buildTexts()
{
    lblGstrAddrPanel = label(this, "lblGstrAddrPanel", QString());
    lblGstrAddrPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Single-line boxes first, then the multi-line ones, then their headings.
    for (const DataSet &set : dataSets())
        if (set.boxShape == BoxShape::SingleLine)
            m_singleLine.insert(set.box, lineBox(this, set.boxName));
    for (const DataSet &set : dataSets())
        if (set.boxShape == BoxShape::Columns)
            m_multiLine.insert(set.box, textBox(this, set.boxName));
    for (const DataSet &set : dataSets())
        if (set.heading)
            m_headings.insert(set.box, label(this, set.heading, QString()));
    for (const DataSet &set : dataSets()) {
        const bool column = set.boxShape == BoxShape::Columns;
        QWidget *box = column ? static_cast<QWidget *>(m_multiLine.value(set.box))
                              : static_cast<QWidget *>(m_singleLine.value(set.box));
        box->setAccessibleName(column ? QStringLiteral("dati ") + QString::fromUtf8(set.name)
                                      : QString::fromUtf8(set.name));
    }
    rtfDbg = textBox(this, "rtfDbg");
    rtfCOM = textBox(this, "rtfCOM");
    rtfDbg->setAccessibleName(QStringLiteral("registro di debug"));
    rtfCOM->setAccessibleName(QStringLiteral("traffico sulla porta seriale"));
    m_multiLine.insert(DebugBox::rtfDbg, rtfDbg);
    m_multiLine.insert(DebugBox::rtfCOM, rtfCOM);
}

void frmVars::layOut()
{
    auto *options = new QVBoxLayout;
    options->addWidget(chkDbgUseLocalFiles);
    options->addWidget(chkDbgCOM);
    auto *where = new QHBoxLayout;
    // The label takes the free space: with its size hint ignored it would otherwise get none.
    where->addWidget(lblGstrAddrPanel, 1);
    where->addWidget(chkDbgEmulator);
    options->addLayout(where);
    auto *data = new QGridLayout;
    int column = 0;
    for (const DataSet &set : dataSets()) {
        if (set.boxShape == BoxShape::SingleLine) {
            options->addWidget(m_singleLine.value(set.box));
            continue;
        }
        if (QLabel *heading = m_headings.value(set.box))
            data->addWidget(heading, 0, column);
        data->addWidget(m_multiLine.value(set.box), 1, column);
        ++column;
    }
    data->addWidget(rtfDbg, 2, 0);
    data->addWidget(rtfCOM, 2, 1, 1, column - 1);
    data->setRowStretch(1, 3);
    data->setRowStretch(2, 2);

    auto *left = new QVBoxLayout;
    left->addLayout(options);
    left->addLayout(data, 1);

    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(frResponces);
}

void frmVars::Form_Load()
{
    m_position.load(*this, m_settings);
    lblGstrAddrPanel->setText(m_panel.addressLetter + QStringLiteral(" su COM") +
                              QString::number(m_panel.port));
    for (QLabel *heading : std::as_const(m_headings))
        heading->clear();
    for (const DataSet &set : dataSets())
        setText(set.box, set.testText());
    chkDbgCOM->setChecked(m_state.writeToPanel);
    setDataBoxesEditable(chkDbgUseLocalFiles->isChecked());
    rtfDbg->setText(QString());
    rtfCOM->setText(DebugDefaults::comText());
}

void frmVars::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_position.save(*this, m_settings);
    emit unloaded();
}

void frmVars::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window is shown.
    QTimer::singleShot(0, this, [this] { m_position.keepOnScreen(*this); });
}

void frmVars::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void frmVars::chkDbgCOM_Click()
{
    m_state.writeToPanel = chkDbgCOM->isChecked();
}

void frmVars::chkDbgUseLocalFiles_Click()
{
    setDataBoxesEditable(chkDbgUseLocalFiles->isChecked());
}

void frmVars::setDataBoxesEditable(bool on)
{
    // Read-only boxes look it: the window's colour behind the text, as a disabled box has.
    for (const DataSet &set : dataSets()) {
        if (set.boxShape != BoxShape::Columns)
            continue;
        PlainTextBox *box = m_multiLine.value(set.box);
        box->setReadOnly(!on);
        box->viewport()->setBackgroundRole(on ? QPalette::Base : QPalette::Window);
    }
}

void frmVars::setReplies(const QHash<QString, QString> &replies)
{
    for (const IdentificationCommand &row : identificationCommands())
        showFromStart(m_singleLine.value(row.replyBox), replies.value(row.command));
}

void frmVars::cmdPanel1_Click()
{
    setReplies({{PanelCommands::SLRPRE, QStringLiteral("P0588000204OK")},
                {PanelCommands::SLVE, QStringLiteral("V2005092205OK")},
                {PanelCommands::SJVE, QStringLiteral("V200608023OK")}});
}

void frmVars::cmdPanel2_Click()
{
    setReplies({{PanelCommands::SJPE, QStringLiteral("P0123456789OK")},
                {PanelCommands::SJVE, QStringLiteral("V2006060403OK")}});
}

void frmVars::cmdPanel3_Click()
{
    setReplies({{PanelCommands::SJPE, QStringLiteral("P0300000009OK")},
                {PanelCommands::SJVE, QStringLiteral("V2016000001OK")}});
}

PlainTextBox *frmVars::multiLineBox(DebugBox box) const
{
    return m_multiLine.value(box);
}

QLineEdit *frmVars::singleLineBox(DebugBox box) const
{
    return m_singleLine.value(box);
}

QString frmVars::text(DebugBox box) const
{
    if (PlainTextBox *b = multiLineBox(box))
        return b->text();
    if (QLineEdit *e = singleLineBox(box))
        return e->text();
    return QString();
}

void frmVars::setText(DebugBox box, const QString &text)
{
    if (PlainTextBox *b = multiLineBox(box))
        b->setText(text);
    else if (QLineEdit *e = singleLineBox(box))
        showFromStart(e, text);
}

void frmVars::append(DebugBox box, const QString &text)
{
    if (PlainTextBox *b = multiLineBox(box))
        b->append(text);
    else if (QLineEdit *e = singleLineBox(box))
        showFromStart(e, e->text() + text);
}

bool frmVars::isChecked(DebugOption option) const
{
    switch (option) {
    case DebugOption::chkDbgUseLocalFiles:
        return chkDbgUseLocalFiles->isChecked();
    case DebugOption::chkDbgEmulator:
        return chkDbgEmulator->isChecked();
    case DebugOption::chkDbgCOM:
        return chkDbgCOM->isChecked();
    }
    return false;
}
