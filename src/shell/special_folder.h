#pragma once

#include <QString>

// The all-users application-data folder (shell folder 35).
inline constexpr int commonAppDataFolderId = 0x23;

// Path of a shell special folder without a trailing separator; "" when the system cannot
// give it. Off Windows only folder 35 is known: the per-user data folder, since no
// all-users folder is writable by a user there.
QString GetSpecialFolder(int folderId);

// The program's data folder, GetSpecialFolder(35) + "/Quib", in native separators.
QString dataFolderPath();

// Creates the data folder when it is missing. A failure is deliberately silent: the only
// use of the folder is the transient banner file, whose download then simply fails.
void ensureDataFolder(const QString &path);
