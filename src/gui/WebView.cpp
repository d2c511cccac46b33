#include "gui/WebView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QUrl>
#include <QWebEngineScript>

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
    connect(this, &QWebEngineView::loadStarted, this, &WebView::navigationStarting);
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
