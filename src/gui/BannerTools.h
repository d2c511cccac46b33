#pragma once
// The three banner tools and the banner preview, shared by the site editor and the check
// browser's site panel.
#include "fetch/PageDownload.h"

#include <QFrame>
#include <QObject>

#include <functional>
#include <string>

class QLineEdit;

namespace gui {

class WebView;

// fraBanner with its browser webBanner, created on first use (an embedded browser is costly).
class BannerPreview : public QFrame {
    Q_OBJECT
public:
    explicit BannerPreview(QWidget* parent = nullptr);
    // Writes data/tbanner.html for the image source and shows it.
    void showSource(const std::string& imageSource);
    // Shows a banner value (a file name in the banner folder or an http address).
    void showBanner(const std::string& bannerValue);
    WebView* view() const { return m_view; }
    // A full-size banner; a narrower place shows its left part.
    QSize sizeHint() const override { return kBannerSize; }
    static constexpr QSize kBannerSize{468, 60};

private:
    WebView* m_view = nullptr;
};

class BannerTools : public QObject {
    Q_OBJECT
public:
    // siteId gives the shown ID of the record; bannerBox is txtSiteData(3); urlBox txtToolBanner.
    BannerTools(QWidget* owner, BannerPreview* preview, QLineEdit* bannerBox, QLineEdit* urlBox,
                std::function<QString()> siteId);

    void chooseFile();   // 参照
    void deleteFiles();  // バナー削除
    void download();     // ダウンロード

    // The download of an address: its bytes, empty when nothing or not all of it arrived. By
    // default the file download with downloadOptions, away from the window's thread.
    std::function<std::string(const std::string& url)> fetch;
    fetch::DownloadOptions downloadOptions;

private:
    std::string bannerFolder() const;

    QWidget* m_owner;
    BannerPreview* m_preview;
    QLineEdit* m_bannerBox;
    QLineEdit* m_urlBox;
    std::function<QString()> m_siteId;
};

} // namespace gui
