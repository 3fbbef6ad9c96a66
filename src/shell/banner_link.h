#pragma once

#include <QString>
#include <QUrl>

// The banner link comes from the network, so only a plain web address may reach the
// desktop's opener: absolute http or https, with a host and without user-info. Anything
// else (file:, javascript:, UNC or plain paths, other schemes) gives an empty QUrl.
QUrl openableBannerLink(const QString &link);
