#include "gui/LinkProbe.h"

#include "batchcheck/Coordinator.h"
#include "core/CheckHistory.h"
#include "core/Schema.h"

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
#include <QPointer>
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

LinkProbe::LinkProbe(QWidget* owner, QLineEdit* linkTextBox, Mode mode)
    : QObject(owner), m_owner(owner), m_linkText(linkTextBox), m_mode(mode) {}

// The engine reports addresses in its own normal form; "exactly" is compared in that form, so a
// percent-encoded address typed in the box still matches its page.
bool LinkProbe::isProbedPage(const QUrl& url) const {
    // The engine spells an address as it went out: an empty path is "/" and dot segments are gone.
    auto spelt = [](QUrl u) {
        if (u.path().isEmpty() && !u.host().isEmpty()) u.setPath("/");
        return u.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
    };
    return spelt(url) == spelt(QUrl(m_probed));
}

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
    ++m_run;
    m_nextMark = 5;
    if (!m_view) {
        m_view = new WebView(m_owner);
        m_view->setObjectName("webCheck");
        connect(m_view, &WebView::documentComplete, this, [this](bool) {
            // The panel reads its page even when it completes after the time-out.
            if ((m_running || m_mode == Mode::Panel) && isProbedPage(m_view->url())) scan(ScanReason::Completion);
        });
        m_timer = new QTimer(this);
        m_timer->setInterval(250);
        connect(m_timer, &QTimer::timeout, this, &LinkProbe::tick);
    }
    if (m_mode == Mode::Panel)
        m_view->setGeometry(0, 0, m_owner->width(), m_owner->height());
    else
        m_view->setGeometry(120 / 15, 120 / 15, m_owner->width() - 2 * 120 / 15, m_owner->height() - 2 * 120 / 15);
    m_view->show();
    m_view->raise();
    m_view->navigate(QUrl(m_probed));
    m_clock.start();
    m_timer->start();
    return true;
}

void LinkProbe::tick() {
    if (!m_running) return;
    const qint64 elapsed = m_clock.elapsed();
    if (elapsed > kTimeoutMs) {
        // A page whose own script never yields never answers a scan either: the time-out is kept
        // by the clock alone, a little later than the scan would have ended it.
        if (m_mode == Mode::Panel || (m_scanning && elapsed > kTimeoutMs + kScanGraceMs)) timedOut();
        else if (!m_scanning) scan(ScanReason::Timeout);
    } else if (m_mode == Mode::Dialog && !m_scanning && m_nextMark <= 25 && elapsed >= m_nextMark * 1000) {
        m_nextMark += 5;
        scan(ScanReason::Interim);
    }
}

void recordProbeCheck(core::Database& db, int siteId, const QString& linkRefUrl, const QString& linkText,
                      bool confirmed, const char* source) {
    auto exists = db.prepare("SELECT 1 FROM " + app().mode.siteTable + " WHERE LinkID = ?1");
    exists.bind(1, siteId);
    if (!exists.step()) return;
    core::CheckRecord r;
    r.linkId = siteId;
    r.mode = app().mode.mode;
    r.checkedAt = core::nowIsoDateTime();
    r.source = source;
    r.checkedUrl = ss(linkRefUrl);
    r.result = core::fitColumn(ss(linkText), core::kLinkTextSize);
    r.colour = batchcheck::markName(batchcheck::resultCheckMark(r.result, confirmed));
    core::addCheckRecord(db, r);
}

void LinkProbe::timedOut() {
    end();
    emit checked(m_probed, {});
    report("タイムアウトエラー", "30秒以内に読込みが完了できなかったので中断しました。");
}

void LinkProbe::abandon() {
    ++m_run;
    m_probed.clear(); // its page's completion is no probed page's any more
    if (m_running) end();
}

void LinkProbe::report(const QString& title, const QString& text) {
    if (prompter().openBoxes() > 0) {
        QTimer::singleShot(kReportRetryMs, this, [this, run = m_run, title, text] {
            if (run == m_run) report(title, text);
        });
        return;
    }
    prompter().message(Icon::Information, title, text);
}

void LinkProbe::scan(ScanReason reason) {
    m_scanning = true;
    QPointer<LinkProbe> self(this); // the window may be gone when the page answers
    m_view->evaluateJson(anchorScript(), [this, self, reason, run = m_run](const QByteArray& json) {
        if (!self) return;
        m_scanning = false;
        if (run != m_run) return; // abandoned, or a later probe runs
        // A scan answering after the end is ignored, except the panel's completion.
        if (!m_running && !(m_mode == Mode::Panel && reason == ScanReason::Completion)) return;
        if (json == "null") {
            // The page went away or refused the script: there was no document to read. Only the
            // time-out still has to end the probe.
            if (reason == ScanReason::Timeout && m_running) timedOut();
            return;
        }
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
            m_linkText->setText(qs(r.chosen));
            // Ended before the box: its event loop must not run further scans of this probe.
            end();
            emit checked(m_probed, qs(r.chosen));
            report("発見！", "リンクが見つかりました。\n" + list);
            return;
        }
        switch (reason) {
        case ScanReason::Interim: QApplication::beep(); break;
        case ScanReason::Completion:
            end();
            emit checked(m_probed, {});
            report("見つかりません。", "このページには、\n" + m_ownUrl + "\nを含むリンクは見つかりませんでした。");
            break;
        case ScanReason::Timeout: timedOut(); break;
        }
    });
}

void LinkProbe::end() {
    const bool wasRunning = m_running;
    m_running = false;
    m_timer->stop();
    m_view->hide();
    // The panel's page may still complete and be read; the dialog's is of no more use.
    if (m_mode == Mode::Dialog) m_view->stop();
    if (wasRunning) emit finished();
}

} // namespace gui
