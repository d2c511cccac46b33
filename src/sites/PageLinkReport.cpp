/*
 * Supplies the in-page script that gathers every link, and the parser that turns the script's JSON
 * value into a PageLinkReport.
 */
#include "sites/PageLinkReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sites {

const char* pageLinkScript() {
    // Whitespace-only text nodes at the start of a link are skipped to find its first real child.
    // alt and src are filled only when that child is an IMG. href is empty when the attribute is
    // absent, otherwise it is the resolved e.href.
    return R"JS((function () {
  var out = [];
  var els = document.getElementsByTagName('a');
  for (var i = 0; i < els.length; i++) {
    var e = els[i];
    var fc = e.firstChild;
    while (fc && fc.nodeType === 3 && !/\S/.test(fc.nodeValue)) fc = fc.nextSibling;
    var img = fc && fc.nodeType === 1 && fc.tagName === 'IMG';
    out.push({href: e.hasAttribute('href') ? e.href : '', text: e.innerText || '', html: e.innerHTML, first: fc ? fc.nodeName : '',
              alt: img ? (fc.getAttribute('alt') || '') : '', src: img ? fc.src : ''});
  }
  return {page: location.href, links: out};
})())JS";
}

PageLinkReport readPageLinkReport(const QByteArray& json) {
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    PageLinkReport out;
    out.page = report["page"].toString();
    const auto text = [](const QJsonObject& o, const char* key) { return o[key].toString().toStdString(); };
    for (const QJsonValue& v : report["links"].toArray()) {
        const QJsonObject o = v.toObject();
        // The link's fields are given in the order href, text, html, first node name, alt, src.
        out.links.push_back({text(o, "href"), text(o, "text"), text(o, "html"), text(o, "first"), text(o, "alt"), text(o, "src")});
    }
    return out;
}

} // namespace sites
