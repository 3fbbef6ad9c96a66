#pragma once

#include <QString>

class PanelModel;

// The panel's face as text: the 11 wheels with their late numbers, the Superenalotto
// numbers, Superstar and prizes.
QString renderBoard(const PanelModel &panel);

// "6655544433" (hundredths) as "66.555.444,33"; other texts unchanged.
QString formatAmount(const QString &hundredths);
