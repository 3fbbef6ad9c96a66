// No include loop in src/: neither between two files nor between two folders. A loop between
// folders means neither can be built, read or moved without the other.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Graph = QMap<QString, QSet<QString>>;

// The first loop found, as the path that closes it ("a -> b -> a"); empty when there is none.
QString findLoop(const Graph &graph)
{
    enum Mark { Unseen, Open, Done };
    QMap<QString, Mark> marks;
    QStringList path;
    QString loop;
    std::function<bool(const QString &)> visit = [&](const QString &node) {
        marks[node] = Open;
        path << node;
        for (const QString &next : graph.value(node)) {
            const Mark mark = marks.value(next, Unseen);
            if (mark == Open) {
                loop =
                    path.mid(path.indexOf(next)).join(QStringLiteral(" -> ")) + QStringLiteral(" -> ") + next;
                return true;
            }
            if (mark == Unseen && visit(next))
                return true;
        }
        path.removeLast();
        marks[node] = Done;
        return false;
    };
    for (auto it = graph.cbegin(); it != graph.cend(); ++it)
        if (marks.value(it.key(), Unseen) == Unseen && visit(it.key()))
            return loop;
    return QString();
}

QString folderOf(const QString &file)
{
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : file.left(slash);
}

// Each file under root (paths relative to it) with the files of root it includes by quotes,
// found as the compiler would: beside the including file first, then from root.
Graph includeGraph(const QString &root)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    const QDir top(root);
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << top.relativeFilePath(it.next());
    const QSet<QString> known(files.cbegin(), files.cend());

    Graph graph;
    for (const QString &file : std::as_const(files)) {
        QFile source(top.filePath(file));
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(source.readAll());
        graph[file];
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            const QString beside = QDir::cleanPath(folderOf(file) + QLatin1Char('/') + name);
            if (!folderOf(file).isEmpty() && known.contains(beside))
                graph[file].insert(beside);
            else if (known.contains(QDir::cleanPath(name)))
                graph[file].insert(QDir::cleanPath(name));
        }
    }
    return graph;
}

// A folder depends on another when one of its files includes one of the other's.
Graph folderGraph(const Graph &files)
{
    Graph folders;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString from = folderOf(it.key());
        folders[from];
        for (const QString &to : it.value())
            if (folderOf(to) != from)
                folders[from].insert(folderOf(to));
    }
    return folders;
}

// A header and its source are one unit: "a.cpp" including "a.h" is no edge back.
Graph unitGraph(const Graph &files)
{
    const auto unit = [](const QString &file) { return file.left(file.lastIndexOf(QLatin1Char('.'))); };
    Graph units;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        units[unit(it.key())];
        for (const QString &to : it.value())
            if (unit(to) != unit(it.key()))
                units[unit(it.key())].insert(unit(to));
    }
    return units;
}

} // namespace

