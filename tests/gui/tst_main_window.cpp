#include "gui_test_support.h"

#include "core/program_state.h"
#include "core/settings_store.h"
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "session/session_result.h"
#include "shell/frm_help.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"
#include "shell/special_folder.h"
#include "widgets/plain_text_box.h"
#include "widgets/shortcut_button.h"
#include "widgets/window_position.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
DataSetReport dataSet(const char *key, const char *name, const QString &reason)
{
    return {.key = QLatin1String(key),
            .name = QLatin1String(name),
            .draw = {},
            .complete = reason.isEmpty(),
            .reason = reason};
}

SessionResult sessionResult(bool panelFound, const QList<DataSetReport> &sets)
{
    SessionResult result;
    result.panelFound = panelFound;
    result.dataValid = result.dataSetsArrived = result.updatersOk = panelFound;
    result.dataSets = sets;
    return result;
}

const QString invitation = QStringLiteral("Premere il pulsante 'Aggiorna pannello' per prelevare i dati da "
                                          "internet e trasmetterli al pannello.\r\n");

QPoint pixelsFromTwips(int left, int top)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return {Twips::toPixels(left, screen->logicalDotsPerInchX()),
            Twips::toPixels(top, screen->logicalDotsPerInchY())};
}

// Receives what QDesktopServices would hand to the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};

// Records the order in which windows get their close event.
class CloseRecorder : public QObject
{
public:
    QStringList order;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            order << watched->property("label").toString();
        return false;
    }
};
} // namespace
Q_DECLARE_METATYPE(SessionResult)

class TestMainWindow : public QObject
{
    Q_OBJECT
    TestSettings m_settings;
    std::unique_ptr<QuibApp> m_app;

    MainWindow &start()
    {
        m_app = std::make_unique<QuibApp>();
        m_app->StartUp();
        MainWindow &w = m_app->mainWindow();
        w.activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        return w;
    }
    template <typename T> T *child(const char *name)
    {
        T *found = m_app->mainWindow().findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    void choosePort(const QString &port)
    {
        auto *cmbCOM = child<QComboBox>("cmbCOM");
        cmbCOM->showPopup();
        QAbstractItemView *view = cmbCOM->view();
        QTRY_VERIFY(view->isVisible());
        const QModelIndex index = view->model()->index(cmbCOM->findText(port), 0);
        // Walk the open list to the entry and take it with Enter, as a keyboard user does.
        view->setCurrentIndex(index);
        QTest::keyClick(view, Qt::Key_Return);
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { TestSettings::clear(); }
    void cleanup()
    {
        m_app.reset();
        QTest::qWait(0); // let closed windows delete themselves
    }

    // The desktop ties the window to its menu entry and icon by one id, lower case as AppStream
    // wants it: the packaged files' names and ids, and the name the program gives its windows.
    void desktopFilesAndWindowShareOneId()
    {
        start();
        const QString id = QGuiApplication::desktopFileName();
        QCOMPARE(id, id.toLower());
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]+\\.[a-z]+\\.[a-z]+$")).match(id).hasMatch(),
                 qPrintable(id));
        const QString packaging = QStringLiteral(QUIB_SOURCE_DIR "/packaging/");
        QCOMPARE(QDir(packaging).entryList({QStringLiteral("*.desktop")}), QStringList{id + ".desktop"});
        QVERIFY(QFile::exists(packaging + QStringLiteral("icons/") + id + QStringLiteral(".svg")));
        QFile desktop(packaging + id + QStringLiteral(".desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        QVERIFY(desktop.readAll().split('\n').contains("Icon=" + id.toLatin1()));
        QFile metainfo(packaging + id + QStringLiteral(".metainfo.xml"));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        QStringList ids, launchables;
        QXmlStreamReader xml(&metainfo);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("id"))
                ids << xml.readElementText();
            else if (xml.name() == QLatin1String("launchable"))
                launchables << xml.readElementText();
        }
        QCOMPARE(ids, QStringList{id});
        QCOMPARE(launchables, QStringList{id + QStringLiteral(".desktop")});
    }

    // A FIFO where the banner is kept: the window still comes up, with its own picture.
    void bannerPathThatIsAFifo()
    {
#ifdef Q_OS_UNIX
        const QString folder = dataFolderPath();
        QVERIFY(QDir().mkpath(folder));
        const QString fifo = folder + QStringLiteral("/banner.jpg");
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // If a reader still waits on the FIFO after a few seconds, open it for writing: the
        // reader gets an empty file, the test goes on, and fails on the note.
        std::atomic<bool> stop{false}, readerWaited{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 400 && !stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (i < 300)
                    continue;
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    readerWaited = true;
                    ::close(fd);
                    return;
                }
            }
        });

        MainWindow &w = start();
        stop = true;
        watchdog.join();
        QFile::remove(fifo);
        QVERIFY2(!readerWaited, "the window waited on the FIFO");
        QVERIFY(w.isVisible());
        const auto *imgBanner = child<QLabel>("imgBanner");
        QVERIFY(imgBanner->isVisible());
        QVERIFY(!imgBanner->pixmap().isNull()); // the window's own picture
#else
        QSKIP("no FIFOs here");
