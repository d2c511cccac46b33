/*
 * Loads, saves and fills the request letter templates used by the one-click letter buttons. Each
 * template kind maps to a file name held by the mode. readTemplateFile decodes a file as UTF-8,
 * falling back to CP932, and joins its lines with LF. fillTemplate replaces the [++…++] tags with
 * the site's values, and siteRank gives the site's position in its genre for the rank tag.
 * fillRequestLetter ties these together from the database, and tagSpans finds where the tags sit
 * in a text.
 */
#include "checkbrowser/RequestTemplates.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "sites/SiteRecord.h"

#include <QStringDecoder>
#include <QStringList>

#include <stdexcept>

namespace checkbrowser {

std::string templateFileName(const core::ModeContext& mode, RequestTemplate t) {
    switch (t) {
    case RequestTemplate::Bbs:
        return mode.bbsTemplate;
    case RequestTemplate::Mail:
        return mode.mailTemplate;
    case RequestTemplate::Reply:
        return mode.replyTemplate;
    }
    return {};
}

QString templateLabel(RequestTemplate t) {
    switch (t) {
    case RequestTemplate::Bbs:
        return "掲示板";
    case RequestTemplate::Mail:
        return "メール";
    case RequestTemplate::Reply:
        return "掲載返事";
    }
    return {};
}

// Lines are joined with LF; the final empty line makes the text end with a line break. The tags it
// shows are the ones fillTemplate replaces.
QString sampleLetter() {
    const QStringList lines = {
        "↓の文章はサンプルです。必要に応じて書き換えてご利用ください。",
        QString(29, QChar(0xFF5E)), // "～"
        "[++SiteName++]",
        "[++SiteURL++]",
        "管理人様へ",
        "",
        "はじめまして。○○というサイトを運営している○○と申します。",
        "この度は、相互リンクのお願いに・・・",
        "",
        "勝手ですが、既に私のサイトの",
        "ジャンル名：[++GenreName++]",
        "http://www.example.com/linksyu/[++GenreFileName++].html",
        "[++SiteRank++]番目",
        "にて掲載させて頂いております。",
        "",
        "よろしくご検討のほど・・・",
        "",
        QString(31, QChar('-')),
        "上記のように、[++++]を利用すると、ボタンを押した時に、",
        "選択されているサイトに合わせて適切な文字に置き換わります。",
        "",
    };
    return lines.join('\n');
}

// A missing file gives a default TemplateText and a UTF-8 BOM is dropped. Bytes that decode as
// UTF-8 without error are taken as UTF-8; otherwise CP932 is used, and the text counts as
// unreadable when a replacement character appears. The lines are joined again with LF.
TemplateText readTemplateFile(const std::string& path) {
    auto bytes = core::readFileBytes(path);
    if (!bytes) return {};
    std::string_view b = *bytes;
    const bool bom = b.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) b.remove_prefix(3);
    QString decoded;
    bool readable = true;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString asUtf8 = utf8.decode(QByteArrayView(b.data(), qsizetype(b.size())));
    if (!utf8.hasError()) {
        decoded = asUtf8; // plain ASCII reads the same either way
    } else {
        decoded = QString::fromStdString(core::fromCp932(b));
        readable = !decoded.contains(QChar(0xFFFD));
    }
    QStringList lines;
    for (const std::string& line : core::splitLines(decoded.toStdString()))
        lines << QString::fromStdString(line);
    return {lines.join('\n'), readable};
}

// Writes the text with one LF appended.
bool writeTemplateFile(const std::string& path, const QString& text) {
    return core::writeTextFile(path, text.toStdString() + "\n");
}

// An existing .bak is never overwritten, so the first original kept survives any later save.
void keepUndecodableOriginal(const std::string& path) {
    const std::string backup = path + ".bak";
    if (core::fileExists(backup)) return;
    if (auto bytes = core::readFileBytes(path)) core::writeFileAtomic(backup, *bytes);
}

// Each tag is replaced everywhere in order, and later replacements also act on inserted values.
// Example: a site name containing [++SiteURL++] gets that tag replaced by the next line.
QString fillTemplate(QString text, const TemplateValues& v) {
    text.replace("[++SiteName++]", v.siteName, Qt::CaseSensitive);
    text.replace("[++SiteURL++]", v.siteUrl, Qt::CaseSensitive);
    text.replace("[++GenreName++]", v.genreName, Qt::CaseSensitive);
    text.replace("[++GenreFileName++]", v.genreFileName, Qt::CaseSensitive);
    text.replace("[++SiteRank++]", QString::number(v.siteRank), Qt::CaseSensitive);
    return text;
}

// The table name is checked because it is joined into the SQL text. The position is 1-based in the
// query's order, and a site not found in the genre gets one past the last. Example: three sites
// and no match give 4.
int siteRank(core::Database& db, const core::ModeContext& mode, long long genreId, int siteId) {
    if (!core::isSqlIdentifier(mode.siteTable)) throw std::invalid_argument("bad table name");
    // Yes/No columns hold -1 and 0, so ascending order puts true first, as the grid lists them.
    auto st = db.prepare("SELECT LinkID FROM " + mode.siteTable +
                         " WHERE GenreID = ?1 ORDER BY Sinsei, Checked, View, Sort, LinkID");
    st.bind(1, genreId);
    int position = 0;
    while (st.step()) {
        ++position;
        if (st.integer(0) == siteId) return position;
    }
    return position + 1;
}

QString fillRequestLetter(core::Database& db, const core::ModeContext& mode, const std::string& folder,
                          RequestTemplate t, const QString& siteName, const QString& siteUrl,
                          long long genreId, int siteId) {
    const sites::GenreNames genre = sites::loadGenreNames(db, mode, genreId);
    TemplateValues v{siteName, siteUrl, QString::fromStdString(genre.name),
                     QString::fromStdString(genre.htmlName), siteRank(db, mode, genreId, siteId)};
    return fillTemplate(readTemplateFile(core::inFolder(folder, templateFileName(mode, t))).text, v);
}

// Counts code points, so a character outside the BMP counts once even though it takes two UTF-16
// units.
int characterCount(const QString& text) {
    return int(text.toUcs4().size());
}

QString clipboardSavedText(RequestTemplate t, const QString& filled) {
    return templateLabel(t) + "用データ（" + QString::number(characterCount(filled)) +
           "文字）を、\nクリップボードに保存しました。";
}

// Returns (start, length) pairs. When "[++" occurs more than once before a close, the span starts
// at the last opener. Example: "a[++x[++Site++]" gives one span at 5 of length 10. The search then
// goes on from the close.
std::vector<std::pair<int, int>> tagSpans(const QString& text) {
    std::vector<std::pair<int, int>> spans;
    const QString open = "[++", close = "++]";
    qsizetype from = 0;
    for (;;) {
        qsizetype a = text.indexOf(open, from);
        if (a < 0) break;
        qsizetype c = text.indexOf(close, a + open.size());
        if (c < 0) break;
        qsizetype start = text.lastIndexOf(open, c);
        if (start < a) start = a;
        spans.emplace_back(int(start), int(c + close.size() - start));
        from = c;
    }
    return spans;
}

} // namespace checkbrowser