class IncludeLoops : public QObject
{
    Q_OBJECT
private slots:
    // The search itself, on small trees written here: it must see a loop where there is one.
    void findsLoops_data()
    {
        QTest::addColumn<QStringList>("files"); // "path:included,included"
        QTest::addColumn<bool>("fileLoop");
        QTest::addColumn<bool>("folderLoop");
        QTest::addColumn<bool>("unitLoop");

        QTest::newRow("a straight chain has no loop")
            << QStringList{"a/x.h:b/y.h", "b/y.h:c/z.h", "c/z.h:"} << false << false << false;
        QTest::newRow("two headers of one folder that include each other")
            << QStringList{"a/x.h:a/y.h", "a/y.h:a/x.h"} << true << false << true;
        QTest::newRow("two folders that include each other through different files")
            << QStringList{"a/x.h:b/y.h", "b/z.cpp:a/w.h", "b/y.h:", "a/w.h:"} << false << true << false;
        QTest::newRow("two sources whose headers include each other's sources' headers")
            << QStringList{"a/x.cpp:a/x.h,a/y.h", "a/x.h:", "a/y.cpp:a/y.h,a/x.h", "a/y.h:"} << false << false
            << true;
        QTest::newRow("a source including its own header is no loop")
            << QStringList{"a/x.cpp:a/x.h", "a/x.h:"} << false << false << false;
        QTest::newRow("a loop three files long, across three folders")
            << QStringList{"a/x.h:b/y.h", "b/y.h:c/z.h", "c/z.h:a/x.h"} << true << true << true;
    }
    void findsLoops()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, fileLoop);
        QFETCH(bool, folderLoop);
        QFETCH(bool, unitLoop);
        Graph graph;
        for (const QString &line : std::as_const(files)) {
            const QStringList parts = line.split(QLatin1Char(':'));
            graph[parts[0]];
            for (const QString &to : parts[1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                graph[parts[0]].insert(to);
        }
        QCOMPARE(!findLoop(graph).isEmpty(), fileLoop);
        QCOMPARE(!findLoop(folderGraph(graph)).isEmpty(), folderLoop);
        QCOMPARE(!findLoop(unitGraph(graph)).isEmpty(), unitLoop);
    }

    // Includes are found beside the file and from the top, as the build finds them.
    void readsTheIncludesOfATree()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto write = [&](const QString &path, const QByteArray &text) {
            QVERIFY(QDir(dir.path()).mkpath(folderOf(path).isEmpty() ? QStringLiteral(".") : folderOf(path)));
            QFile file(dir.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write(QStringLiteral("a/x.h"), "#pragma once\n#include \"b/y.h\"\n#include <QString>\n");
        write(QStringLiteral("b/y.h"), "#pragma once\n  #  include \"z.h\"\n");
        write(QStringLiteral("b/z.h"), "// #include \"a/x.h\" is only a comment here\n#include \"a/x.h\"\n");
        const Graph graph = includeGraph(dir.path());
        QCOMPARE(graph.value(QStringLiteral("a/x.h")), QSet<QString>{QStringLiteral("b/y.h")});
        QCOMPARE(graph.value(QStringLiteral("b/y.h")), QSet<QString>{QStringLiteral("b/z.h")});
        QCOMPARE(graph.value(QStringLiteral("b/z.h")), QSet<QString>{QStringLiteral("a/x.h")});
        QCOMPARE(findLoop(folderGraph(graph)), QStringLiteral("a -> b -> a"));
    }

    // The updaters get the panel and the debug flags as values: nothing in src/content reaches
    // the program-wide state, not even through another header.
    void contentReadsNoProgramWideState()
    {
        const QString root = QStringLiteral(QUIB_SOURCE_DIR "/src");
        const Graph files = includeGraph(root);
        const QString state = QStringLiteral("core/program_state.h");
        QVERIFY(files.contains(state));
        int seen = 0;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!it.key().startsWith(QLatin1String("content/")))
                continue;
            ++seen;
            QSet<QString> reached;
            QStringList next{it.key()};
            while (!next.isEmpty()) {
                const QString file = next.takeLast();
                for (const QString &to : files.value(file))
                    if (!reached.contains(to)) {
                        reached.insert(to);
                        next << to;
                    }
            }
            QVERIFY2(!reached.contains(state), qPrintable(it.key() + QStringLiteral(" includes ") + state));
            QFile source(root + QLatin1Char('/') + it.key());
            QVERIFY(source.open(QIODevice::ReadOnly));
            QVERIFY2(!source.readAll().contains("ProgramState"), qPrintable(it.key()));
        }
        QVERIFY(seen > 10);
    }

    void noLoopInTheSources_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("between files") << QStringLiteral("files");
        QTest::newRow("between a header and source pair and another") << QStringLiteral("units");
        QTest::newRow("between folders") << QStringLiteral("folders");
    }
    void noLoopInTheSources()
    {
        QFETCH(QString, level);
        const Graph files = includeGraph(QStringLiteral(QUIB_SOURCE_DIR "/src"));
        QVERIFY(files.size() > 50); // the tree was found
        const Graph graph = level == QLatin1String("files")   ? files
                            : level == QLatin1String("units") ? unitGraph(files)
                                                              : folderGraph(files);
        const QString loop = findLoop(graph);
        QVERIFY2(loop.isEmpty(), qPrintable(loop));
    }
};

QTEST_GUILESS_MAIN(IncludeLoops)
#include "tst_include_loops.moc"
