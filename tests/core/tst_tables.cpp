// The tables of data sets, identification commands and panel kinds: each row has what the
// other tables and the parts that walk them need.

#include "core/data_sets.h"
#include "core/debug_texts.h"
#include "core/identification_commands.h"
#include "protocol/panel_kinds.h"

#include <QFileInfo>
#include <QTest>

#include <algorithm>

namespace {
bool isDataSetBox(DebugBox box)
{
    return std::ranges::any_of(dataSets(), [box](const DataSet &set) { return set.box == box; });
}

bool isReplyBox(DebugBox box)
{
    return std::ranges::any_of(identificationCommands(),
                               [box](const IdentificationCommand &row) { return row.replyBox == box; });
}

// The data set an updater reads.
const DataSet *setOfText(QString DataTexts::*text)
{
    const auto it = std::ranges::find(dataSets(), text, &DataSet::text);
    return it == dataSets().end() ? nullptr : &*it;
}
// What a row's properties must agree on for the parts that walk it: empty when they do.
QStringList rowProblems(const DataSet &set)
{
    QStringList problems;
    const auto need = [&problems](bool ok, const char *what) {
        if (!ok)
            problems << QLatin1String(what);
    };
    // The session calls the row's updater for it; nothing else writes it.
    need(set.sentToPanel == (set.updater != nullptr), "an updater exactly when it goes to the panel");
    need(set.sentToPanel == (set.writtenTo != nullptr),
         "the panels it is written to exactly when it goes there");
    need(!set.sentToPanel || set.drawOf, "the draw of what goes to the panel");
    // The data sets of the panel come from one service in one go: one of them missing sinks
    // the run, as a failed transfer of the message does.
    need(!set.sentToPanel || set.failureIsFatal, "a failed transfer of panel data is fatal");
    // The debug window gives a column box a caption, and a single line none.
    need((set.heading != nullptr) == (set.boxShape == BoxShape::Columns), "a caption exactly over a column");
    if (set.writtenTo)
        for (const PanelKind &kind : panelKindTable())
            for (const QString &version : {QString(), QStringLiteral("SJVE")}) {
                PanelIdentity panel;
                panel.supeVersion = version;
                // The session writes only what it asked for.
                need(!set.writtenTo(kind, panel) || (set.requestedBy && set.requestedBy(kind)),
                     "written only to the kinds that ask for it");
            }
    return problems;
}
} // namespace

