#include "panel_model.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

QStringList split(const char *blankSeparated)
{
    return QString::fromLatin1(blankSeparated).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const QRegularExpression &rx(const char *pattern)
{
    // Patterns are literals of this file; each is compiled once.
    static QHash<const char *, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(QString::fromLatin1(pattern),
                                                      QRegularExpression::DotMatchesEverythingOption));
    return *it;
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList toList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list << v.toString();
    return list;
}

QJsonObject lottoToJson(const PanelModel::LottoDraw &d)
{
    QJsonArray wheels;
    for (const QStringList &w : d.wheels)
        wheels.append(toArray(w));
    return {{QStringLiteral("draw"), d.draw},
            {QStringLiteral("day"), d.day},
            {QStringLiteral("month"), d.month},
            {QStringLiteral("wheels"), wheels}};
}

PanelModel::LottoDraw lottoFromJson(const QJsonObject &o)
{
    PanelModel::LottoDraw d;
    d.draw = o.value(QStringLiteral("draw")).toString();
    d.day = o.value(QStringLiteral("day")).toString();
    d.month = o.value(QStringLiteral("month")).toString();
    const QJsonArray wheels = o.value(QStringLiteral("wheels")).toArray();
    for (int i = 0; i < 11 && i < wheels.size(); ++i)
        d.wheels[i] = toList(wheels.at(i));
    return d;
}

QJsonObject supeToJson(const PanelModel::SupeDraw &d)
{
    return {{QStringLiteral("draw"), d.draw},
            {QStringLiteral("day"), d.day},
            {QStringLiteral("month"), d.month},
            {QStringLiteral("numbers"), toArray(d.numbers)},
            {QStringLiteral("superstar"), d.superstar},
            {QStringLiteral("prizes"), toArray(d.prizes)},
            {QStringLiteral("derived"), toArray(d.derived)},
            {QStringLiteral("body"), d.body}};
}

PanelModel::SupeDraw supeFromJson(const QJsonObject &o)
{
    PanelModel::SupeDraw d;
    d.draw = o.value(QStringLiteral("draw")).toString();
    d.day = o.value(QStringLiteral("day")).toString();
    d.month = o.value(QStringLiteral("month")).toString();
    d.numbers = toList(o.value(QStringLiteral("numbers")));
    d.superstar = o.value(QStringLiteral("superstar")).toString();
    d.prizes = toList(o.value(QStringLiteral("prizes")));
    d.derived = toList(o.value(QStringLiteral("derived")));
    d.body = o.value(QStringLiteral("body")).toString();
    return d;
}

QJsonArray historyToJson(const QList<PanelModel::Stored> &history, bool lotto)
{
    QJsonArray array;
    for (const PanelModel::Stored &s : history)
        array.append(
            QJsonObject{{QStringLiteral("command"), s.command},
                        {QStringLiteral("draw"), lotto ? lottoToJson(s.lotto) : supeToJson(s.supe)}});
    return array;
}

QList<PanelModel::Stored> historyFromJson(const QJsonValue &value, bool lotto)
{
    QList<PanelModel::Stored> history;
    for (const QJsonValue &v : value.toArray()) {
        PanelModel::Stored s;
        s.command = v.toObject().value(QStringLiteral("command")).toString();
        const QJsonObject draw = v.toObject().value(QStringLiteral("draw")).toObject();
        if (lotto)
            s.lotto = lottoFromJson(draw);
        else
            s.supe = supeFromJson(draw);
        history.append(s);
    }
    return history;
}

template <typename T> void pushBounded(QList<T> &list, const T &item)
{
    list.append(item);
    while (list.size() > PanelModel::MaxHistory)
        list.removeFirst();
}

} // namespace

const QStringList &PanelModel::numberQueries()
{
    static const QStringList queries = split("SLPE SLRPRE SJPE SRPRE SPE");
    return queries;
}

const std::array<const char *, 11> &PanelModel::wheelNames()
{
    static const std::array<const char *, 11> names = {"BARI",   "CAGLIARI", "FIRENZE",  "GENOVA",
                                                       "MILANO", "NAPOLI",   "PALERMO",  "ROMA",
                                                       "TORINO", "VENEZIA",  "NAZIONALE"};
    return names;
}

QStringList PanelModel::defaultAnswers(const QString &letter)
{
    if (letter == QLatin1String("L"))
        return {QStringLiteral("SLPE")};
    if (letter == QLatin1String("J"))
        return {QStringLiteral("SJPE")};
    return {QStringLiteral("SRPRE"), QStringLiteral("SPE")};
}

