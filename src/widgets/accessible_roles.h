#pragma once

class QComboBox;

// What Qt's own accessibility does not say on Linux, put right for our windows. Safe to call
// more than once.
void installAccessibleRoles();

// On Linux Qt names a combo box after its current entry ("1"); this one is named by its
// accessible name, its entry being its value.
void nameComboByItsPurpose(QComboBox *box);
