/*
 * Reads a page's anchors through a page script, counts its internal and external links and lists
 * those that start with the user's search URL, then builds the report markup and the scripts that
 * place it in the page. anchorScript and anchorsFromJson bring the anchors in as AnchorRecords,
 * and buildOverlayReport sorts them against hostPart of the page address. injectScript wraps the
 * body's content with overlayHead and overlayTail. rerenderScript and emptyOverlayScript later
 * replace or clear the content of the element with kOverlayId. Each script is a fixed function
 * expression called with its markup and ids as one JSON argument.
 */
#include "checkbrowser/LinkOverlay.h"

#include "core/Pattern.h"
#include "core/TextCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace checkbrowser {
namespace {

// A missing or non-string key gives an empty string, so a null href reads as no href.
std::string str(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString().toStdString() : std::string();
}

// The page's text goes into markup; escaped, a link text like "a < b" shows as written.
std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Opens nested DIVs that overlayTail and overlayInner close, so their closing tags must match what
// is opened here. The title text contains the text of kOverlayMarker, which injectScript looks for
// to tell that the box is already in the body.
const char* kBoxOpen =
    "<DIV style=\"font-size : 12px;background-color : white;border-width : 2px 2px 2px 2px;border-color : "
    "navy navy navy navy;width : 300px;border-style : solid solid solid solid; margin-top : 0px;\">"
    "<div>"
    "<DIV style=\" color : white; background-color : navy; padding-top : 3px; padding-left : 3px; "
    "padding-right : 3px; padding-bottom : 3px; float : left; width : "
    "296px;\">【KR】次のリンクが見つかりました。</DIV>"
    "<div style=\"clear:both;\"></div>"
    "</div><DIV style=\"padding-top : 5px; padding-left : 10px; padding-right : 5px; padding-bottom : "
    "5px;\"><div>";

// Leaves the UL and the box's DIVs open; each caller appends its own closing tags.
std::string boxBody(const OverlayReport& r) {
    return std::string(kBoxOpen) + "<B>内部リンクの数：" + std::to_string(r.internal) + "件<BR>" +
           "外部リンクの数：" + std::to_string(r.external) + "件</B><BR><BR>" +
           "<UL style=\"margin-top : 0px; margin-left : 15px; margin-bottom : 0px; list-style-type : square; "
           "line-height : 150%;\">" +
           r.listHtml;
}

// Produces "expression(json)", so the page calls the fixed function with the data object as its
// only argument.
QString dataCall(const char* function, const QJsonObject& data) {
    return QString(function) + "(" + QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)) +
           ")";
}

} // namespace

// Input that is not an array gives an empty list, and entries that are not objects are skipped.
// hasHref follows from href being nonempty, so an anchor whose href is empty counts as having
// none.
std::vector<html::AnchorRecord> anchorsFromJson(const QByteArray& json) {
    std::vector<html::AnchorRecord> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray()) return out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        html::AnchorRecord a;
        a.tagName = "a";
        a.href = str(o, "href");
        a.hasHref = !a.href.empty();
        a.innerHtml = str(o, "html");
        a.text = str(o, "text");
        a.firstChildName = str(o, "child");
        a.firstChildAlt = str(o, "alt");
        out.push_back(std::move(a));
    }
    return out;
}

// a.href is the resolved DOM property, so relative links come back as absolute addresses; each
// property is read in its own try, so one failing read leaves the others filled.
QString anchorScript() {
    return "(function(){var r=[];var as=document.getElementsByTagName('a');"
           "for(var i=0;i<as.length;i++){var a=as[i];var c=a.firstChild;var "
           "x={href:'',html:'',text:'',child:'',alt:''};"
           // as in the link probe: white-space-only text before the first child does not count
           "try{while(c&&c.nodeType===3&&!/\\S/.test(c.nodeValue))c=c.nextSibling;}catch(e){}"
           "try{x.href=typeof a.href==='string'?a.href:'';}catch(e){}"
           "try{x.html=String(a.innerHTML);}catch(e){}"
           "try{x.text=String(a.innerText);}catch(e){}"
           "try{if(c){x.child=String(c.nodeName);if(c.getAttribute)x.alt=String(c.getAttribute('alt')||'');}}"
           "catch(e){}"
           "r.push(x);}return r;})()";
}

std::string hostPart(const std::string& address) {
    // From the 8th character on, so that "http://" itself is passed over; for longer schemes such as
    // "https://" the search starts after "://", or every https address would share one host part.
    size_t from = 7;
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos && scheme + 3 > from) from = scheme + 3;
    if (address.size() <= from) return address;
    const size_t slash = address.find('/', from);
    return slash == std::string::npos ? address : address.substr(0, slash + 1);
}

