#include "gui/WebView.h"

#include "fetch/PageDownload.h"
#include "gui/Prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocale>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QUrl>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <cstring>
#include <memory>

namespace gui {
namespace {

constexpr const char* kPaintedMark = "korvane-painted:";
constexpr const char* kFrameMark = "korvane-frame:";

// Console output and script errors of pages stay silent; the page's own boxes only when the view
// shows them.
class Page : public QWebEnginePage {
  public:
    explicit Page(QObject* parent) : QWebEnginePage(parent) {
        // Only a new document of the main frame starts it: a fragment or history-state change of
        // the same document does not.
        connect(this, &QWebEnginePage::loadStarted, this, &Page::documentStarts);
    }
    bool dialogs = false;
    // Our own scripts report through the console (the page's console messages stay silent).
    std::function<void(const QString&)> consoleHook;

  protected:
    void javaScriptAlert(const QUrl& origin, const QString& text) override {
        if (unasked()) return;
        CheckOffer stop = stopOffer();
        prompter().message(Icon::Warning, boxTitle(origin), text, Buttons::Ok, stop);
        m_muted = stop.taken;
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override {
        // The user who stopped the page's boxes can still leave it: its "leave this page?"
        // question lets them go.
        if (unasked()) return dialogs && m_muted && text == leaveQuestion();
        CheckOffer stop = stopOffer();
        const Answer a = prompter().message(Icon::None, boxTitle(origin), confirmText(text), Buttons::YesNo, stop);
        m_muted = stop.taken;
        return a == Answer::Yes || a == Answer::Ok;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& defaultValue,
                          QString* result) override {
        if (unasked()) return false;
        CheckOffer stop = stopOffer();
        const std::optional<QString> answer = prompter().input(boxTitle(origin), text, defaultValue, stop);
        m_muted = stop.taken;
        if (!answer) return false;
        *result = *answer;
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (consoleHook) consoleHook(message);
    }

  private:
    // A page that keeps opening boxes (an alert in a loop) must never hold the window: from its
    // second box on the user may stop them, and a stopped page's boxes answer at once, as if
    // cancelled. That holds for the document shown, not for the site: the next page of the same
    // site, a form's confirmation say, asks the user again.
    static constexpr const char* kStopBoxesText = "このページのダイアログをこれ以上表示しない";
    // A page that goes on asking after that is a loop that would never end: each unasked box costs
    // a round trip between the processes, so the loop holds a core and the page never finishes
    // loading. No page needs this many boxes.
    static constexpr int kLoopBoxes = 100;

    // Whether the box is answered at once, without the user.
    bool unasked() {
        if (!dialogs) return true;
        if (!m_muted) return false;
        if (++m_unasked == kLoopBoxes)
            QMetaObject::invokeMethod(this, &Page::stopScripts, Qt::QueuedConnection);
        return true;
    }
    // The page's first box offers nothing; from its second on, the check box that stops them.
    CheckOffer stopOffer() { return {++m_boxes == 1 ? QString() : QString(kStopBoxesText)}; }

    void documentStarts() {
        m_boxes = 0;
        m_unasked = 0;
        m_muted = false;
        switch (m_scriptsOff) {
        case ScriptsOff::No:
            break;
        case ScriptsOff::ForTheReload:
            m_scriptsOff = ScriptsOff::UntilLeft;
            break;
        case ScriptsOff::UntilLeft:
            settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
            m_scriptsOff = ScriptsOff::No;
            break;
        }
    }

    // A script that runs never gives the renderer back: neither stopping the load nor a new
    // navigation reaches it. Discarding the page ends its renderer; the page then comes back
    // from the same history entry, with its scripts off until the user leaves it, so the view
    // shows its content and the load finishes. The engine discards hidden pages only, so the
    // page is hidden for that moment.
    void stopScripts() {
        if (lifecycleState() != LifecycleState::Active ||
            !settings()->testAttribute(QWebEngineSettings::JavascriptEnabled))
            return;
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        m_scriptsOff = ScriptsOff::ForTheReload;
        const bool visible = isVisible();
        setVisible(false);
        setLifecycleState(LifecycleState::Discarded);
        const bool discarded = lifecycleState() == LifecycleState::Discarded;
        setLifecycleState(LifecycleState::Active);
        setVisible(visible);
        if (!discarded) { // the engine refused: the page stays as it is, scripts and all
            settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
            m_scriptsOff = ScriptsOff::No;
        }
    }

    int m_boxes = 0;
    int m_unasked = 0; // boxes answered without the user since the mute
    bool m_muted = false;
    enum class ScriptsOff { No, ForTheReload, UntilLeft } m_scriptsOff = ScriptsOff::No;

    // The box says which site asks; a local file has no host and gets the program's title.
    static QString boxTitle(const QUrl& origin) { return origin.host(); }

    // The engine asks its "leave this page?" question through the confirmation with a text of its
    // own, in English; the user reads it in the program's language.
    static QString leaveQuestion() {
        static const QString leave = QCoreApplication::translate(
            "QWebEnginePage",
            "Are you sure you want to leave this page? Changes that you made may not be saved.");
        return leave;
    }
    static QString confirmText(const QString& text) {
        if (text == leaveQuestion())
            return "このページから移動してもよろしいですか？\n入力した内容は失われることがあります。";
        return text;
    }
};

// Lets a page's pictures come from the web and nothing else it refers to there; what the user
// opens in the view itself is theirs to open.
class RemoteImagesOnly : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        const bool remote = scheme != "file" && scheme != "data" && scheme != "qrc" && scheme != "about";
        const auto type = info.resourceType();
        if (remote && type != QWebEngineUrlRequestInfo::ResourceTypeImage &&
            type != QWebEngineUrlRequestInfo::ResourceTypeFavicon &&
            type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            info.block(true);
    }
};

} // namespace

void WebView::allowRemoteImages() {
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page()->setUrlRequestInterceptor(new RemoteImagesOnly(page()));
}

void prepareWebEngine() {
    // Flags the user set stay; the feature joins a disabled-features list already given.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray key = "--disable-features=";
    const int at = flags.indexOf(key);
    if (at >= 0)
        flags.insert(at + key.size(), "PaintHolding,");
    else
        flags += (flags.isEmpty() ? "" : " ") + key + "PaintHolding";
    // The browser's own pages (errors, form controls) and navigator.language are Japanese whatever
    // the desktop's locale, as the pages the program shows are.
    if (!flags.contains("--lang=")) flags += " --lang=ja";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    static const bool languageSet = [] {
        QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(QString::fromLatin1(fetch::kAcceptLanguage));
        return true;
    }();
    (void)languageSet;
    setPage(new Page(this));
    connect(this, &QWebEngineView::loadFinished, this, &WebView::documentComplete);
    connect(page(), &QWebEnginePage::linkHovered, this, &WebView::statusTextChanged);
    connect(this, &QWebEngineView::loadStarted, this, &WebView::navigationStarting);
    static_cast<Page*>(page())->consoleHook = [this](const QString& message) {
        if (!m_frameToken.isEmpty() && message.startsWith(kFrameMark + m_frameToken + ' ')) {
            emit frameDocumentComplete(QUrl(message.mid(int(std::strlen(kFrameMark)) + m_frameToken.size() + 1)));
            return;
        }
        if (!message.startsWith(kPaintedMark)) return;
        const auto it = m_paintWaits.find(message.mid(int(std::strlen(kPaintedMark))));
        if (it == m_paintWaits.end()) return;
        const std::function<void()> done = std::move(it->second);
        m_paintWaits.erase(it);
        done();
    };
}

WebView::~WebView() {
    // A report that comes while the page goes must find nobody to call.
    static_cast<Page*>(page())->consoleHook = nullptr;
    m_paintWaits.clear();
}

void WebView::whenPainted(std::function<void()> done) {
    // The script runs in a world of its own, so the page can neither see the token nor replace
    // requestAnimationFrame or console.log. The second animation frame starts only after the
    // first, with the page's content, has been drawn by the page's renderer; the view shows it
    // once its own Quick widget has drawn again after that.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_paintWaits.emplace(token, [this, done = std::move(done)] {
        auto* delegate = qobject_cast<QQuickWidget*>(focusProxy());
        if (!delegate || !delegate->quickWindow()) {
            done();
            return;
        }
        QQuickWindow* window = delegate->quickWindow();
        auto drawn = std::make_shared<QMetaObject::Connection>();
        *drawn = connect(window, &QQuickWindow::afterRendering, this, [this, drawn, done] {
            disconnect(*drawn);
            // The widget takes the new picture once the rendering has returned.
            QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        });
        window->update();
    });
    page()->runJavaScript(
        QString(
            "requestAnimationFrame(function(){requestAnimationFrame(function(){console.log('%1%2');});});")
            .arg(kPaintedMark, token),
        QWebEngineScript::ApplicationWorld);
}