PanelModel::PanelModel() : answered(defaultAnswers(letter))
{
    // One draw behind the bundled sample data (draw 33 of 16/03), so a first update writes it.
    static const char *const draws[11] = {"12 34 56 78 90", "05 17 29 41 63", "08 19 33 47 82",
                                          "02 24 38 55 71", "11 26 44 59 87", "03 15 37 62 79",
                                          "09 21 48 66 84", "14 27 35 52 70", "06 18 40 57 89",
                                          "01 22 39 64 77", "13 30 46 68 85"};
    static const char *const lates[11] = {"07 101 23 95 61 88", "44 112 09 97 72 80", "16 120 58 99 31 84",
                                          "65 105 20 96 49 81", "28 118 73 93 02 86", "51 109 36 98 87 82",
                                          "04 115 69 94 25 83", "43 111 10 92 76 85", "60 103 32 90 17 87",
                                          "85 117 06 91 54 80", "39 108 74 89 12 84"};
    lotto.draw = QStringLiteral("032");
    lotto.day = QStringLiteral("14");
    lotto.month = QStringLiteral("03");
    for (int i = 0; i < 11; ++i) {
        lotto.wheels[i] = split(draws[i]);
        late[i] = split(lates[i]);
    }
    supe.draw = QStringLiteral("032");
    supe.day = QStringLiteral("14");
    supe.month = QStringLiteral("03");
    supe.numbers = split("04 18 27 45 63 81 09");
    supe.superstar = QStringLiteral("33");
    supe.prizes = split("0000000000 0042051834 0003215677 0000031244 0000002189 0000000512");
}

void PanelModel::forgetContent()
{
    lotto = LottoDraw{QStringLiteral("000"), QStringLiteral("00"), QStringLiteral("00"), {}};
    late = {};
    supe = SupeDraw{};
    supe.draw = lotto.draw;
    supe.day = lotto.day;
    supe.month = lotto.month;
    lottoHistory.clear();
    supeHistory.clear();
}

PanelModel::Outcome PanelModel::handle(const QByteArray &command)
{
    Outcome out;
    const QString text = QString::fromLatin1(command);
    const auto ok = [](const QString &payload) { return payload.toLatin1() + "OK"; };
    if (numberQueries().contains(text)) {
        if (answered.contains(text))
            out.reply = "P" + ok(number);
    } else if (text == QLatin1String("SLVE")) {
        if (!lottoVersion.isEmpty())
            out.reply = "V" + ok(lottoVersion);
    } else if (text == QLatin1String("SJVE")) {
        if (!supeVersion.isEmpty())
            out.reply = "V" + ok(supeVersion);
    } else if (text == QLatin1String("SLRDE")) {
        out.reply = "P" + ok(shortDrawReplies ? QString() : lotto.draw + lotto.day + lotto.month);
    } else if (text == QLatin1String("SJR00E") || text == QLatin1String("SJR01E")) {
        out.reply = ok(shortDrawReplies ? QString() : supe.draw + supe.day + supe.month);
    } else if (text == QLatin1String("SLWNE") || text == QLatin1String("SLWZE")) {
        pushBounded(lottoHistory, Stored{text, lotto, {}});
        out.reply = "OK";
    } else {
        out.reply = handleRow(text, &out.writeCompleted);
    }
    return out;
}

std::optional<QByteArray> PanelModel::handleRow(const QString &text, bool *completed)
{
    const QByteArray OK = "OK";
    const QByteArray ERROR = "ERROR";
    QRegularExpressionMatch m;
    if ((m = rx("^S([A-Z]?)W (N0|00) (.*)$").match(text)).hasMatch()) {
        if (m.captured(1) != supeLetter())
            return ERROR;
        return takeDataBody(m.captured(3), m.captured(2) == QLatin1String("N0")) ? OK : ERROR;
    }
    if ((m = rx("^S([A-Z]?)WD ([0-9]{3,}) ([0-9]{2,}) ([0-9]{2,}) E$").match(text)).hasMatch()) {
        if (m.captured(1) != letter)
            return ERROR;
        lotto.draw = m.captured(2);
        lotto.day = m.captured(3);
        lotto.month = m.captured(4);
        return OK;
    }
    const bool draw = (m = rx("^S([A-Z]?)WR([0-9]{2})  ([0-9]{2,}) ([0-9]{2,}) ([0-9]{2,}) ([0-9]{2,}) "
                              "([0-9]{2,}) E$")
                               .match(text))
                          .hasMatch();
    if (draw || (m = rx("^S([A-Z]?)WT([0-9]{2})  ([0-9]{2,}) ([0-9]{3,}) ([0-9]{2,}) ([0-9]{3,}) "
                        "([0-9]{2,}) ([0-9]{3,}) E$")
                         .match(text))
                    .hasMatch()) {
        const int wheel = m.captured(2).toInt();
        if (m.captured(1) != letter || wheel < 1 || wheel > 11)
            return ERROR;
        QStringList numbers;
        for (int i = 3; i <= m.lastCapturedIndex(); ++i)
            numbers << m.captured(i);
        (draw ? lotto.wheels : late)[wheel - 1] = numbers;
        return OK;
    }
    if ((m = rx("^S([A-Z]?)WME$").match(text)).hasMatch()) {
        if (m.captured(1) != letter && m.captured(1) != supeLetter())
            return ERROR;
        *completed = true;
        return OK;
    }
    if ((m = rx("^S([A-Z]?)WY00E$").match(text)).hasMatch()) {
        if (m.captured(1) != letter)
            return ERROR;
        *completed = true;
        return OK;
    }
    return ERROR;
}

