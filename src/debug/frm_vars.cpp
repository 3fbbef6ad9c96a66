#include "debug/frm_vars.h"

#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "widgets/plain_text_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

    resize(940, 600);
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
    lblSLPE = label(frResponces, "lblSLPE", QStringLiteral("SLPE"));
    lblSLRPRE = label(frResponces, "lblSLRPRE", QStringLiteral("SLRPRE"));
    lblSJPE = label(frResponces, "lblSJPE", QStringLiteral("SJPE"));
    lblSPE = label(frResponces, "lblSPE", QStringLiteral("SPE"));
    lblSRPRE = label(frResponces, "lblSRPRE", QStringLiteral("SRPRE"));
    lblSLVE = label(frResponces, "lblSLVE", QStringLiteral("SLVE"));
    lblSJVE = label(frResponces, "lblSJVE", QStringLiteral("SJVE"));
    txtSLPE = lineBox(frResponces, "txtSLPE");
    txtSLRPRE = lineBox(frResponces, "txtSLRPRE");
    txtSJPE = lineBox(frResponces, "txtSJPE");
    txtSPE = lineBox(frResponces, "txtSPE");
    txtSRPRE = lineBox(frResponces, "txtSRPRE");
    txtSLVE = lineBox(frResponces, "txtSLVE");
    txtSJVE = lineBox(frResponces, "txtSJVE");

    auto *replies = new QGridLayout(frResponces);
    replies->addWidget(cmdPanel1, 0, 0, 1, 2);
    replies->addWidget(cmdPanel2, 1, 0, 1, 2);
    replies->addWidget(cmdPanel3, 2, 0, 1, 2);
    replies->addWidget(Label1, 3, 0);
    replies->addWidget(Label2, 3, 1);
    const QList<QPair<QLabel *, QLineEdit *>> rows = {
        {lblSLPE, txtSLPE},   {lblSLRPRE, txtSLRPRE}, {lblSJPE, txtSJPE}, {lblSPE, txtSPE},
        {lblSRPRE, txtSRPRE}, {lblSLVE, txtSLVE},     {lblSJVE, txtSJVE},
    };
    for (int i = 0; i < rows.size(); ++i) {
        replies->addWidget(rows[i].first, 4 + i, 0);
        replies->addWidget(rows[i].second, 4 + i, 1);
    }
    replies->setRowStretch(4 + rows.size(), 1);
}

void frmVars::buildTexts()
{
    lblGstrAddrPanel = label(this, "lblGstrAddrPanel", QString());
    lblGstrAddrPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    txtMsg = lineBox(this, "txtMsg");
    rtfEstr = textBox(this, "rtfEstr");
    rtfRita = textBox(this, "rtfRita");
    rtfSupe = textBox(this, "rtfSupe");
    lblEstr = label(this, "lblEstr", QString());
    lblRita = label(this, "lblRita", QString());
    lblSupe = label(this, "lblSupe", QString());
    rtfDbg = textBox(this, "rtfDbg");
    rtfCOM = textBox(this, "rtfCOM");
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
    options->addWidget(txtMsg);

    auto *data = new QGridLayout;
    const QList<QPair<QLabel *, PlainTextBox *>> boxes = {
        {lblEstr, rtfEstr}, {lblRita, rtfRita}, {lblSupe, rtfSupe}};
    for (int i = 0; i < boxes.size(); ++i) {
        data->addWidget(boxes[i].first, 0, i);
        data->addWidget(boxes[i].second, 1, i);
    }
    data->addWidget(rtfDbg, 2, 0);
    data->addWidget(rtfCOM, 2, 1, 1, 2);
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
    lblEstr->clear();
    rtfEstr->setText(DebugDefaults::estrText());
    lblRita->clear();
    rtfRita->setText(DebugDefaults::ritaText());
    lblSupe->clear();
    rtfSupe->setText(DebugDefaults::supeText());
    showFromStart(txtMsg, DebugDefaults::messageText());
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
    for (PlainTextBox *box : {rtfEstr, rtfRita, rtfSupe}) {
        box->setReadOnly(!on);
        box->viewport()->setBackgroundRole(on ? QPalette::Base : QPalette::Window);
    }
}

// Reply fields in the order SLPE, SLRPRE, SJPE, SPE, SRPRE, SLVE, SJVE.
void frmVars::setReplies(const QStringList &replies)
{
    const QList<QLineEdit *> fields = {txtSLPE, txtSLRPRE, txtSJPE, txtSPE, txtSRPRE, txtSLVE, txtSJVE};
    for (int i = 0; i < fields.size(); ++i)
        showFromStart(fields[i], replies.value(i));
}

void frmVars::cmdPanel1_Click()
{
    setReplies({{},
                QStringLiteral("P0588000204OK"),
                {},
                {},
                {},
                QStringLiteral("V2005092205OK"),
                QStringLiteral("V200608023OK")});
}

void frmVars::cmdPanel2_Click()
{
    setReplies({{}, {}, QStringLiteral("P0123456789OK"), {}, {}, {}, QStringLiteral("V2006060403OK")});
}

void frmVars::cmdPanel3_Click()
{
    setReplies({{}, {}, QStringLiteral("P0300000009OK"), {}, {}, {}, QStringLiteral("V2016000001OK")});
}

PlainTextBox *frmVars::multiLineBox(DebugBox box) const
{
    switch (box) {
    case DebugBox::rtfEstr:
        return rtfEstr;
    case DebugBox::rtfRita:
        return rtfRita;
    case DebugBox::rtfSupe:
        return rtfSupe;
    case DebugBox::rtfCOM:
        return rtfCOM;
    case DebugBox::rtfDbg:
        return rtfDbg;
    default:
        return nullptr;
    }
}

QLineEdit *frmVars::singleLineBox(DebugBox box) const
{
    switch (box) {
    case DebugBox::txtMsg:
        return txtMsg;
    case DebugBox::txtSLPE:
        return txtSLPE;
    case DebugBox::txtSLRPRE:
        return txtSLRPRE;
    case DebugBox::txtSJPE:
        return txtSJPE;
    case DebugBox::txtSPE:
        return txtSPE;
    case DebugBox::txtSRPRE:
        return txtSRPRE;
    case DebugBox::txtSLVE:
        return txtSLVE;
    case DebugBox::txtSJVE:
        return txtSJVE;
    default:
        return nullptr;
    }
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
