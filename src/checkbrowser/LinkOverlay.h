#pragma once
// The report box the check browser writes into every page it finishes: how many internal and
// external links the page has and which links point to the user's own site. The page's anchors
// arrive as plain records (read from the page as JSON); the markup is built here.
#include "html/Document.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace checkbrowser {

// The page's `a` elements, in document order, as the shared anchor record (tag "a", href empty
// when absent). Reads the JSON array the anchor script returns; anything malformed gives what
// could be read.
std::vector<html::AnchorRecord> anchorsFromJson(const QByteArray& json);
// A script expression whose value is that array (for the page's main frame).
QString anchorScript();

// Everything up to and including the first "/" from the 8th character on; the address itself when
// there is none.
std::string hostPart(const std::string& address);

struct OverlayReport {
    int internal = 0;
    int external = 0;
    std::vector<std::string> entries; // listed links, before escaping
    std::string listHtml;             // the "<LI>…" entries, or the red "見つかりません。"
};
// searchUrl is the trimmed search URL; pageAddress the completed page's address.
OverlayReport buildOverlayReport(const std::vector<html::AnchorRecord>& anchors, const std::string& searchUrl,
                                 const std::string& pageAddress);

constexpr const char* kOverlayMarker = "【KR】";
constexpr const char* kOverlayId = "KRLinkMessage_ID_Message";

// The markup put before the body's own content, and after it.
std::string overlayHead();
std::string overlayTail(const OverlayReport& r);
// The overlay element's content when it is rendered again for the shown page.
std::string overlayInner(const OverlayReport& r);

// Script expressions for the page. The markup travels as JSON data, never as code.
// Inject: value "injected", "present" (already there) or "nobody".
QString injectScript(const OverlayReport& r, bool show);
QString rerenderScript(const OverlayReport& r);
QString emptyOverlayScript();

// Text as JSON (a string literal that a script reads as data).
QString jsonString(const QString& text);

} // namespace checkbrowser