// Layouts by line count: 7 (header, numbers, 5 prizes), 16 (with Superstar, 5 prizes and
// 8 derived lines), 17 (6 prizes).
bool PanelModel::takeDataBody(const QString &body, bool store)
{
    if (!body.endsWith(QLatin1String("\r\nE")))
        return false;
    QStringList lines = body.chopped(1).split(QStringLiteral("\r\n"));
    lines.removeLast(); // what followed the last CR LF: nothing
    const qsizetype n = lines.size();
    if (n != 7 && n != 16 && n != 17)
        return false;
    const bool withSuperstar = n > 7;
    const int prizeCount = n == 17 ? 6 : 5;
    const QString &header = lines.at(0);
    if (!rx("^[0-9]{7,}$").match(header).hasMatch() ||
        !rx("^([0-9]+( [0-9]+)*)?$").match(lines.at(1)).hasMatch())
        return false;
    if (withSuperstar && !rx("^[0-9]*$").match(lines.at(2)).hasMatch())
        return false;
    const int firstAmount = withSuperstar ? 3 : 2;
    for (qsizetype i = firstAmount; i < n; ++i)
        if (!rx("^[0-9]+$").match(lines.at(i)).hasMatch())
            return false;

    if (store)
        pushBounded(supeHistory, Stored{QStringLiteral("W N0"), {}, supe});
    supe.draw = header.chopped(4);
    supe.day = header.mid(header.size() - 4, 2);
    supe.month = header.right(2);
    supe.numbers = lines.at(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    supe.superstar = withSuperstar ? lines.at(2) : QString();
    supe.prizes = lines.mid(firstAmount, prizeCount);
    supe.derived = lines.mid(firstAmount + prizeCount);
    supe.body = body;
    return true;
}

QJsonObject PanelModel::toJson() const
{
    QJsonArray lateArray;
    for (const QStringList &w : late)
        lateArray.append(toArray(w));
    return {
        {QStringLiteral("identity"), QJsonObject{{QStringLiteral("number"), number},
                                                 {QStringLiteral("letter"), letter},
                                                 {QStringLiteral("answer"), toArray(answered)},
                                                 {QStringLiteral("lottoVersion"), lottoVersion},
                                                 {QStringLiteral("supeVersion"), supeVersion},
                                                 {QStringLiteral("shortDrawReplies"), shortDrawReplies}}},
        {QStringLiteral("lotto"), lottoToJson(lotto)},
        {QStringLiteral("late"), lateArray},
        {QStringLiteral("supe"), supeToJson(supe)},
        {QStringLiteral("history"), QJsonObject{{QStringLiteral("lotto"), historyToJson(lottoHistory, true)},
                                                {QStringLiteral("supe"), historyToJson(supeHistory, false)}}},
        {QStringLiteral("commandsReceived"), commandsReceived}};
}

bool PanelModel::fromJson(const QJsonObject &o, QString *error)
{
    if (!o.value(QStringLiteral("identity")).isObject() || !o.value(QStringLiteral("lotto")).isObject() ||
        !o.value(QStringLiteral("supe")).isObject()) {
        *error = QStringLiteral("not a panel state (identity, lotto and supe are needed)");
        return false;
    }
    const QJsonObject id = o.value(QStringLiteral("identity")).toObject();
    number = id.value(QStringLiteral("number")).toString(number);
    letter = id.value(QStringLiteral("letter")).toString(letter);
    answered = id.contains(QStringLiteral("answer")) ? toList(id.value(QStringLiteral("answer")))
                                                     : defaultAnswers(letter);
    lottoVersion = id.value(QStringLiteral("lottoVersion")).toString(lottoVersion);
    supeVersion = id.value(QStringLiteral("supeVersion")).toString(supeVersion);
    shortDrawReplies = id.value(QStringLiteral("shortDrawReplies")).toBool(shortDrawReplies);
    lotto = lottoFromJson(o.value(QStringLiteral("lotto")).toObject());
    const QJsonArray lateArray = o.value(QStringLiteral("late")).toArray();
    for (int i = 0; i < 11; ++i)
        late[i] = i < lateArray.size() ? toList(lateArray.at(i)) : QStringList();
    supe = supeFromJson(o.value(QStringLiteral("supe")).toObject());
    const QJsonObject history = o.value(QStringLiteral("history")).toObject();
    lottoHistory = historyFromJson(history.value(QStringLiteral("lotto")), true);
    supeHistory = historyFromJson(history.value(QStringLiteral("supe")), false);
    commandsReceived = o.value(QStringLiteral("commandsReceived")).toInt();
    return true;
}
