/*
 * Builds kr_linkmap.html, a Shift_JIS page that lists every visible site of each published genre
 * as numbered plain text without links. buildLinkMap writes a fixed header and notice. Then, for
 * each genre from publishedGenres, it writes a heading that links the genre's page, followed by
 * makeLinkMapTable's three-column table, and it closes with creditLine. The page is rebuilt from
 * the database on every call.
 */
#include "publish/LinkMap.h"

#include "core/Maker.h"
#include "publish/Records.h"

namespace publish {

std::string creditLine() {
    const std::string open = "<DIV style=\"text-align : right; font-size : 12px;\">Powered by ";
    // Without a maker site the credit is the bare name; with one, the name links to that site with
    // a trailing "/" and opens in a new window.
    if (!core::hasMakerSite()) return open + "コルヴェイン</DIV>";
    return open + "<A href=\"" + core::makerSite() + "/\" target=\"_blank\">コルヴェイン</A></DIV>";
}

std::string makeLinkMapTable(core::Database& db, int genreId) {
    auto sites = visibleSites(db, genreId);
    const size_t n = sites.size();
    size_t counts[3] = {0, 0, 0};
    // Sites are dealt into three columns in order, and the first columns take the remainder: 7
    // sites give 3, 2, 2 and 8 give 3, 3, 2, while 1 or 2 sites leave the later columns at zero.
    if (n == 1) {
        counts[0] = 1;
    } else if (n == 2) {
        counts[0] = counts[1] = 1;
    } else if (n >= 3) {
        size_t q = n / 3;
        counts[0] = q + (n % 3 >= 1 ? 1 : 0);
        counts[1] = q + (n % 3 == 2 ? 1 : 0);
        counts[2] = q;
    }
    std::string out = "<TABLE class=\"lltbl\" width=\"810\" cellpadding=\"5\" cellspacing=\"0\"><TBODY><TR>";
    // With no sites the row holds no cells at all; otherwise each of the three columns gets a
    // cell, an empty one when its count is zero.
    if (n > 0) {
        size_t k = 0;
        for (size_t c : counts) {
            if (c == 0) {
                out += "<TD valign=\"top\"><DIV class=\"lldiv\"></DIV></TD>";
                continue;
            }
            out += "<TD valign=\"top\"><DIV class=\"lldiv\"><DL>";
            // k runs on across columns, so numbering continues from 1 to n over the whole table
            // rather than restarting in each column.
            for (size_t i = 0; i < c; ++i, ++k)
                out += "<DT>" + std::to_string(k + 1) + ". " + sites[k].siteName + "<DD>" + sites[k].siteUrl;
            out += "</DL></DIV></TD>";
        }
    }
    return out + "</TR></TBODY></TABLE>";
}

std::string buildLinkMap(core::Database& db) {
    auto genres = publishedGenres(db);
    std::string out =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><HTML><HEAD><META "
        "http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=Shift_JIS\"><META http-equiv=\"Content-Style-Type\" "
        "content=\"text/css\">"
        "<TITLE>リンクマップ</TITLE><STYLE type=\"text/css\"><!--\r\n"
        "DL{ font-size : 12px;} .lltbl{ border-width : 1px 1px 1px 1px;border-style : solid solid solid "
        "solid;"
        "border-color : navy navy navy navy; background-color : #ffffee;} DD{ color : green; margin-left : "
        "15px;} "
        "DT{ text-decoration : blink;} .lldiv{ width : 260px; overflow: auto;} .divttl{ background-color : "
        "#ffffee; "
        "padding-top : 5px; padding-left : 15px; margin-top : 26px; border-top-width : 1px; "
        "border-left-width : 1px; "
        "border-right-width : 1px; border-top-style : solid; border-left-style : solid; border-right-style : "
        "solid; "
        "border-top-color : navy; border-left-color : navy; border-right-color : navy; width : 810px; "
        "font-weight : bold; color : #3e3e3e; padding-bottom : 5px;}\r\n"
        "--></STYLE></HEAD><BODY><P><B><FONT size=\"+1\">リンクマップ</FONT></B></P><P>";
    // The back link points at the first published genre's page, or is an empty href when no genre
    // is published.
    out += "<A href=\"" + (genres.empty() ? std::string() : genres.front().fileName()) +
           "\">リンク集に戻るにはこちら</A>";
    out +=
        "</P><P style=\"width : 810px;\">このページは、<FONT "
        "color=\"#ff0000\">相互リンクの確認のためにお越しくださった方"
        "の為に作成されたページ</"
        "FONT>です。<BR>そのため、このページではリンクは貼っておりません。リンク集のほうでご確認"
        "ください。<BR><BR><FONT "
        "color=\"#ff0000\">当サイトリンク集からご自身のサイトを探すまえに</FONT>、このページより"
        "検索して頂き自分のサイトがどのページに掲載されているかご確認ください。<BR><BR><B><FONT "
        "size=\"+1\">&gt;&gt; "
        "使い方 &lt;&lt;</FONT></B><BR><BR>『<FONT color=\"#ff0000\">Ctrl</FONT>キー』と『<FONT "
        "color=\"#ff0000\">F"
        "</"
        "FONT>』を同時に押すと検索ボックスが現れますので、サイト名もしくはURLを入力し検索してください。<BR>"
        "掲載されている"
        "場合はその場所に移動し掲載ページが分かりますので、その後、該当のページに移動して、リンクの確認をして"
        "ください。"
        "<BR><BR>※IEの場合、Ctrl + F の代わりに、『編集メニュー』→『このページを検索』でも検索できます。</P>";
    for (const auto& g : genres) {
        out += "<DIV class=\"divttl\"><A href=\"" + g.fileName() + "\">" + g.genreName +
               "</a>　に掲載しているサイト</DIV>";
        out += makeLinkMapTable(db, g.genreId);
    }
    // The closing credit sits below the last table, inside the same 810-pixel column.
    out += "<DIV style=\"width : 810px; margin-top : 26px;\">" + creditLine() + "</DIV></BODY></HTML>";
    return out;
}

} // namespace publish
