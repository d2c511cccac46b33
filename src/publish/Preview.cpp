/*
 * Builds the preview pages for both layouts. Each returns an empty page when the base file is
 * missing, no data is registered or no usable body tag is found, together with the builder's
 * message where one is set. Otherwise the body tag is rewritten with kSuppressionAttributes. The
 * multi-page preview alters the base file before handing it to the genre builder, with the credit
 * line right after the body tag. The one-page preview lets the top builder build the whole page
 * first and alters the result.
 */
#include "publish/Preview.h"

#include "core/ProgramFolder.h"
#include "publish/LinkMap.h"

namespace publish {
namespace {

const BuildMessage kIncomplete{
    "ベースファイルロードエラー",
    "ベースファイルが不完全です。\nベースファイルに不備が無いか見直してください。"};

} // namespace

bool bodyTagCheck(std::string_view text) {
    const size_t body = findNoCase(text, "<body");
    // The '>' must come before the next '<', and a later '<' must exist: "<body>" at the very end
    // of the text fails.
    if (body == std::string_view::npos) return false;
    const size_t nextTag = text.find('<', body + 1);
    const size_t close = text.find('>', body);
    return nextTag != std::string_view::npos && close != std::string_view::npos && close < nextTag;
}

std::string suppressCopying(std::string_view text, std::string_view extra) {
    const size_t close = text.find('>', findNoCase(text, "<body"));
    std::string out(text.substr(0, close));
    out += kSuppressionAttributes;
    out += extra;
    out += text.substr(close + 1);
    return out;
}

PreviewResult multiPagePreview(GenrePageBuilder& builder, const std::string& folder) {
    const std::string basePath = core::inFolder(folder, "BasePage.html");
    if (!core::fileExists(basePath))
        return {{},
                BuildMessage{"プレビューできません。", "ベースファイルがセットされていません。\n"
                                                       "先にベースファイルの作成・読込みを行ってください。"}};
    if (builder.genres().empty())
        return {{}, BuildMessage{"プレビューできません。", "サイトデータが１件も登録されていません。"}};
    // An unreadable base file becomes an empty text, which fails the body check and is reported as
    // incomplete.
    const std::string base = readBaseFile(basePath).value_or(std::string());
    if (!bodyTagCheck(base)) return {{}, kIncomplete};
    const GenreRecord& g = builder.genres().front();
    return {
        builder.buildGenrePage(suppressCopying(base, creditLine()), g.genreId, g.genreName, "preview.html"),
        std::nullopt};
}

PreviewResult onePagePreview(TopPageBuilder& builder) {
    TopPageResult built = builder.buildTopPage();
    if (built.page.empty()) return {{}, built.message};
    if (!bodyTagCheck(built.page)) return {{}, kIncomplete};
    return {suppressCopying(built.page), std::nullopt};
}

} // namespace publish
