#include "gui/WebView.h"

#include <QJsonDocument>
#include <QUrl>

namespace gui {
namespace {

// Alerts, confirmations, prompts and console output of page scripts stay silent.
class SilentPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

} // namespace

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    setPage(new SilentPage(this));
    connect(this, &QWebEngineView::loadFinished, this, &WebView::documentComplete);
    connect(page(), &QWebEnginePage::linkHovered, this, &WebView::statusTextChanged);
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

QWebEngineView* WebView::createWindow(QWebEnginePage::WebWindowType) {
    if (m_newWindow)
        if (WebView* other = m_newWindow()) return other;
    return this;
}

} // namespace gui
