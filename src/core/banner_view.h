#pragma once

#include <QString>
#include <QtGlobal>

// The largest banner picture taken, whether it comes from the data service or from disk.
inline constexpr qint64 BannerPictureLimit = 2 * 1024 * 1024;

// The banner image of the main window; headless runs have none.
class IBannerView
{
public:
    virtual ~IBannerView() = default;
    // Loads the picture from a file; false (banner unchanged) when it is not a picture.
    virtual bool loadBannerPicture(const QString &path) = 0;
    // Makes the banner visible in place of the version label.
    virtual void showBanner() = 0;
    // The link cursor (our cursor resource 101) when the banner has a link.
    virtual void setLinkCursor(bool on) = 0;
};

class NullBannerView : public IBannerView
{
public:
    bool loadBannerPicture(const QString &) override { return false; }
    void showBanner() override {}
    void setLinkCursor(bool) override {}
};
