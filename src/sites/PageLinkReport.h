#pragma once
// What the web import reads from a page shown in its browser: every `a` element of the document,
// gathered by a script run in the page, and the page's own address.
#include "exchange/WebImport.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace sites {

// The script expression; its value is the report, as JSON.
const char* pageLinkScript();

struct PageLinkReport {
    QString page; // as the page spells its links (an IDN host in punycode); empty when unknown
    std::vector<exchange::PageLink> links;
};

// Reads the script's value; what is not a report (a failed script's "null") gives an empty one,
// and a field missing from a link reads as empty.
PageLinkReport readPageLinkReport(const QByteArray& json);

} // namespace sites
