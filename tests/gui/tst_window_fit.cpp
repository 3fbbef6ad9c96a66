// The windows on the screens they meet: the banner at the scale factor this process runs at
// (QT_SCALE_FACTOR), and remembered places on a 1024 x 600 virtual screen with window frames
// (the offscreen configuration in tests/gui/screen-1024x600.json).
#include "gui_test_support.h"

#include "core/settings_store.h"
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"
#include "widgets/window_position.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// A banner with detail that any extra scaling or a cut shows: thin stripes and text.
QImage detailedBanner()
{
    QImage image(468, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int x = 0; x < image.width(); x += 3)
        p.fillRect(x, 0, 1, 20, QColor((x * 7) % 256, (x * 3) % 256, 255 - x % 256));
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(26);
    p.setFont(font);
    p.drawText(QRect(0, 22, 468, 38), Qt::AlignCenter, QStringLiteral("Risultati in diretta"));
    p.end();
    return image;
}

// Mean difference per channel between two images of one size, 0..255.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

bool onOneScreen(const QRect &frame)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(frame))
            return true;
    }
    return false;
}
} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT
    TestSettings m_settings;
    std::unique_ptr<QuibApp> m_app;

    MainWindow &start()
    {
        m_app = std::make_unique<QuibApp>();
        m_app->StartUp();
        MainWindow &w = m_app->mainWindow();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&w)); }();
        return w;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { TestSettings::clear(); }
    void cleanup()
    {
        m_app.reset();
        QTest::qWait(0);
    }

    // The 468 x 60 banner fills the width of its place and is drawn from one scaling straight
    // to the screen's pixels: what the label paints equals the picture scaled once.
    void bannerFillsItsPlaceSharply()
    {
        MainWindow &w = start();
        const qreal ratio = w.devicePixelRatioF();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("banner.jpg"));
        const QImage source = detailedBanner();
        QVERIFY(source.save(path, "PNG"));
        QVERIFY(w.bannerView().loadBannerPicture(path));

        auto *banner = w.findChild<QLabel *>(QStringLiteral("imgBanner"));
        const QPixmap shown = banner->pixmap();
        QCOMPARE(shown.devicePixelRatio(), ratio);
        const QSize logical = shown.deviceIndependentSize().toSize();
        QCOMPARE(logical.width(), banner->width()); // fills its place, no cut
        QVERIFY(logical.height() <= banner->height());
        QVERIFY(qAbs(shown.width() - banner->width() * ratio) <= 1);

        const QImage painted = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = source.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB32);
        QVERIFY(painted.width() >= expected.width());
        // Vertically centred: find the rows where it was drawn.
        double best = 1e9;
        for (int top = 0; top + expected.height() <= painted.height(); ++top)
            best = std::min(
                best, meanDifference(painted.copy(0, top, expected.width(), expected.height()), expected));
        QVERIFY2(best < 1.0,
                 qPrintable(QStringLiteral("differs by %1 from the picture scaled once").arg(best)));
    }

    void remembersAPlaceOffEveryScreen_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::newRow("far right") << QStringLiteral("25000") << QStringLiteral("1000");
        QTest::newRow("far below") << QStringLiteral("1000") << QStringLiteral("40000");
        QTest::newRow("above and left") << QStringLiteral("-30000") << QStringLiteral("-30000");
        QTest::newRow("half off the right edge") << QStringLiteral("12000") << QStringLiteral("6000");
    }
    // Pulled back whole onto the screen; the saved values stay until the user moves it.
    void remembersAPlaceOffEveryScreen()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        TestSettings::setValue(SettingsKeys::MainLeft, left);
        TestSettings::setValue(SettingsKeys::MainTop, top);
        MainWindow &w = start();
        QTRY_VERIFY2(onOneScreen(w.frameGeometry()), qPrintable(QStringLiteral("frame at %1,%2 %3x%4")
                                                                    .arg(w.frameGeometry().x())
                                                                    .arg(w.frameGeometry().y())
                                                                    .arg(w.frameGeometry().width())
                                                                    .arg(w.frameGeometry().height())));
        w.close();
        QCOMPARE(TestSettings::value(SettingsKeys::MainLeft), left);
        QCOMPARE(TestSettings::value(SettingsKeys::MainTop), top);
    }

    void aPlaceOnScreenIsKept()
    {
        TestSettings::setValue(SettingsKeys::MainLeft, QStringLiteral("1500"));
        TestSettings::setValue(SettingsKeys::MainTop, QStringLiteral("1500"));
        MainWindow &w = start();
        QTest::qWait(20);
        QCOMPARE(w.pos(), QPoint(100, 100));
        // Moved by the user, the new place is saved.
        w.move(200, 150);
        QTRY_COMPARE(w.pos(), QPoint(200, 150));
        w.close();
        QCOMPARE(TestSettings::value(SettingsKeys::MainLeft), QStringLiteral("3000"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainTop), QStringLiteral("2250"));
    }

    // The 940 x 600 debug window, with its frame, is larger than the screen: it opens inside.
    void aWindowLargerThanTheScreenOpensInsideIt()
    {
        MainWindow &w = start();
        Q_UNUSED(w)
        frmVars &vars = m_app->debugWindow().instance();
        vars.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vars));
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize least = vars.minimumSizeHint();
        if (least.width() > room.width() || least.height() > room.height()) {
            // Wider fonts (Wine's) make its layout need more than the screen: it cannot shrink
            // below that, so it opens at the screen's corner, no larger than its layout needs.
            QTRY_VERIFY(room.contains(vars.frameGeometry().topLeft()));
            QVERIFY(vars.width() <= qMax(least.width(), room.width()));
            QVERIFY(vars.height() <= qMax(least.height(), room.height()));
            return;
        }
        QTRY_VERIFY2(room.contains(vars.frameGeometry()),
                     qPrintable(QStringLiteral("frame %1x%2 at %3,%4 on %5x%6")
                                    .arg(vars.frameGeometry().width())
                                    .arg(vars.frameGeometry().height())
                                    .arg(vars.frameGeometry().x())
                                    .arg(vars.frameGeometry().y())
                                    .arg(room.width())
                                    .arg(room.height())));
    }

    // A window manager adds a title bar and borders (up to 40 and 8 px) that are not known
    // when the window first takes its size: the debug window leaves room for them.
    void theDebugWindowLeavesRoomForATitleBar()
    {
        if (runningUnderWine())
            QSKIP("Wine's wider fonts make the layout need more than a small screen; Linux is asked for");
        MainWindow &w = start();
        Q_UNUSED(w)
        frmVars &vars = m_app->debugWindow().instance();
        vars.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vars));
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY(room.contains(vars.frameGeometry()));
        QVERIFY2(vars.height() + 40 + 8 <= room.height() && vars.width() + 2 * 8 <= room.width(),
                 qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                                .arg(vars.width())
                                .arg(vars.height())
                                .arg(room.width())
                                .arg(room.height())));
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