class TestTables : public QObject
{
    Q_OBJECT
private slots:
    void dataSet_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(dataSets().size()); ++i)
            QTest::newRow(dataSets()[i].word) << i;
    }
    void dataSet()
    {
        QFETCH(int, row);
        const DataSet &set = dataSets()[row];
        const QString word = QLatin1String(set.word);
        QVERIFY(!word.isEmpty());
        QCOMPARE(findDataSet(word), &set); // no earlier row has the word
        QVERIFY(set.name && *set.name);
        QCOMPARE(dataSetName(word), QLatin1String(set.name));
        QVERIFY(set.text);
        for (const DataSet &other : dataSets()) {
            if (&other == &set)
                continue;
            QVERIFY2(qstrcmp(other.name, set.name) != 0, other.word);
            QVERIFY2(other.text != set.text, other.word);
            QVERIFY2(other.box != set.box, other.word);
            QVERIFY2(qstrcmp(other.boxName, set.boxName) != 0, other.word);
        }
        QVERIFY(!isReplyBox(set.box));
        QVERIFY(set.box != DebugBox::rtfCOM && set.box != DebugBox::rtfDbg);
        const QStringList problems = rowProblems(set);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));

        // What the debug window, and the window-less texts of --update, hold at the start.
        QVERIFY(set.testText);
        QVERIFY(!set.testText().isEmpty());
        QCOMPARE(MemoryDebugTexts().text(set.box), set.testText());

        // The local data service has a sample of it.
        const QFileInfo sample(QStringLiteral(QUIB_SOURCE_DIR "/tools/data-service/sample/") + word +
                               QStringLiteral(".txt"));
        QVERIFY2(sample.isFile() && sample.size() > 0, qPrintable(sample.filePath()));

        // Some panel asks for it.
        int askedBy = 0;
        for (const PanelKind &kind : panelKindTable())
            askedBy += dataRequestWords(QLatin1String(kind.code)).contains(word);
        if (set.requestedBy) {
            QVERIFY(askedBy > 0);
            QVERIFY(!dataRequestWords(QStringLiteral("99")).contains(word));
        } else {
            QCOMPARE(askedBy, int(panelKindTable().size()));
            QVERIFY(dataRequestWords(QStringLiteral("99")).contains(word));
        }
    }

    // The walk above would let a row through that the session cannot handle: a data set for
    // the panel that nothing writes, or one whose properties contradict each other.
    void rowsThatTheWalkRefuses_data()
    {
        QTest::addColumn<int>("broken");
        QTest::newRow("a data set for the panel without an updater") << 0;
        QTest::newRow("a data set for the panel that no panel writes") << 1;
        QTest::newRow("a data set only shown that has an updater") << 2;
        QTest::newRow("a data set for the panel without its draw") << 3;
        QTest::newRow("a column box without a caption") << 4;
        QTest::newRow("a single-line box under a caption") << 5;
        QTest::newRow("a data set for the panel whose failure would not sink the run") << 6;
    }
    void rowsThatTheWalkRefuses()
    {
        QFETCH(int, broken);
        DataSet set = *findDataSet(QLatin1String(broken == 5 ? "MSG" : "Estr"));
        QVERIFY(rowProblems(set).isEmpty());
        switch (broken) {
        case 0:
            set.updater = nullptr;
            break;
        case 1:
            set.writtenTo = nullptr;
            break;
        case 2:
            set = *findDataSet(QStringLiteral("MSG"));
            set.updater = findDataSet(QStringLiteral("Estr"))->updater;
            break;
        case 3:
            set.drawOf = nullptr;
            break;
        case 4:
            set.heading = nullptr;
            break;
        case 5:
            set.heading = "lblMsg";
            break;
        case 6:
            set.failureIsFatal = false;
            break;
        }
        QVERIFY(!rowProblems(set).isEmpty());
    }

    // A text added to the session's texts without a row would never be filled.
    void everySessionTextHasARow() { QCOMPARE(sizeof(DataTexts), dataSets().size() * sizeof(QString)); }

    void kind_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(panelKindTable().size()); ++i)
            QTest::newRow(panelKindTable()[i].code) << i;
    }
    void kind()
    {
        QFETCH(int, row);
        const PanelKind &kind = panelKindTable()[row];
        const QString code = QLatin1String(kind.code);
        QCOMPARE(code.size(), 2);
        QVERIFY(code.front().isDigit() && code.back().isDigit());
        QCOMPARE(findPanelKind(code), &kind);

        // Each updater's text is asked for exactly when the updater may run.
        const QStringList words = dataRequestWords(code);
        const auto asked = [&words](QString DataTexts::*text) {
            const DataSet *set = setOfText(text);
            return set && words.contains(QLatin1String(set->word));
        };
        QCOMPARE(asked(&DataTexts::estr), kind.runEstr);
        QCOMPARE(asked(&DataTexts::rita), kind.runRita);
        QCOMPARE(asked(&DataTexts::supe), kind.runSupe != SupeUpdate::Never);
        QVERIFY(kind.runEstr || kind.runRita || kind.runSupe != SupeUpdate::Never);

        // The words go out in the table's order, each a data set.
        qsizetype last = -1;
        for (const QString &word : words) {
            const DataSet *set = findDataSet(word);
            QVERIFY2(set, qPrintable(word));
            const qsizetype at = set - dataSets().data();
            QVERIFY2(at > last, qPrintable(word));
            last = at;
        }

        // History stores, the other end row and wide amounts belong to the updaters that use them.
        if (kind.historyWN || kind.historyWZ || kind.endRowWY00E)
            QVERIFY(kind.runEstr);
        QVERIFY(kind.amountWidth == 10 || kind.amountWidth == 11);
        if (kind.amountWidth != 10)
            QVERIFY(kind.runSupe != SupeUpdate::Never);
        for (const HistoryCommand &history : historyCommands(code))
            QVERIFY(!history.command.isEmpty() && history.timeoutMs > 0);
    }

    void identificationCommand_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(identificationCommands().size()); ++i)
            QTest::newRow(qPrintable(identificationCommands()[i].command)) << i;
    }
    void identificationCommand()
    {
        QFETCH(int, row);
        const IdentificationCommand &command = identificationCommands()[row];
        // A frame: "S", the section letter or none, the query, "E".
        QVERIFY(command.command.size() >= 3);
        QVERIFY(command.command.startsWith(QLatin1Char('S')) && command.command.endsWith(QLatin1Char('E')));
        QCOMPARE(findIdentificationCommand(command.command), &command);
        QVERIFY(command.marker == u'P' || command.marker == u'V');
        QVERIFY(command.timeoutMs > 0);

        // Its own reply field, empty until the panel or a preset fills it.
        DebugBox box;
        QVERIFY(DebugDefaults::replyBoxFor(command.command, &box));
        QCOMPARE(box, command.replyBox);
        for (const IdentificationCommand &other : identificationCommands())
            if (&other != &command)
                QVERIFY2(other.replyBox != command.replyBox, qPrintable(other.command));
        QVERIFY(!isDataSetBox(command.replyBox));
        QVERIFY(command.replyBox != DebugBox::rtfCOM && command.replyBox != DebugBox::rtfDbg);
        QCOMPARE(MemoryDebugTexts().text(command.replyBox), QString());
    }

    void otherCommandsHaveNoReplyField()
    {
        for (const QString &command : {PanelCommands::SLRDE, PanelCommands::SLWNE, PanelCommands::SJR00E}) {
            QVERIFY(!findIdentificationCommand(command));
            QVERIFY(!DebugDefaults::replyBoxFor(command, nullptr));
        }
    }
};

QTEST_GUILESS_MAIN(TestTables)
#include "tst_tables.moc"
