#include "shell/banner_link.h"

QUrl openableBannerLink(const QString &link)
{
    // The service's text may carry its line end.
    const QString text = link.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.authority().contains(QLatin1Char('@')))
        return {};
    return url;
}
