#pragma once
// The embedded browser of every window that shows web pages: a Qt WebEngine view behind the few
// operations the windows rely on. Page scripts open no dialogs unless the window asks for them.
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <map>

namespace gui {

// Settings of the browser engine that must be made before the application object exists.
// The engine keeps showing the previous page of the same site until the new one paints text or
// pictures (or a moment has passed); a page of colours only would then be captured as the page
// before it, so that holding back is switched off.
void prepareWebEngine();

class WebView : public QWebEngineView {
    Q_OBJECT
  public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    void navigate(const QUrl& url);
    void navigateFile(const QString& path);
    void goBack() { back(); }
    void goForward() { forward(); }
    QString address() const { return url().toString(); }
    QString pageTitle() const { return title(); }

    // Evaluates a script expression in the main frame; done receives its value as JSON text
    // ("null" when the script failed).
    void evaluateJson(const QString& expression, std::function<void(const QByteArray& json)> done);

    // The same in a script world of its own: the page's scripts cannot replace the functions the
    // expression calls, and see nothing of it. The DOM is shared.
    void evaluateIsolatedJson(const QString& expression, std::function<void(const QByteArray& json)> done);

    // Calls done once the page now shown has rendered frames of its own (two animation frames of
    // the page have run), so that a grab of the view shows it and not what was there before. Not
    // called while the view is hidden (the page then draws nothing) nor after the view is gone.
    void whenPainted(std::function<void()> done);

    // Gives the keyboard focus to the page; false when the view cannot take it (hidden, disabled).
    bool takeFocus();
    // A keystroke into the page's focused element, as if typed.
    void sendKeystroke(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Whether the page's alert, confirm and prompt boxes and its "leave this page?" question reach
    // the user (through the prompt seam). Off by default: a view that only reads pages answers
    // every question with no. Script errors stay silent either way.
    void setPageDialogs(bool shown);

    // Reports every document of a frame inside the page as it completes (frameDocumentComplete);
    // the page's own documentComplete covers the top-level one.
    void reportFrameDocuments();

    // A local page of ours (a preview) may show pictures from the web, and only pictures: the rest
    // it refers to on the web (scripts, styles, frames) stays unloaded.
    void allowRemoteImages();

    // Where a window the page opens goes: the view the function returns, or this view when none
    // is set or it returns nullptr.
    void setNewWindowTarget(std::function<WebView*()> make) { m_newWindow = std::move(make); }

  signals:
    // A navigation of the top-level page starts (the address is still the old one).
    void navigationStarting();
    // The top-level document has finished loading (frames inside it do not count).
    void documentComplete(bool ok);
    // A document inside one of the page's frames has completed.
    void frameDocumentComplete(const QUrl& url);
    // The text a browser shows in its status bar: the address under the mouse, or empty.
    void statusTextChanged(const QString& text);

  protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

  private:
    std::function<WebView*()> m_newWindow;
    std::map<QString, std::function<void()>> m_paintWaits; // by the token the page reports
    QString m_frameToken; // marks the frames' reports; empty while they are not asked for
};

} // namespace gui
