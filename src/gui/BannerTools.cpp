/*
 * BannerPreview writes data/tbanner.html for an image source and shows it in an embedded WebView
 * that is made on first use. BannerTools runs the three banner buttons: choosing a local file,
 * deleting the record's banner files and downloading from an address. Each stores or removes files
 * through the sites helpers, under the banner folder for the current mode and site ID, then puts
 * the stored name in the banner box and previews it. Downloads go through the replaceable fetch
 * member, which by default runs downloadPage with downloadOptions on a worker thread while the
 * window's events go on.
 */
#include "gui/BannerTools.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Background.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"
#include "sites/BannerTools.h"

#include <QFileInfo>
#include <QLineEdit>

#include <filesystem>

namespace gui {

BannerPreview::BannerPreview(QWidget* parent) : QFrame(parent) {
    setObjectName("fraBanner");
    setFixedHeight(kBannerSize.height());
    setMinimumWidth(kBannerSize.width() / 4);
    setMaximumWidth(kBannerSize.width());
    // Its place stays while it is hidden, so that a banner coming or going moves nothing else.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
}

void BannerPreview::showSource(const std::string& imageSource) {
    // Every preview writes this same file, so a navigation shows the source of the latest call.
    const std::string page = app().path("data/tbanner.html");
    core::writeTextFile(page, sites::bannerPreviewPage(imageSource));
    if (!m_view) {
        m_view = new WebView(this);
        m_view->setObjectName("webBanner");
        m_view->allowRemoteImages(); // a banner given as a web address
        // Larger than the frame, so the frame clips it and no scroll bars show.
        m_view->setGeometry(0, 0, kBannerSize.width() + 40, kBannerSize.height() + 40);
    }
    m_view->navigateFile(QString::fromStdString(page));
    show();
}

void BannerPreview::showBanner(const std::string& bannerValue) {
    showSource(sites::bannerPreviewSource(bannerValue, app().settings.bannerFolderName));
}

BannerTools::BannerTools(QWidget* owner, BannerPreview* preview, QLineEdit* bannerBox, QLineEdit* urlBox,
                         std::function<QString()> siteId)
    : QObject(owner), m_owner(owner), m_preview(preview), m_bannerBox(bannerBox), m_urlBox(urlBox),
      m_siteId(std::move(siteId)) {
    // The file user agent replaces the worker default before any download; fetch reads
    // downloadOptions again at each call, so a later change to them still takes effect.
    downloadOptions.userAgent = fetch::kFileUserAgent;
    fetch = [this](const std::string& url) {
        // The worker thread reads this local copy, not the member, while the window keeps handling
        // events.
        const fetch::DownloadOptions options = downloadOptions;
        fetch::Download d = runInBackground([&] { return fetch::downloadPage(url, options); });
        // A body cut at the size or time limit, or by a lost connection, is not the picture.
        return d.truncated ? std::string() : std::move(d.body);
    };
}

std::string BannerTools::bannerFolder() const { return app().path(app().settings.bannerFolderName); }

void BannerTools::chooseFile() {
    const QString path = prompter().openFile(
        "バナー画像の選択", qs(bannerFolder()),
        "すべて (*.*);;JPGファイル (*.jpg);;JPEGファイル (*.jpeg);;GIFファイル (*.gif);;PNGファイル (*.png)");
    // An empty path, as when nothing is chosen, ends here without a message.
    if (path.isEmpty()) return;
    if (!sites::chosenBannerExtension(ss(QFileInfo(path).fileName()))) {
        prompter().message(Icon::Warning, "画像選択エラー", "適切なファイルを指定してください。");
        return;
    }
    // stored is the banner value to record, or nothing when the copy failed.
    auto stored = sites::storeChosenBanner(bannerFolder(), app().mode, ss(m_siteId()), ss(path));
    if (!stored) {
        prompter().message(Icon::Warning, "画像選択エラー", "ファイルをコピーできませんでした。\n" + path);
        return;
    }
    m_bannerBox->setText(qs(*stored));
    m_preview->showBanner(*stored);
}

void BannerTools::deleteFiles() {
    if (prompter().message(Icon::None, "バナー削除の確認",
                           "バナー画像を削除します。\n削除を行うと復活できませんが、よろしいですか？",
                           Buttons::YesNo) != Answer::Yes)
        return;
    // Whatever the deletion's outcome, the preview is hidden.
    sites::deleteBannerFiles(bannerFolder(), app().mode, ss(m_siteId()));
    m_preview->hide();
}

void BannerTools::download() {
    // downloadBannerExtension both checks the address and gives the extension used for the buffer
    // and target names; without one, nothing is fetched.
    const std::string url = core::trimSpaces(ss(m_urlBox->text()));
    const auto ext = sites::downloadBannerExtension(url);
    if (!ext) {
        prompter().message(Icon::Warning, "入力文字のチェック", qs(sites::kDownloadUrlError));
        return;
    }
    // With no fetch set, the download counts as failed.
    const std::string bytes = fetch ? fetch(url) : std::string();
    if (bytes.empty()) {
        prompter().message(Icon::Warning, "取得エラー", "ファイルの取得に失敗しました。\nURLが正しいか確認してください。");
        return;
    }
    // A buffer that cannot be written would preview, and register, an earlier download.
    const std::string buffer = app().path("data/tmp" + *ext);
    if (!core::writeFileAtomic(buffer, bytes)) {
        prompter().message(Icon::Warning, "取得エラー", "ファイルを保存できませんでした。\n" + qs(buffer));
        return;
    }
    // The path is taken relative to the preview page data/tbanner.html, so "../data/tmp.gif" names
    // the buffer just written.
    m_preview->showSource("../data/tmp" + *ext);
    if (prompter().message(Icon::Information, "登録の確認",
                           "プレビューには、現在取得した画像が表示されています。\n"
                           "新しい画像をバナー画像として登録（置換え）してもよろしいですか？",
                           Buttons::YesNo) == Answer::Yes) {
        // Once stored, the new banner is shown and nothing further runs; a failed store falls
        // through to the restore below.
        if (auto name =
                sites::storeDownloadedBanner(bannerFolder(), app().mode, ss(m_siteId()), *ext, buffer)) {
            m_bannerBox->setText(qs(*name));
            m_preview->showBanner(*name);
            return;
        }
        const std::string target =
            core::inFolder(bannerFolder() + "/", sites::bannerFileName(app().mode, ss(m_siteId()), *ext));
        prompter().message(Icon::Warning, "取得エラー", "ファイルを保存できませんでした。\n" + qs(target));
    }
    // After a refusal or a failed store, the preview goes back to the box's banner if a file
    // exists under the name built from this mode, site and the downloaded extension; otherwise the
    // preview is hidden.
    const std::string current = core::inFolder(bannerFolder() + "/", sites::bannerFileName(app().mode, ss(m_siteId()), *ext));
    if (core::fileExists(current))
        m_preview->showBanner(ss(m_bannerBox->text()));
    else
        m_preview->hide();
}

} // namespace gui