#endif
    }

    // The raw pictures the window shows are the PNG files' pixels (a redrawn PNG without
    // running resources/render-images.sh fails here).
    void rawPicturesAreThePngs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");
        QTest::newRow("100 %") << QStringLiteral("quib-72") << 72;
        QTest::newRow("200 %") << QStringLiteral("quib-144") << 144;
    }
    void rawPicturesAreThePngs()
    {
        QFETCH(QString, name);
        QFETCH(int, side);
        const QImage png(QStringLiteral(":/source/icons/%1.png").arg(name));
        QCOMPARE(png.size(), QSize(side, side));
        QFile raw(QStringLiteral(":/icons/%1.argb").arg(name));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QCOMPARE(bytes.size(), qsizetype(side) * side * 4);
        const QImage pixels(reinterpret_cast<const uchar *>(bytes.constData()), side, side, side * 4,
                            QImage::Format_ARGB32);
        QCOMPARE(pixels, png.convertToFormat(QImage::Format_ARGB32));
    }

    // The banner's place and the window icon show that picture before any banner is loaded.
    void windowShowsItsPicture()
    {
        MainWindow &w = start();
        const QImage png(qGuiApp->devicePixelRatio() > 1 ? QStringLiteral(":/source/icons/quib-144.png")
                                                         : QStringLiteral(":/source/icons/quib-72.png"));
        const QImage shown = child<QLabel>("imgBanner")->pixmap().toImage();
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 png.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(w.logo().toImage(), shown);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    // The service's message is bold; the label keeps its place before there is one.
    void messageCaptionIsBold()
    {
        MainWindow &w = start();
        auto *lblMsg = child<QLabel>("lblMsg");
        const int height = lblMsg->height();
        w.setMessageCaption(QStringLiteral("Estrazione di stasera"));
        QVERIFY(lblMsg->font().bold());
        QCOMPARE(lblMsg->text(), QStringLiteral("Estrazione di stasera"));
        QApplication::processEvents();
        QCOMPARE(lblMsg->height(), height);
    }

    void firstRunDefaults()
    {
        MainWindow &w = start();
        QCOMPARE(w.windowTitle(), QStringLiteral("Quib"));
        QCOMPARE(int(m_app->panel().port), 5);
        QCOMPARE(child<QLabel>("COM")->text(), QStringLiteral(" COM:5 "));
        QCOMPARE(w.statusPanels().panelText(QStringLiteral("COM")), QStringLiteral(" COM:5 "));
        QCOMPARE(child<QLabel>("stat")->text(), QString());
        // Written the Italian way; this test runs under LANG=en_US.UTF-8.
        QCOMPARE(child<QLabel>("data")->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QVERIFY(w.findChild<QStatusBar *>(QStringLiteral("sbStatusBar"))->isAncestorOf(child<QLabel>("COM")));

        auto *cmbCOM = child<QComboBox>("cmbCOM");
        QVERIFY(!cmbCOM->isVisible());
        QCOMPARE(cmbCOM->count(), 15);
        QCOMPARE(cmbCOM->itemText(0), QStringLiteral("1"));
        QCOMPARE(cmbCOM->itemText(14), QStringLiteral("15"));
        QCOMPARE(cmbCOM->currentText(), QStringLiteral("5"));

        QCOMPARE(w.pos(), pixelsFromTwips(1000, 1000));
        QCOMPARE(child<PlainTextBox>("txtStat")->text(), invitation);
        QCOMPARE(child<QLabel>("lblQuibVersion")->text(), QStringLiteral("Versione: 2.3"));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QString());
        QVERIFY(child<QLabel>("imgBanner")->isVisible());
        QCOMPARE(child<QPushButton>("btnDownload")->text(), QStringLiteral("Aggiorna pannello"));
        QCOMPARE(child<QPushButton>("btnChiudi")->text(), QStringLiteral("Esci"));
        QCOMPARE(child<QPushButton>("btnHelp")->text(), QStringLiteral("Guida"));
        QCOMPARE(w.statusPanel().timer2().interval(), 3000);
        QVERIFY(!w.statusPanel().timer2().isActive());
        // Nothing touched the debug window yet.
        QVERIFY(!m_app->debugWindow().existing());

        // Closing without a move writes the same edges back, not a rounded neighbour.
        w.close();
        QCOMPARE(TestSettings::value(SettingsKeys::MainLeft), QStringLiteral("1000"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainTop), QStringLiteral("1000"));
        QCOMPARE(TestSettings::value(SettingsKeys::COMport), QStringLiteral("5"));
    }

    void storedSettingsPlaceTheWindow()
    {
        TestSettings::setValue(SettingsKeys::COMport, QStringLiteral("20"));
        TestSettings::setValue(SettingsKeys::MainLeft, QStringLiteral("2880"));
        TestSettings::setValue(SettingsKeys::MainTop, QStringLiteral("oops"));
        MainWindow &w = start();
        QCOMPARE(w.pos(), pixelsFromTwips(2880, 1000));
        QCOMPARE(w.statusPanels().panelText(QStringLiteral("COM")), QStringLiteral(" COM:20 "));
        // A port beyond the list still shows its number in the chooser.
        QCOMPARE(child<QComboBox>("cmbCOM")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>("cmbCOM")->placeholderText(), QStringLiteral("20"));
    }

    void portChooserRoundTrip()
    {
        MainWindow &w = start();
        auto *com = child<QLabel>("COM");
        auto *cmbCOM = child<QComboBox>("cmbCOM");
        QTest::mouseDClick(child<QLabel>("stat"), Qt::LeftButton);
        QVERIFY(!cmbCOM->isVisible());
        QTest::mouseDClick(com, Qt::LeftButton);
        QVERIFY(cmbCOM->isVisible());
        QVERIFY(cmbCOM->hasFocus());

        choosePort(QStringLiteral("12"));
        QTRY_VERIFY(!cmbCOM->isVisible());
        QCOMPARE(com->text(), QStringLiteral(" COM:12 "));
        QCOMPARE(int(m_app->panel().port), 12);
        // Saved only when the window closes.
        QVERIFY(!TestSettings::contains(SettingsKeys::COMport));

        w.move(pixelsFromTwips(2880, 1440));
        w.close();
        QCOMPARE(TestSettings::value(SettingsKeys::COMport), QStringLiteral("12"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainLeft), QStringLiteral("2880"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainTop), QStringLiteral("1440"));

        m_app.reset();
        MainWindow &again = start();
        QCOMPARE(int(m_app->panel().port), 12);
        QCOMPARE(child<QLabel>("COM")->text(), QStringLiteral(" COM:12 "));
        QCOMPARE(child<QComboBox>("cmbCOM")->currentText(), QStringLiteral("12"));
        QCOMPARE(again.pos(), pixelsFromTwips(2880, 1440));
    }

    void minimisedCloseKeepsTheSettings()
    {
        TestSettings::setValue(SettingsKeys::COMport, QStringLiteral("7"));
        TestSettings::setValue(SettingsKeys::MainLeft, QStringLiteral("2000"));
        TestSettings::setValue(SettingsKeys::MainTop, QStringLiteral("3000"));
        MainWindow &w = start();
        w.cmbCOM_Click(child<QComboBox>("cmbCOM")->findText(QStringLiteral("9")));
        QCOMPARE(int(m_app->panel().port), 9);
        w.move(10, 10);
        bool handlerCalled = false;
        w.setCloseHandler([&] { handlerCalled = true; });
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());
        w.close();
        QVERIFY(handlerCalled);
        QCOMPARE(TestSettings::value(SettingsKeys::COMport), QStringLiteral("7"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainLeft), QStringLiteral("2000"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainTop), QStringLiteral("3000"));
    }

    void debugGesture_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Ctrl and the right button open the debug window")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("the right button alone does nothing")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::NoModifier) << false;
        QTest::newRow("Ctrl and the left button do nothing")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl, Shift and the right button do nothing")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl, Alt and the right button do nothing")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("the middle button with Ctrl does nothing")
            << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    }
    void debugGesture()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, opens);
        TestSettings::setValue(SettingsKeys::VarsLeft, QStringLiteral("1440"));
        start();
        QTest::mousePress(child<QLabel>("lblQuibVersion"), button, modifiers);
        QCOMPARE(m_app->state().gblnDebugMode, opens);
        QCOMPARE(visibleWindows(QStringLiteral("frmVars")).size(), opens ? 1 : 0);
        if (opens) {
            frmVars *vars = m_app->debugWindow().existing();
            QVERIFY(vars && vars->isVisible());
            QCOMPARE(vars->pos(), pixelsFromTwips(1440, 1000));
            // A second gesture shows the same single window.
            QTest::mousePress(child<QLabel>("lblQuibVersion"), button, modifiers);
            QCOMPARE(m_app->debugWindow().existing(), vars);
        } else {
            QVERIFY(!m_app->debugWindow().existing());
        }
    }

    void bannerClick_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a web link opens in the browser") << "https://example.com/promo" << true;
        QTest::newRow("a click before any update does nothing") << QString() << false;
        QTest::newRow("a file link from the service is ignored") << "file:///etc/passwd" << false;
        QTest::newRow("a link with user-info is ignored") << "http://a@example.com/" << false;
    }
    void bannerClick()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        UrlCatcher catcher;
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
        start();
        m_app->state().gstrBannerURL = link;
        QTest::mouseClick(child<QLabel>("imgBanner"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>("imgBanner"), Qt::RightButton);
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        QCOMPARE(catcher.opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(catcher.opened.first(), QUrl(link));
    }

    // One gesture, one link opened: the second half of a double-click is no second click.
    void bannerDoubleClickOpensOnce()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        start();
        m_app->state().gstrBannerURL = QStringLiteral("https://example.com/promo");
        QLabel *banner = child<QLabel>("imgBanner");
        QTest::mouseClick(banner, Qt::LeftButton);
        QCOMPARE(catcher.opened.size(), 1);
        // A double-click as a window system delivers it: press, release, double-click, release.
        QTest::mousePress(banner, Qt::LeftButton);
        QTest::mouseRelease(banner, Qt::LeftButton);
        QTest::mouseDClick(banner, Qt::LeftButton);
        QTest::mouseRelease(banner, Qt::LeftButton);
        QCOMPARE(catcher.opened.size(), 2);
        QTest::mouseClick(banner, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened.size(), 3);
    }

    void bannerView()
    {
        MainWindow &w = start();
        QTemporaryDir dir;
        const QString notAPicture = dir.filePath(QStringLiteral("banner.jpg"));
        QFile junk(notAPicture);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("<html>not found</html>");
        junk.close();
        const qint64 before = child<QLabel>("imgBanner")->pixmap().cacheKey();
        QVERIFY(!w.bannerView().loadBannerPicture(notAPicture));
        QVERIFY(!w.bannerView().loadBannerPicture(dir.filePath(QStringLiteral("missing.jpg"))));
        QCOMPARE(child<QLabel>("imgBanner")->pixmap().cacheKey(), before); // banner unchanged

        QImage image(800, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString picture = dir.filePath(QStringLiteral("real.jpg"));
        QVERIFY(image.save(picture, "PNG")); // named .jpg: the content decides
        QVERIFY(w.bannerView().loadBannerPicture(picture));
        const QPixmap shown = child<QLabel>("imgBanner")->pixmap();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.cacheKey() != before);
        QCOMPARE(shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
        QVERIFY(shown.width() <= child<QLabel>("imgBanner")->width());

        w.bannerView().showBanner();
        QVERIFY(child<QLabel>("imgBanner")->isVisible());
        QVERIFY(!child<QLabel>("lblQuibVersion")->isVisible());
        w.bannerView().setLinkCursor(true);
        QVERIFY(child<QLabel>("imgBanner")->testAttribute(Qt::WA_SetCursor));
        w.bannerView().setLinkCursor(false);
        QVERIFY(!child<QLabel>("imgBanner")->testAttribute(Qt::WA_SetCursor));
    }

    void progressLogKeepsExactTextAndFollowsTheEnd()
    {
        MainWindow &w = start();
        IProgressLog &log = w.progressLog();
        log.replace(QStringLiteral("Controllo collegamento del pannello.."));
        log.append(QStringLiteral("."));
        QString expected = QStringLiteral("Controllo collegamento del pannello...");
        for (int i = 0; i < 200; ++i) {
            log.append(QStringLiteral("riga %1\r\n").arg(i));
            expected += QStringLiteral("riga %1\r\n").arg(i);
        }
        log.append(QStringLiteral("a lone CR\rstays"));
        expected += QStringLiteral("a lone CR\rstays");
        QCOMPARE(log.text(), expected);
        const QScrollBar *bar = child<PlainTextBox>("txtStat")->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void statusBarPanels()
    {
        MainWindow &w = start();
        IStatusBar &bar = w.statusPanels();
        w.statusPanel().showMessage(QStringLiteral("Connessione in corso"));
        QCOMPARE(child<QLabel>("stat")->text(), QStringLiteral("Connessione in corso"));
        QVERIFY(w.statusPanel().timer2().isActive());
        bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" NO PANEL "));
        QCOMPARE(child<QLabel>("COM")->text(), QStringLiteral(" NO PANEL "));
        // The panels keep their widths while the text changes, as it does port by port.
        const int comWidth = child<QLabel>("COM")->width();
        bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" COM:1 "));
        QCoreApplication::processEvents();
        QCOMPARE(child<QLabel>("COM")->width(), comWidth);
        QCOMPARE(child<QProgressBar>("scanProgress")->minimumWidth(),
                 child<QProgressBar>("scanProgress")->maximumWidth());
        bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" NO PANEL "));
        bar.setPanelText(QStringLiteral("nope"), QStringLiteral("x"));
        QCOMPARE(bar.panelText(QStringLiteral("nope")), QString());
        // The port's text stays " COM:n "; the device behind it is the tooltip, looked up when
        // the tooltip is asked for (a scan changes the text far more often than anyone looks).
        auto setPort7 = [](const QString &device) { TestSettings::setPort(7, device); };
        auto *com = child<QLabel>("COM");
        auto hoverTip = [com] {
            QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), com->mapToGlobal(QPoint(1, 1)));
            QCoreApplication::sendEvent(com, &hover);
            QToolTip::hideText();
            return com->toolTip();
        };
        setPort7(QStringLiteral("/dev/quib-old-panel"));
        bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" COM:7 "));
        setPort7(QStringLiteral("/dev/quib-test-panel"));
        QCOMPARE(hoverTip(), QStringLiteral("/dev/quib-test-panel"));
        bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" NO PANEL "));
        QCOMPARE(hoverTip(), QString());
        // Outside text is shown as text, never as markup.
        bar.setPanelText(QStringLiteral("stat"), QStringLiteral("<b>x</b>"));
        QCOMPARE(child<QLabel>("stat")->textFormat(), Qt::PlainText);

        auto *progress = child<QProgressBar>("scanProgress");
        QVERIFY(!progress->isVisible());
        bar.setScanProgress(3, 15);
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->value(), 3);
        QCOMPARE(progress->maximum(), 15);
        bar.setScanProgress(-1, 15);
        QVERIFY(!progress->isVisible());

        // The window becoming active again shows the port.
        w.Form_Activate();
        QCOMPARE(child<QLabel>("COM")->text(), QStringLiteral(" COM:5 "));
    }

    void longOutsideTextsDoNotWidenTheWindow()
    {
        MainWindow &w = start();
        const int width = w.width();
        const QString unbroken(160, QLatin1Char('W'));
        child<QLabel>("lblMsg")->setText(unbroken);
        w.statusPanels().setPanelText(QStringLiteral("stat"), QString(2000, QLatin1Char('W')));
        QTest::qWait(0);
        QCOMPARE(w.width(), width);
        QVERIFY(w.minimumSizeHint().width() < 1000);
        QCOMPARE(child<QLabel>("lblMsg")->text(), unbroken);
    }

    void buttonRunner()
    {
        // Under Wine 8 the first click on the default button never returns; Linux runs it,
        // and so should a real Windows.
        if (runningUnderWine())
            QSKIP("hangs under Wine in the first click on btnDownload");
        MainWindow &w = start();
        auto *btnDownload = child<QPushButton>("btnDownload");
        QTest::mouseClick(btnDownload, Qt::LeftButton); // no runner yet: nothing happens
        QVERIFY(btnDownload->isEnabled());

        int runs = 0;
        bool disabledWhileRunning = false;
        w.setUpdateRunner([&] {
            ++runs;
            disabledWhileRunning = !btnDownload->isEnabled() && w.isUpdateRunning();
            // A press that arrives while a wait handles events must not nest a session.
            QTest::mouseClick(btnDownload, Qt::LeftButton);
            w.btnDownload_Click();
        });
        QTest::mouseClick(btnDownload, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(disabledWhileRunning);
        QVERIFY(btnDownload->isEnabled());
        QVERIFY(!w.isUpdateRunning());
        QTest::mouseClick(btnDownload, Qt::LeftButton);
        QCOMPARE(runs, 2);
    }

    // Closed while the runner runs (by close() or by "Esci", once or twice): the stop
    // handler hears each close, the window stays with a lasting note until the runner has
    // returned, then closes as any close does.
    void closingWhileTheRunnerRunsWaitsForIt_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<int>("closes");
        QTest::newRow("close() once") << false << 1;
        QTest::newRow("Esci once") << true << 1;
        QTest::newRow("close() twice") << false << 2;
        QTest::newRow("Esci twice") << true << 2;
    }
    void closingWhileTheRunnerRunsWaitsForIt()
    {
        if (runningUnderWine())
            QSKIP("hangs under Wine in the first click on btnDownload");
        QFETCH(bool, byButton);
        QFETCH(int, closes);
        MainWindow &w = start();
        m_app->panel().port = 9;
        int stops = 0;
        int closeHandlerRuns = 0;
        bool visibleAtRunnerEnd = false;
        QStringList statWhileRunning;
        bool timer2RanAfterClose = true;
        w.setStopHandler([&] { ++stops; });
        w.setCloseHandler([&] { ++closeHandlerRuns; });
        w.setUpdateRunner([&] {
            w.statusPanel().showMessage(QStringLiteral("Timer2 is running"));
            for (int i = 0; i < closes; ++i) {
                if (byButton)
                    QTest::mouseClick(child<QPushButton>("btnChiudi"), Qt::LeftButton);
                else
                    w.close();
                statWhileRunning << child<QLabel>("stat")->text();
            }
            timer2RanAfterClose = w.statusPanel().timer2().isActive();
            // As the session's waits do: events go on being handled.
            QTest::qWait(20);
            visibleAtRunnerEnd = w.isVisible();
        });
        QTest::mouseClick(child<QPushButton>("btnDownload"), Qt::LeftButton);
        QCOMPARE(stops, closes);
        QVERIFY(visibleAtRunnerEnd);
        QCOMPARE(statWhileRunning,
                 QStringList(closes, QStringLiteral("Chiusura al termine dell'invio in corso...")));
        QVERIFY(!timer2RanAfterClose);
        // Not from inside the runner: the window closes once it has returned.
        QVERIFY(w.isVisible());
        QCOMPARE(closeHandlerRuns, 0);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(closeHandlerRuns, 1);
        QCOMPARE(stops, closes);
        QCOMPARE(TestSettings::value(SettingsKeys::COMport), QStringLiteral("9"));
    }

    // The button is off while the runner runs; the focus must not pass on to "Esci", where
    // Space would end the program, and comes back to the button for the next update.
    void theRunnerKeepsTheFocusOffEsci_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void theRunnerKeepsTheFocusOffEsci()
    {
        if (runningUnderWine())
            QSKIP("hangs under Wine in the first click on btnDownload");
        QFETCH(int, key);
        MainWindow &w = start();
        auto *btnDownload = child<QPushButton>("btnDownload");
        int runs = 0;
        QWidget *focusWhileRunning = nullptr;
        w.setUpdateRunner([&] {
            ++runs;
            QTest::qWait(20);
            focusWhileRunning = QApplication::focusWidget();
        });
        QTest::mouseClick(btnDownload, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(focusWhileRunning, child<PlainTextBox>("txtStat"));
        QCOMPARE(QApplication::focusWidget(), btnDownload);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(runs, 2);
        QCOMPARE(focusWhileRunning, child<PlainTextBox>("txtStat"));
        QCOMPARE(QApplication::focusWidget(), btnDownload);
        QTest::qWait(20);
        QVERIFY(w.isVisible());
    }

    // The keyboard starts on "Aggiorna pannello": Enter and Space there start an update, and
    // after it (also one started with Alt+A) the focus is back there, never on "Esci".
    void theKeyboardStartsOnTheUpdateButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier);
    }
    void theKeyboardStartsOnTheUpdateButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MainWindow &w = start();
        auto *btnDownload = child<QPushButton>("btnDownload");
        QCOMPARE(QApplication::focusWidget(), btnDownload);
        int runs = 0;
        w.setUpdateRunner([&] { ++runs; });
        for (int round = 1; round <= 3; ++round) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTRY_COMPARE(runs, round); // a shortcut clicks as the button's animation ends
            QCOMPARE(QApplication::focusWidget(), btnDownload);
        }
        QVERIFY(w.isVisible());
    }

    // An update that ended short says so where the eye goes first, with the warning icon and in
    // plain words, the whole verdict readable; the service's message does not stand there as if
    // all went well. A complete update shows the message as before.
    void theEndOfASessionInTheMessageArea_data()
    {
        QTest::addColumn<SessionResult>("result");
        QTest::addColumn<QString>("sentence"); // empty: the service's message as always
        const DataSetReport supe = dataSet("Supe", "Superenalotto", QString());
        QTest::newRow("late numbers refused by the service, the draw kept back with them")
            << sessionResult(
                   true, {dataSet("Estr", "Lotto", QStringLiteral("scartato per errore 500 su ritardatari")),
                          dataSet("Rita", "ritardatari", QStringLiteral("errore 500")), supe})
            << QStringLiteral("Il pannello non è stato aggiornato del tutto: mancano l'estrazione del Lotto "
                              "(senza i ritardatari non si può inviare) e i ritardatari (il servizio dati ha "
                              "risposto con un errore).");
        QTest::newRow("a row refused by the panel")
            << sessionResult(
                   true, {dataSet("Estr", "Lotto", QString()),
                          dataSet("Rita", "ritardatari", QStringLiteral("riga 5 rifiutata dal pannello"))})
            << QStringLiteral(
                   "Il pannello non è stato aggiornato del tutto: mancano i ritardatari (il pannello "
                   "ha rifiutato i dati).");
        QTest::newRow("a reason no row knows is given as it is")
            << sessionResult(true, {dataSet("Estr", "Lotto", QString()),
                                    dataSet("Supe", "Superenalotto",
                                            QStringLiteral("il servizio ha cambiato formato"))})
            << QStringLiteral("Il pannello non è stato aggiornato del tutto: manca il concorso del "
                              "Superenalotto (il servizio ha cambiato formato).");
        QTest::newRow("nothing written")
            << sessionResult(
                   true, {dataSet("Supe", "Superenalotto", QStringLiteral("dati incompleti: manca premio2"))})
            << QStringLiteral(
                   "Il pannello non è stato aggiornato: manca il concorso del Superenalotto (i dati "
                   "ricevuti sono incompleti).");
        QTest::newRow("no panel") << sessionResult(false, {})
                                  << QStringLiteral("Il pannello non è stato aggiornato: non ha risposto su "
                                                    "nessuna porta. Controllare che sia acceso e collegato.");
        QTest::newRow("all written") << sessionResult(true, {dataSet("Estr", "Lotto", QString()), supe})
                                     << QString();
    }
    void theEndOfASessionInTheMessageArea()
    {
        QFETCH(SessionResult, result);
        QFETCH(QString, sentence);
        MainWindow &w = start();
        const QString message = QStringLiteral("Estrazione del 16/03/2024: dati aggiornati. Buona fortuna!");
        w.setUpdateRunner([&] {
            if (result.panelFound)
                w.setMessageCaption(message);
            if (!result.verdict().isEmpty())
                w.statusPanel().holdMessage(result.verdict());
            w.showSessionEnd(result);
        });
        QTest::mouseClick(child<QPushButton>("btnDownload"), Qt::LeftButton);
        auto *lblMsg = child<QLabel>("lblMsg");
        auto *area = w.findChild<QWidget *>(QStringLiteral("outcomeArea"));
        if (sentence.isEmpty()) {
            QVERIFY(!area || !area->isVisible());
            QVERIFY(lblMsg->isVisible());
            QCOMPARE(lblMsg->text(), message);
            QVERIFY(lblMsg->font().bold());
            return;
        }
        QVERIFY(area && area->isVisible());
        QVERIFY(!lblMsg->isVisible());
        QCOMPARE(child<QLabel>("outcomeText")->text(), sentence);
        QVERIFY(child<QLabel>("outcomeText")->wordWrap());
        auto *verdict = child<QLabel>("outcomeVerdict");
        QCOMPARE(verdict->text(), result.verdict());
        QCOMPARE(verdict->isVisible(), !result.verdict().isEmpty());
        QVERIFY(verdict->wordWrap());
        // Wrapped, not cut: the label is as tall as its text needs at its width.
        if (verdict->isVisible())
            QVERIFY(verdict->height() >= verdict->heightForWidth(verdict->width()));
        const QImage icon = child<QLabel>("outcomeIcon")->pixmap().toImage();
        const QImage warning = w.style()
                                   ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &w)
                                   .pixmap(icon.size() / icon.devicePixelRatio(), icon.devicePixelRatio())
                                   .toImage();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon, warning);
        // The status bar's copy is cut to its width; its tooltip has all of it.
        if (!result.verdict().isEmpty())
            QCOMPARE(child<QLabel>("stat")->toolTip(), result.verdict());
        // The next session starts from a clean message area.
        w.setUpdateRunner([&] { w.showSessionEnd(sessionResult(true, {})); });
        QTest::mouseClick(child<QPushButton>("btnDownload"), Qt::LeftButton);
        QVERIFY(!area->isVisible());
        QVERIFY(lblMsg->isVisible());
    }

    // What a screen reader reads as the session moves on and ends: the progress bar's name at
    // each step, the status panel's and the message area's at the end (tst_announcements hears
    // the events that tell it).
    void theSessionIsAnnounced()
    {
        MainWindow &w = start();
        const auto nameOf = [&](const char *control) {
            QObject *found = w.findChild<QObject *>(QLatin1String(control));
            QAccessibleInterface *iface = found ? QAccessible::queryAccessibleInterface(found) : nullptr;
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        QStringList stepNames;
        const SessionResult shortEnd =
            sessionResult(true, {dataSet("Estr", "Lotto", QString()),
                                 dataSet("Rita", "ritardatari", QStringLiteral("errore 500"))});
        w.setUpdateRunner([&] {
            w.progressLog().replace(QStringLiteral("Controllo collegamento del pannello.."));
            w.statusPanel().beginProgress(4);
            w.progressLog().append(QStringLiteral(".\r\nPrelievo dati in corso...\r\n"));
            w.statusPanel().stepDone();
            stepNames << nameOf("scanProgress");
            w.progressLog().append(QStringLiteral("invio al pannello in corso...\r\n"));
            w.statusPanel().stepDone();
            stepNames << nameOf("scanProgress");
            w.statusPanel().endProgress();
            w.showSessionEnd(shortEnd);
        });
        QTest::mouseClick(child<QPushButton>("btnDownload"), Qt::LeftButton);
        const QString sentence = QStringLiteral("Il pannello non è stato aggiornato del tutto: mancano i "
                                                "ritardatari (il servizio dati ha risposto "
                                                "con un errore).");
        const QString shortEndName = nameOf("stat");
        const QString alertName = nameOf("outcomeArea");
        const SessionResult written = sessionResult(true, {dataSet("Estr", "Lotto", QString())});
        w.setUpdateRunner([&] { w.showSessionEnd(written); });
        QTest::mouseClick(child<QPushButton>("btnDownload"), Qt::LeftButton);
        const QString writtenName = nameOf("stat");

        QCOMPARE(stepNames,
                 (QStringList{QStringLiteral("Avanzamento: passo 2 di 4, Prelievo dati in corso..."),
                              QStringLiteral("Avanzamento: passo 3 di 4, invio al pannello in corso...")}));
        QCOMPARE(shortEndName, QStringLiteral("Stato: ") + sentence);
        QCOMPARE(alertName, sentence);
        QCOMPARE(writtenName, QStringLiteral("Stato: Pannello aggiornato."));
    }

    // The chooser is named for what it is; its entry is its value.
    void thePortChooserIsNamed()
    {
        start();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child<QComboBox>("cmbCOM"));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Porta del pannello"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("5"));
        QVERIFY(iface->actionInterface());
        QVERIFY(
            iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }

    // While a session runs the pointer is busy over the log too, not an I-beam.
    void theBusyPointerCoversTheLog()
    {
        MainWindow &w = start();
        QWidget *logArea = child<PlainTextBox>("txtStat")->viewport();
        Qt::CursorShape during = Qt::ArrowCursor;
        w.setUpdateRunner([&] {
            w.statusPanel().beginProgress(2);
            during = logArea->cursor().shape();
            w.statusPanel().endProgress();
        });
        QTest::mouseClick(child<QPushButton>("btnDownload"), Qt::LeftButton);
        QCOMPARE(during, Qt::BusyCursor);
        QCOMPARE(logArea->cursor().shape(), Qt::IBeamCursor);
    }

    // A long message shows two lines; its tooltip holds the whole of it.
    void aLongMessageHasItAllInItsTooltip()
    {
        MainWindow &w = start();
        QString text;
        while (text.size() < 160)
            text += QStringLiteral("Novità per tutti i clienti della ricevitoria! ");
        text = text.left(160);
        w.setMessageCaption(text);
        QCOMPARE(child<QLabel>("lblMsg")->toolTip(), text);
    }

    // With a link the banner is reached by Tab, named so, and Enter opens the link.
    void theBannerLinkFromTheKeyboard()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        MainWindow &w = start();
        auto *banner = child<QLabel>("imgBanner");
        QCOMPARE(banner->focusPolicy() & Qt::TabFocus, 0);
        m_app->state().gstrBannerURL = QStringLiteral("https://example.com/promo");
        w.bannerView().setLinkCursor(true);
        QVERIFY(banner->focusPolicy() & Qt::TabFocus);
        QVERIFY(QAccessible::queryAccessibleInterface(banner)
                    ->text(QAccessible::Name)
                    .contains(QLatin1String("collegamento")));
        child<PlainTextBox>("txtStat")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), banner);
        QTest::keyClick(banner, Qt::Key_Return);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/promo"))});
    }

    void helpWindowsOpenOneMoreEachAndCloseAlone()
    {
        start();
        auto *btnHelp = child<QPushButton>("btnHelp");
        QTest::mouseClick(btnHelp, Qt::LeftButton);
        QTest::mouseClick(btnHelp, Qt::LeftButton);
        QList<QWidget *> helps = visibleWindows(QStringLiteral("frmHelp"));
        QCOMPARE(helps.size(), 2);
        QPointer<QWidget> first = helps[0];
        QPointer<QWidget> second = helps[1];
        QTest::mouseClick(first->findChild<QPushButton *>(QStringLiteral("OKButton")), Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        QVERIFY(second && second->isVisible());
        QVERIFY(m_app->mainWindow().isVisible());
    }

    void closingClosesTheOtherWindowsNewestFirst()
    {
        MainWindow &w = start();
        CloseRecorder recorder;
        auto label = [&](QWidget *window, const char *name) {
            window->setProperty("label", QLatin1String(name));
            window->installEventFilter(&recorder);
        };
        QTest::mouseClick(child<QPushButton>("btnHelp"), Qt::LeftButton);
        label(visibleWindows(QStringLiteral("frmHelp")).constFirst(), "help 1");
        QTest::mousePress(child<QLabel>("lblQuibVersion"), Qt::RightButton, Qt::ControlModifier);
        label(m_app->debugWindow().existing(), "debug");
        QWidget *firstHelp = visibleWindows(QStringLiteral("frmHelp")).constFirst();
        QTest::mouseClick(child<QPushButton>("btnHelp"), Qt::LeftButton);
        for (QWidget *help : visibleWindows(QStringLiteral("frmHelp"))) {
            if (help != firstHelp)
                label(help, "help 2");
        }
        QString portWhenHandlerRan;
        w.setCloseHandler([&] {
            recorder.order << QStringLiteral("close handler");
            portWhenHandlerRan = TestSettings::value(SettingsKeys::COMport);
        });
        QTest::mouseClick(child<QPushButton>("btnChiudi"), Qt::LeftButton);
        QCOMPARE(recorder.order, (QStringList{"help 2", "debug", "help 1", "close handler"}));
        QCOMPARE(portWhenHandlerRan, QStringLiteral("5"));
        QVERIFY(!w.isVisible());
        QVERIFY(!m_app->debugWindow().existing());
        QTRY_COMPARE(visibleWindows(QStringLiteral("frmHelp")).size(), 0);
        // The debug window saved its place too.
        QCOMPARE(TestSettings::value(SettingsKeys::VarsLeft), QStringLiteral("1000"));
    }

    // Tab walks the controls as they stand: the log, then the buttons from left to right.
    void tabOrderFollowsTheScreen()
    {
        MainWindow &w = start();
        child<QPushButton>("btnDownload")->setFocus();
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{QStringLiteral("btnHelp"), QStringLiteral("btnChiudi"),
                                     QStringLiteral("txtStat"), QStringLiteral("btnDownload")}));
        // With the chooser shown it stands between "Guida" and "Esci".
        w.ShowPortList();
        child<QPushButton>("btnHelp")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmbCOM"));
        // The focus in the log shows: a caret that the arrows move.
        auto *log = child<PlainTextBox>("txtStat");
        log->setFocus();
        QVERIFY(log->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        log->moveCursor(QTextCursor::Start);
        QTest::keyClick(log, Qt::Key_Right);
        QCOMPARE(log->textCursor().position(), 1);
    }

    void altShortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("key");
        QTest::newRow("Aggiorna") << QStringLiteral("btnDownload") << QStringLiteral("Aggiorna pannello")
                                  << int(Qt::Key_A);
        QTest::newRow("Guida") << QStringLiteral("btnHelp") << QStringLiteral("Guida") << int(Qt::Key_G);
        QTest::newRow("Esci") << QStringLiteral("btnChiudi") << QStringLiteral("Esci") << int(Qt::Key_E);
    }
    // Alt and the first letter press the button; its caption's text is unchanged.
    void altShortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, key);
        MainWindow &w = start();
        int runs = 0;
        w.setUpdateRunner([&] { ++runs; });
        auto *b = w.findChild<QPushButton *>(name);
        QCOMPARE(b->text(), caption);
        QSignalSpy clicked(b, &QPushButton::clicked);
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key(key), Qt::AltModifier);
        QTRY_COMPARE(clicked.size(), 1);
        if (name == QLatin1String("btnDownload"))
            QCOMPARE(runs, 1);
        if (name == QLatin1String("btnHelp"))
            QTRY_COMPARE(visibleWindows(QStringLiteral("frmHelp")).size(), 1);
        if (name == QLatin1String("btnChiudi"))
            QTRY_VERIFY(!w.isVisible());
    }

    // Ctrl+P opens the chooser's list; arrows and Enter choose, as the mouse does.
    void portChooserFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier);
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    }
    void portChooserFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MainWindow &w = start();
        auto *cmbCOM = child<QComboBox>("cmbCOM");
        QVERIFY(!cmbCOM->isVisible());
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QVERIFY(cmbCOM->isVisible());
        QTRY_VERIFY(cmbCOM->view()->isVisible());
        QTest::keyClick(cmbCOM->view(), Qt::Key_Down);
        QTest::keyClick(cmbCOM->view(), Qt::Key_Down);
        QTest::keyClick(cmbCOM->view(), Qt::Key_Return);
        QCOMPARE(m_app->panel().port, quint8(7));
        QVERIFY(!cmbCOM->isVisible());
        QCOMPARE(child<QLabel>("COM")->text(), QStringLiteral(" COM:7 "));
    }

    // Ctrl+Shift+D does what Ctrl and a right click on the version label do.
    void debugGestureFromTheKeyboard()
    {
        MainWindow &w = start();
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!m_app->state().gblnDebugMode);
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_D,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(m_app->state().gblnDebugMode);
        QTRY_COMPARE(visibleWindows(QStringLiteral("frmVars")).size(), 1);
    }

    // The caption drawn with its shortcut differs from the plain caption by one short line
    // under the letter, nothing else.
    void shortcutOnlyUnderlinesItsLetter()
    {
        ShortcutButton marked(QStringLiteral("Guida"), QLatin1Char('G'));
        QPushButton plain(QStringLiteral("Guida"));
        marked.resize(120, 32);
        plain.resize(120, 32);
        const QImage a = marked.grab().toImage();
        const QImage b = plain.grab().toImage();
        QCOMPARE(a.size(), b.size());
        QRect changed;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY2(!changed.isEmpty(), "the letter is underlined");
        const qreal ratio = marked.devicePixelRatioF();
        QVERIFY2(changed.height() <= qCeil(2 * ratio), qPrintable(QString::number(changed.height())));
        QVERIFY(changed.width() <= (marked.fontMetrics().horizontalAdvance(QLatin1Char('G')) + 2) * ratio);
        QCOMPARE(marked.text(), plain.text());
        QCOMPARE(marked.shortcut(), QKeySequence(QStringLiteral("Alt+G")));
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<int>("role");
        QTest::newRow("progress log")
            << QStringLiteral("txtStat") << QStringLiteral("Avanzamento dell'aggiornamento")
            << int(QAccessible::EditableText);
        QTest::newRow("banner") << QStringLiteral("imgBanner") << QStringLiteral("Banner")
                                << int(QAccessible::Graphic);
        QTest::newRow("status bar") << QStringLiteral("sbStatusBar") << QStringLiteral("Barra di stato")
                                    << int(QAccessible::StatusBar);
        QTest::newRow("stat panel, empty")
            << QStringLiteral("stat") << QStringLiteral("Stato") << int(QAccessible::StaticText);
        QTest::newRow("COM panel, no padding")
            << QStringLiteral("COM") << QStringLiteral("Porta: COM:5") << int(QAccessible::StaticText);
        QTest::newRow("progress bar") << QStringLiteral("scanProgress") << QStringLiteral("Avanzamento")
                                      << int(QAccessible::ProgressBar);
        QTest::newRow("button") << QStringLiteral("btnDownload") << QStringLiteral("Aggiorna pannello")
                                << int(QAccessible::Button);
    }
    // What a screen reader is told, through Qt's accessibility interface.
    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        QFETCH(int, role);
        MainWindow &w = start();
        QObject *control = w.findChild<QObject *>(name);
        QVERIFY(control);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), accessibleName);
        QCOMPARE(int(iface->role()), role);
    }

    // The panels' names follow their texts; the date panel is named with its date.
    void accessibleNamesFollowThePanels()
    {
        MainWindow &w = start();
        w.statusPanels().setPanelText(QStringLiteral("stat"), QStringLiteral("Connessione in corso"));
        w.statusPanels().setPanelText(QStringLiteral("COM"), QStringLiteral(" COM:12 "));
        auto name = [&](const char *key) {
            return QAccessible::queryAccessibleInterface(child<QLabel>(key))->text(QAccessible::Name);
        };
        QCOMPARE(name("stat"), QStringLiteral("Stato: Connessione in corso"));
        QCOMPARE(name("COM"), QStringLiteral("Porta: COM:12"));
        QCOMPARE(name("data"), QStringLiteral("Data: ") + child<QLabel>("data")->text());
        QVERIFY(!QAccessible::queryAccessibleInterface(child<QLabel>("COM"))
                     ->text(QAccessible::Description)
                     .isEmpty());
        // On Linux a combo box's name is its current text; what it is for is its description.
        QCOMPARE(
            QAccessible::queryAccessibleInterface(child<QComboBox>("cmbCOM"))->text(QAccessible::Description),
            QStringLiteral("Porta del pannello"));
        QVERIFY(!QAccessible::queryAccessibleInterface(child<QLabel>("imgBanner"))
                     ->text(QAccessible::Description)
                     .isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QPushButton>("btnHelp"))
                     ->actionInterface()
                     ->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                 QStringList{QStringLiteral("Alt+G")});
    }

    // Under an English locale the date is still written the Italian way.
    void dateIsItalianWhateverTheLocale()
    {
        QCOMPARE(qEnvironmentVariable("LANG"), QStringLiteral("en_US.UTF-8"));
        QCOMPARE(QLocale().language(), QLocale::English);
        start();
        const QDate today = QDate::currentDate();
        QCOMPARE(child<QLabel>("data")->text(), QStringLiteral("%1/%2/%3")
                                                    .arg(today.day(), 2, 10, QLatin1Char('0'))
                                                    .arg(today.month(), 2, 10, QLatin1Char('0'))
                                                    .arg(today.year()));
    }

    void closingAlsoUnloadsAHiddenDebugWindow()
    {
        MainWindow &w = start();
        m_app->debugTexts().setText(DebugBox::rtfCOM, QString());
        QVERIFY(m_app->debugWindow().existing());
        QVERIFY(!m_app->debugWindow().existing()->isVisible());
        w.close();
        QVERIFY(!m_app->debugWindow().existing());
        QVERIFY(TestSettings::contains(SettingsKeys::VarsTop));
    }
};

int main(int argc, char *argv[])
{
    return execOnLargeScreen<TestMainWindow>(argc, argv);
}
#include "tst_main_window.moc"
