#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the LED panel knows and shows, and how it answers one framed command.
class PanelModel
{
public:
    static const QStringList &numberQueries(); // SLPE SLRPRE SJPE SRPRE SPE
    static const std::array<const char *, 11> &wheelNames();

    struct LottoDraw
    {
        QString draw, day, month;
        std::array<QStringList, 11> wheels; // five numbers each, as the panel received them
    };
    struct SupeDraw
    {
        QString draw, day, month;
        QStringList numbers;
        QString superstar;  // empty in the oldest layout
        QStringList prizes; // amounts in hundredths, five or six
        QStringList derived;
        QString body; // the data body as received, "" before the first write
    };
    struct Stored
    {
        QString command; // what stored it: "SLWNE", "SLWZE", "W N0"
        LottoDraw lotto;
        SupeDraw supe;
    };

    struct Outcome
    {
        std::optional<QByteArray> reply; // nullopt: the panel stays silent
        bool writeCompleted = false;     // an end row arrived: the board changed
    };

    PanelModel();

    // Identity
    QString number = QStringLiteral("0588000204");
    QString letter = QStringLiteral("L");                // "L", "J" or "" (none)
    QStringList answered;                                // number queries answered
    QString lottoVersion = QStringLiteral("2005092205"); // "" = no answer to SLVE
    QString supeVersion = QStringLiteral("2016000001");  // "" = no answer to SJVE
    // The draw queries get "POK" (Lotto) and "OK" (Superenalotto), whatever the panel shows.
    bool shortDrawReplies = false;

    // Content
    LottoDraw lotto;
    std::array<QStringList, 11> late; // six numbers each: late, delay, late, delay, late, delay
    SupeDraw supe;
    QList<Stored> lottoHistory;
    QList<Stored> supeHistory;
    int commandsReceived = 0;

    static QStringList defaultAnswers(const QString &letter);
    QString supeLetter() const { return letter == QLatin1String("L") ? QStringLiteral("J") : letter; }

    // Nothing on the board, as a panel fresh from the factory: draws 000 of 00/00, which the
    // draw queries give as zeros, no numbers, no prizes, no history.
    void forgetContent();

    Outcome handle(const QByteArray &command);

    QJsonObject toJson() const;
    // false (model unchanged) when the object is not a state this program wrote.
    bool fromJson(const QJsonObject &object, QString *error);

    static constexpr int MaxHistory = 100;

private:
    std::optional<QByteArray> handleRow(const QString &text, bool *completed);
    bool takeDataBody(const QString &body, bool store);
};
