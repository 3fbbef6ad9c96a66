#pragma once

#include <QString>

// "2.3": the program's major and minor version without leading zeros.
QString quibVersionText();

// "org.quib.quib": the desktop file is <id>.desktop, the AppStream id and the icon's name are
// the same.
QString quibAppId();

// What --version prints, as GNU programs do: "<program> <version>", then the copyright and
// licence lines; each line ended by "\n".
QString versionMessage(const QString &program);

// text on standard output, flushed; 0, or 1 after a line on standard error that names
// program when it could not be written in full (a full disk, a closed pipe).
int printToStandardOutput(const QString &program, const QString &text);
