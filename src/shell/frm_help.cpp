#include "shell/frm_help.h"

#include "widgets/plain_text_box.h"
#include "widgets/shortcut_button.h"
#include "widgets/window_position.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>

namespace {
const QString crlf = QStringLiteral("\r\n");
const QString italicPath = QStringLiteral("Start/Programmi/Quib");

// The design is laid out in twips on a client area of 8010 x 4995.
QRect twipsRect(int left, int top, int width, int height, qreal dpiX, qreal dpiY)
{
    return QRect(Twips::toPixels(left, dpiX), Twips::toPixels(top, dpiY), Twips::toPixels(width, dpiX),
                 Twips::toPixels(height, dpiY));
}
// A plain QWidget reads as a "filler"; the help window is a window.
QAccessibleInterface *helpWindowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("frmHelp") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}
} // namespace

QStringList frmHelp::shortProcedure()
{
    return {
        QStringLiteral("Procedura di installazione:"),
        QString(),
        QStringLiteral(" 1) Verificare che il pannello VORDEL sia alimentato e acceso."),
        QStringLiteral(" 2) Collegare il pannello VORDEL al PC in una porta USB o RS232 disponibile"),
        QStringLiteral(
            "     con l'apposito cavo fornito in dotazione per USB (max 5mt.) o RS232 (max 15mt.)."),
        QStringLiteral(" 3) Cliccare su 'Aggiorna pannello'"),
        QStringLiteral("     a questo punto il programma comincia la scansione della porta"),
        QStringLiteral("     di comunicazione USB o RS232 utilizzata,"),
        QString::fromUtf8("     una volta trovata si connetterà a internet e sulla finestra del programma"),
        QStringLiteral("     compariranno le scritte indicanti la progressione dell'aggiornamento."),
        QStringLiteral(" 4) Attendere l'aggiornamento del pannello."),
        QString(),
        QStringLiteral(" Nel caso una di queste operazioni non sia andata a buon fine provare a"),
        QStringLiteral(" ripetere le operazioni dal punto 3."),
    };
}

QStringList frmHelp::guideParagraphs()
{
    return {
        QStringLiteral("PROCEDURA DI INSTALLAZIONE"),
        QString::fromUtf8(
            "1) Inserire il cd contenuto nella confezione, se l'autoplay è attivo comparirà la "
            "schermata d'installazione guidata, in caso contrario entrare in risorse del computer, "
            "aprire il contenuto del CD e fare un doppio click su \"Install.exe\" e seguire la "
            "procedura di installazione."),
        QStringLiteral(
            "2) Collegare il cavo di comunicazione fornito in dotazione al PC in una porta seriale "
            "(RS232), se non presente procurasi un convertitore USB-SERIALE idoneo al sistema "
            "operativo del proprio computer, collegarlo ad una porta USB e installare i driver "
            "specifici come richiesto."),
        QString::fromUtf8(
            "3) Collegare il cavo di comunicazione nel retro del pannello in corrispondenza della "
            "figura del \"computer\", la freccia del connettore nero è rivolta verso di lei, spingere "
            "bene in fondo fino a sentire un \"clack\" di incastro."),
        QStringLiteral(
            "4) Collegare l'alimentatore fornito in dotazione nel retro del pannello in corrispondenza "
            "della figura della \"spina di alimentazione\" e successivamente alla presa 220VAC; "
            "verificare che il pannello VORDEL sia e acceso e tutti i numeri ben leggibili altrimenti "
            "ripetere la procedura."),
        QString::fromUtf8(
            "5) Cliccare su \"Aggiorna pannello\" a questo punto il programma inizia la scansione "
            "della porta di comunicazione utilizzata, una volta trovata si connetterà ad internet e "
            "sulla finestra del programma compariranno le scritte indicanti la progressione "
            "dell'aggiornamento."),
        QStringLiteral("6) Attendere la fine dell'aggiornamento del pannello."),
        QStringLiteral(
            "Nel caso una di queste operazioni non sia andata a buon fine consultare il manuale, che si "
            "trova in Start/Programmi/Quib nella sezione \"Risoluzione dei problemi\"."),
    };
}

