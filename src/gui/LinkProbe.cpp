#include "gui/LinkProbe.h"

#include "core/IniFile.h"
#include "core/Pattern.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "gui/App.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"
#include "html/LinkSearch.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>

namespace gui {

const char* LinkProbe::anchorScript() {
    // Old engines kept no white-space-only text nodes: the first child skips them too.
    return R"JS((function () {
  var out = [];
  var els = document.querySelectorAll('a, area');
  for (var i = 0; i < els.length; i++) {
    var e = els[i];
    var fc = e.firstChild;
    while (fc && fc.nodeType === 3 && !/\S/.test(fc.nodeValue)) fc = fc.nextSibling;
    var alts = [];
    for (var c = e.firstElementChild; c; c = c.nextElementSibling)
      if (c.hasAttribute('alt')) alts.push(c.getAttribute('alt'));
    out.push({tag: e.tagName.toLowerCase(), hasHref: e.hasAttribute('href'), href: e.href || '',
              text: e.innerText || '', html: e.innerHTML, first: fc ? fc.nodeName : '',
              firstAlt: (fc && fc.nodeType === 1 && fc.hasAttribute('alt')) ? fc.getAttribute('alt') : '',
              alts: alts});
  }
  return out;
})())JS";
}

LinkProbe::LinkProbe(QWidget* owner, QLineEdit* linkTextBox) : QObject(owner), m_owner(owner), m_linkText(linkTextBox) {}

bool LinkProbe::start(const QString& ownUrl, const QString& linkRefUrl) {
    if (ownUrl.trimmed().size() <= 4) {
        prompter().message(Icon::Warning, "確認", "自分のサイトのURLを入力が入力されていません。");
        return false;
    }
    core::writeSetting(app().settings.iniPath, "Vorlick_Section", "SerchURL", ss(ownUrl));
    if (!core::patternMatch(ss(linkRefUrl), "http*")) {
        prompter().message(Icon::Warning, "チェック先URL不明", "リンク元URLが入力されていません。\nチェック対象は「リンク元URL」です。");
        return false;
    }
    m_ownUrl = ownUrl;
    m_probed = linkRefUrl;
    m_running = true;
    m_nextMark = 5;
    if (!m_view) {
        m_view = new WebView(m_owner);
        m_view->setObjectName("webCheck");
        connect(m_view, &WebView::documentComplete, this, [this](bool) {
            if (m_running && m_view->url().toString() == m_probed) scan(ScanReason::Completion);
        });
        m_timer = new QTimer(this);
        m_timer->setInterval(250);
        connect(m_timer, &QTimer::timeout, this, &LinkProbe::tick);
    }
    m_view->setGeometry(120 / 15, 120 / 15, m_owner->width() - 2 * 120 / 15, m_owner->height() - 2 * 120 / 15);
    m_view->show();
    m_view->raise();
    m_view->navigate(QUrl(m_probed));
    m_clock.start();
    m_timer->start();
    return true;
}

void LinkProbe::tick() {
    if (!m_running || m_scanning) return;
    const qint64 elapsed = m_clock.elapsed();
    if (elapsed > 30000) {
        scan(ScanReason::Timeout);
    } else if (m_nextMark <= 25 && elapsed >= m_nextMark * 1000) {
        m_nextMark += 5;
        scan(ScanReason::Interim);
    }
}

void LinkProbe::scan(ScanReason reason) {
    m_scanning = true;
    m_view->evaluateJson(anchorScript(), [this, reason](const QByteArray& json) {
        m_scanning = false;
        if (!m_running) return; // a completion after the end is ignored
        std::vector<html::AnchorRecord> anchors;
        for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
            const QJsonObject o = v.toObject();
            html::AnchorRecord a;
            a.tagName = ss(o["tag"].toString());
            a.hasHref = o["hasHref"].toBool();
            a.href = ss(o["href"].toString());
            a.text = ss(o["text"].toString());
            a.innerHtml = ss(o["html"].toString());
            a.firstChildName = ss(o["first"].toString());
            a.firstChildAlt = ss(o["firstAlt"].toString());
            for (const QJsonValue& alt : o["alts"].toArray()) a.childAlts.push_back(ss(alt.toString()));
            anchors.push_back(std::move(a));
        }
        const auto names = core::readOwnSiteNames(app().path("LCSiteNames.txt"));
        const html::ProbeResult r = html::probeScan(anchors, ss(m_ownUrl), names);
        m_linkText->clear();
        if (r.found()) {
            // Items of the first search are each preceded by a line break; a name marker of the
            // second search stands alone.
            const bool nameMarker = r.collected.size() == 1 && core::patternMatch(r.collected[0], "[#]S?_*");
            QString list;
            for (const auto& item : r.collected) list += (nameMarker ? "" : "\n") + qs(item);
            prompter().message(Icon::Information, "発見！", "リンクが見つかりました。\n" + list);
            m_linkText->setText(qs(r.chosen));
            end();
            return;
        }
        switch (reason) {
        case ScanReason::Interim: QApplication::beep(); break;
        case ScanReason::Completion:
            prompter().message(Icon::Information, "見つかりません。", "このページには、\n" + m_ownUrl + "\nを含むリンクは見つかりませんでした。");
            end();
            break;
        case ScanReason::Timeout:
            prompter().message(Icon::Information, "タイムアウトエラー", "30秒以内に読込みが完了できなかったので中断しました。");
            end();
            break;
        }
    });
}

void LinkProbe::end() {
    m_running = false;
    m_timer->stop();
    m_view->hide();
    m_view->stop();
    emit finished();
}

} // namespace gui