// Every anchor counts as either internal or external, including anchors without an href. Only
// anchors whose href matches the search URL followed by anything are listed. When the anchor's
// HTML contains an image it is listed only if its first child is an img, as "#B_" plus the alt
// text; so <a><b><img></b></a> lists nothing. Otherwise the trimmed text is listed.
OverlayReport buildOverlayReport(const std::vector<html::AnchorRecord>& anchors, const std::string& searchUrl,
                                 const std::string& pageAddress) {
    OverlayReport r;
    const std::string host = hostPart(pageAddress);
    for (const html::AnchorRecord& a : anchors) {
        if (core::patternMatch(a.href, host + "*"))
            ++r.internal;
        else
            ++r.external;
        if (!core::patternMatch(a.href, searchUrl + "*")) continue;
        if (core::toLowerAscii(a.innerHtml).find("<img") != std::string::npos) {
            if (core::toLowerAscii(a.firstChildName) == "img") r.entries.push_back("#B_" + a.firstChildAlt);
        } else {
            r.entries.push_back(core::trimSpaces(a.text));
        }
    }
    // Only the markup is escaped; entries keep the raw text.
    for (const std::string& e : r.entries)
        r.listHtml += "<LI>" + escapeHtml(e);
    if (r.entries.empty()) r.listHtml = "<LI><B style=\"color : red;\">見つかりません。</B>";
    return r;
}

// An empty, absolutely placed div that goes before the body's own content.
std::string overlayHead() {
    return "<div style=\"position : absolute; z-index : 9999; left : 0px; top : 0px;\"></div>";
}

// The outer DIV carries kOverlayId, which the other scripts look up; the closing tags shut the UL,
// the two inner divs, the box and then this DIV.
std::string overlayTail(const OverlayReport& r) {
    return std::string(
               "<DIV align=\"left\" style=\"position : absolute; color : black; right : 5px; top : 5px; "
               "filter:alpha(opacity=80); z-index : 1; padding-top : 2px; padding-left : 2px; "
               "padding-right : 2px; padding-bottom : 2px; width : 300px; font-size : 12px;\" id=\"") +
           kOverlayId + "\">" + boxBody(r) + "</UL>" + "</div></DIV>" + "</DIV></DIV>";
}

// The same box without the outer id DIV, meant to become that element's new content; its closing
// tags stop one level short of overlayTail's.
std::string overlayInner(const OverlayReport& r) {
    return boxBody(r) + "</UL>" + "</div></DIV>" + "</DIV>";
}

// Serialises a one-element JSON array and drops the brackets, which leaves a quoted and escaped
// string literal. Example: a"b gives "a\"b" with its quotes.
QString jsonString(const QString& text) {
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// Returns "present" without changing anything when the marker is already in the body, or when
// reading innerHTML fails, so a page is not wrapped twice. Assigning body.innerHTML parses the
// whole body again. When show is false the box is added and then emptied at once, which leaves
// only the id element.
QString injectScript(const OverlayReport& r, bool show) {
    QJsonObject d;
    d["head"] = QString::fromStdString(overlayHead());
    d["tail"] = QString::fromStdString(overlayTail(r));
    d["marker"] = kOverlayMarker;
    d["id"] = kOverlayId;
    d["show"] = show;
    return dataCall(
        "(function(d){var b=document.getElementsByTagName('body');if(!b.length)return 'nobody';"
        "var body=b[0];"
        "try{if(String(body.innerHTML).indexOf(d.marker)>=0)return 'present';}catch(e){return 'present';}"
        "try{body.innerHTML=d.head+body.innerHTML+d.tail;}catch(e){}"
        "var o=null;try{o=document.getElementById(d.id);}catch(e){}"
        "if(d.show){try{o.style.backgroundColor='white';}catch(e){}}"
        "else{try{o.innerHTML='';}catch(e){}try{o.style.backgroundColor='';}catch(e){}}"
        "return 'injected';})",
        d);
}

// Puts a fresh report into the id element and turns its background white; if the element is
// missing, the errors are caught and the script still returns 1.
QString rerenderScript(const OverlayReport& r) {
    QJsonObject d;
    d["inner"] = QString::fromStdString(overlayInner(r));
    d["id"] = kOverlayId;
    return dataCall(
        "(function(d){var o=null;try{o=document.getElementById(d.id);}catch(e){}"
        "try{o.innerHTML=d.inner;}catch(e){}try{o.style.backgroundColor='white';}catch(e){}return 1;})",
        d);
}

// Clears the id element's content and background while keeping the element itself, so
// rerenderScript can fill it again later.
QString emptyOverlayScript() {
    QJsonObject d;
    d["id"] = kOverlayId;
    return dataCall("(function(d){var o=null;try{o=document.getElementById(d.id);}catch(e){}"
                    "try{o.innerHTML='';}catch(e){}try{o.style.backgroundColor='';}catch(e){}return 1;})",
                    d);
}

} // namespace checkbrowser