frmHelp::frmHelp(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Guida"));
    setAttribute(Qt::WA_DeleteOnClose);
    static const bool windowRole = [] {
        QAccessible::installFactory(helpWindowAccessible);
        return true;
    }();
    Q_UNUSED(windowRole)

    rtfHelp = new QTextEdit(this);
    rtfHelp->setObjectName(QStringLiteral("rtfHelp"));
    rtfHelp->setReadOnly(true);
    // Read-only, it still takes the keys that move through a text: Ctrl+Home, Ctrl+End, pages.
    rtfHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rtfHelp->installEventFilter(this);
    rtfHelp->setAccessibleName(QStringLiteral("Procedura di installazione"));
    txtHelp = new PlainTextBox(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    txtHelp->setReadOnly(true);
    txtHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtHelp->setAccessibleName(QStringLiteral("Procedura breve"));
    txtHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont small = txtHelp->font();
    small.setPointSize(8);
    txtHelp->setFont(small);
    OKButton = new ShortcutButton(QStringLiteral("Chiudi"), QLatin1Char('C'), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    connect(OKButton, &QPushButton::clicked, this, &frmHelp::OKButton_Click);
    // Esc and Enter close it, as they close a message box.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &frmHelp::OKButton_Click);

    const QScreen *s = screen();
    const qreal dpiX = s ? s->logicalDotsPerInchX() : 96.0;
    const qreal dpiY = s ? s->logicalDotsPerInchY() : 96.0;
    setFixedSize(twipsRect(0, 0, 8010, 4995, dpiX, dpiY).size());
    rtfHelp->setGeometry(twipsRect(120, 120, 7815, 4095, dpiX, dpiY));
    txtHelp->setGeometry(twipsRect(5520, 3480, 2400, 1335, dpiX, dpiY));
    OKButton->setGeometry(twipsRect(3000, 4320, 1935, 615, dpiX, dpiY));
    txtHelp->raise();
    // Lines of the procedure stay whole; the box scrolls sideways instead.
    txtHelp->setLineWrapMode(QPlainTextEdit::NoWrap);

    // The guide's light green wants a dark page.
    QPalette guidePalette = rtfHelp->palette();
    guidePalette.setColor(QPalette::Base, QColor(0, 0, 64));
    rtfHelp->setPalette(guidePalette);
    QPalette procedurePalette = txtHelp->palette();
    procedurePalette.setColor(QPalette::Base, QColor(255, 255, 224));
    procedurePalette.setColor(QPalette::Text, Qt::black);
    txtHelp->setPalette(procedurePalette);

    fillGuide();
    // The procedure box covers the guide's lower right corner: the guide ends with room for
    // it, so its last line can be scrolled above the box.
    QTextFrameFormat page = rtfHelp->document()->rootFrame()->frameFormat();
    page.setBottomMargin(page.bottomMargin() + rtfHelp->geometry().bottom() - txtHelp->geometry().top() + 1);
    rtfHelp->document()->rootFrame()->setFrameFormat(page);
    Form_Load();
}

void frmHelp::fillGuide()
{
    QFont font = rtfHelp->font();
    if (QFontDatabase::families().contains(QStringLiteral("Verdana"), Qt::CaseInsensitive))
        font.setFamily(QStringLiteral("Verdana"));
    font.setPointSize(10);
    rtfHelp->document()->setDefaultFont(font);

    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(QColor(128, 255, 128));
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = plain;
    italic.setFontItalic(true);

    rtfHelp->clear();
    QTextCursor cursor(rtfHelp->document());
    cursor.setBlockCharFormat(plain);
    const QStringList paragraphs = guideParagraphs();
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            cursor.insertBlock(QTextBlockFormat(), plain); // the empty paragraph between
            cursor.insertBlock(QTextBlockFormat(), plain);
        }
        const QString &text = paragraphs[i];
        const qsizetype at = text.indexOf(italicPath);
        if (i == 0) {
            cursor.insertText(text, bold);
        } else if (at >= 0) {
            cursor.insertText(text.left(at), plain);
            cursor.insertText(italicPath, italic);
            cursor.insertText(text.mid(at + italicPath.size()), plain);
        } else {
            cursor.insertText(text, plain);
        }
    }
    rtfHelp->moveCursor(QTextCursor::Start);
}

void frmHelp::Form_Load()
{
    const QStringList lines = shortProcedure();
    txtHelp->setText(lines[0] + crlf + lines[1] + crlf);
    for (qsizetype i = 2; i < lines.size(); ++i)
        txtHelp->setText(txtHelp->text() + lines[i] + crlf);
}

void frmHelp::OKButton_Click()
{
    close();
}

bool frmHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == rtfHelp && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool home = key->key() == Qt::Key_Home;
        if ((home || key->key() == Qt::Key_End) && key->modifiers() == Qt::ControlModifier) {
            // All the way: the guide's margins (the bottom one keeps its last line above the
            // procedure box) are part of what is to be seen.
            QTextCursor cursor = rtfHelp->textCursor();
            cursor.movePosition(home ? QTextCursor::Start : QTextCursor::End);
            rtfHelp->setTextCursor(cursor);
            QScrollBar *bar = rtfHelp->verticalScrollBar();
            bar->setValue(home ? bar->minimum() : bar->maximum());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