void WebView::reportFrameDocuments() {
    if (!m_frameToken.isEmpty()) return;
    m_frameToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // In a world of its own, as whenPainted's script: the page can neither see the token nor
    // forge a report.
    QWebEngineScript script;
    script.setName("frameDocuments");
    script.setInjectionPoint(QWebEngineScript::Deferred);
    script.setRunsOnSubFrames(true);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setSourceCode(QString("if (window !== window.top) console.log('%1%2 ' + location.href);").arg(kFrameMark, m_frameToken));
    page()->scripts().insert(script);
}

void WebView::setPageDialogs(bool shown) {
    static_cast<Page*>(page())->dialogs = shown;
}

void WebView::navigate(const QUrl& url) {
    load(url);
}

void WebView::navigateFile(const QString& path) {
    load(QUrl::fromLocalFile(path));
}

void WebView::evaluateJson(const QString& expression, std::function<void(const QByteArray&)> done) {
    const QString script =
        "(function(){try{return JSON.stringify((" + expression + "));}catch(e){return 'null';}})()";
    page()->runJavaScript(script, [done = std::move(done)](const QVariant& v) {
        done(v.isValid() ? v.toString().toUtf8() : QByteArray("null"));
    });
}

void WebView::evaluateIsolatedJson(const QString& expression, std::function<void(const QByteArray&)> done) {
    const QString script =
        "(function(){try{return JSON.stringify((" + expression + "));}catch(e){return 'null';}})()";
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant& v) {
                              done(v.isValid() ? v.toString().toUtf8() : QByteArray("null"));
                          });
}

bool WebView::takeFocus() {
    if (!isVisible() || !isEnabled()) return false;
    setFocus(Qt::OtherFocusReason);
    if (QWidget* proxy = focusProxy()) proxy->setFocus(Qt::OtherFocusReason);
    return true;
}

void WebView::sendKeystroke(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = focusProxy() ? focusProxy() : this;
    QString text;
    if (key == Qt::Key_Tab) text = "\t";
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

QWebEngineView* WebView::createWindow(QWebEnginePage::WebWindowType) {
    if (m_newWindow)
        if (WebView* other = m_newWindow()) return other;
    return this;
}

} // namespace gui
