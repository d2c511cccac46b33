// korvane-cli: the jobs of the link collections from a script, without a window: building the
// pages, and (in files of their own) the link check and the upload. It works on the program folder
// the main program would use, which it prepares as the main program's start-up does.
#include "cli/CliCommon.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/ProgramSettings.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "publish/GenrePage.h"
#include "publish/LinkMap.h"
#include "publish/PageOptions.h"
#include "publish/PageSet.h"
#include "publish/TopPage.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Printed by helpText() ahead of kCheckHelp and kUploadHelp, so every command's help shows all
// three commands.
const char* const kPagesHelp =
    "使い方: korvane-cli pages [--date \"YYYY-MM-DD HH:MM:SS\"] 出力フォルダ\n"
    "        korvane-cli top   [--date \"YYYY-MM-DD HH:MM:SS\"] 出力ファイル\n"
    "\n"
    "  pages  複数ページのリンク集の、公開するジャンルごとのページ（HtmlName.html）と\n"
    "         kr_linkmap.html を出力フォルダに書き出します。アップロードで送るものと同じ内容\n"
    "         （Shift_JIS、CR LF）で、CreatePage_Section の設定を使います。\n"
    "  top    １ページのリンク集を出力ファイルに書き出します。CreateTopPage_Section の設定を使います。\n"
    "  --date 更新日付タグに使う日時。省略すると現在の日時です。\n"
    "\n"
    "  プログラムフォルダ（このプログラムのあるフォルダ。書き込めないときやパッケージで\n"
    "  インストールしたときは ~/.local/share/korvane）の link.mdb、data.ini とベースファイルを使います。\n"
    "  成功すると 0、作成できなかったときは 1、指定の誤りは 2 で終わります。\n"
    "\n"
    "Usage: korvane-cli pages [--date \"YYYY-MM-DD HH:MM:SS\"] OUTDIR\n"
    "       korvane-cli top   [--date \"YYYY-MM-DD HH:MM:SS\"] OUTFILE\n"
    "\n"
    "  pages  writes every published genre page (HtmlName.html) of the multi-page link collection\n"
    "         and kr_linkmap.html into OUTDIR, byte for byte as the upload sends them (Shift_JIS,\n"
    "         CR LF), with the options stored in CreatePage_Section.\n"
    "  top    writes the one-page link collection to OUTFILE with the options of\n"
    "         CreateTopPage_Section.\n"
    "  --date the date and time for the update-date tags; the current time when omitted.\n"
    "\n"
    "  Works on link.mdb, data.ini and the base files of the program folder: the folder of this\n"
    "  program, or ~/.local/share/korvane when that cannot be written or the program is installed.\n"
    "  Exit status: 0 done, 1 nothing could be built, 2 wrong usage.\n";

using cli::tell;

// Writes the page through publish::pageBytes and core::writeFileAtomic; on failure it names the
// path and returns false, and callers stop at the first such file.
bool writePage(const std::string& path, const std::string& page) {
    if (core::writeFileAtomic(path, publish::pageBytes(page))) return true;
    tell("ファイルを書き込めません。 / Cannot write the file.\n" + path);
    return false;
}

// Returns the exit status: 1 after the first problem, 0 when every genre page and the link map are
// written. The checks run in the order base file, page names, output folder, so a refused run
// creates no folder; a write that fails midway leaves the files already written in place.
int buildPages(const std::string& folder, const core::ProgramSettings& env, core::Database& db,
               const publish::UpdateStamp& stamp, std::string outDir) {
    const std::string basePath = core::inFolder(folder, "BasePage.html");
    if (!core::fileExists(basePath)) {
        tell("ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。");
        return 1;
    }
    // The upload checks only that the file exists; here a file that cannot be read is not
    // turned into empty pages reported as done.
    const std::optional<std::string> base = publish::readBaseFile(basePath);
    if (!base) {
        tell("ベースファイルを読み込めません。 / Cannot read the base file.\n" + basePath);
        return 1;
    }
    publish::MultiPageSet pages(db, folder, env.bannerFolderName, publish::loadMultiPageOptions(env.iniPath),
                                stamp, *base);
    // A genre's page name is written as a file of OUTDIR; a name that would leave it is refused.
    if (auto bad = pages.unsafeFileName()) {
        tell("ページのファイル名に使えない文字が含まれています。 / A page name is not a plain file name.\n" +
             *bad);
        return 1;
    }
    if (!core::dirExists(outDir) && !core::makeDir(outDir)) {
        tell("出力フォルダを作成できません。 / Cannot create the output folder.\n" + outDir);
        return 1;
    }
    // outDir is never empty here because main refuses an empty output path, so back() is defined;
    // with the slash added, "out" and "out/" give the same file paths.
    if (outDir.back() != '/') outDir += '/';
    for (const auto& g : pages.genres())
        if (!writePage(outDir + g.fileName(), pages.genrePage(g))) return 1;
    // The link map is written last, and only after every genre page was written.
    return writePage(outDir + publish::kLinkMapFileName, pages.linkMap()) ? 0 : 1;
}

// Returns 0 when the one-page collection is built and written, 1 otherwise; an empty page is the
// only sign of a failed build, and the builder's message, when it has one, is told before the
// general failure line.
int buildTop(const std::string& folder, const core::ProgramSettings& env, core::Database& db,
             const publish::UpdateStamp& stamp, const std::string& outFile) {
    publish::TopPageBuilder builder(db, folder, env.iniPath, env.bannerFolderName,
                                    publish::loadOnePageOptions(env.iniPath), stamp);
    publish::TopPageResult r = builder.buildTopPage();
    if (r.page.empty()) {
        if (r.message) tell(r.message->text);
        tell("ファイルの作成に失敗しました。");
        return 1;
    }
    return writePage(outFile, r.page) ? 0 : 1;
}

} // namespace

// The three texts are separated by blank lines; every --help and -h prints the whole of it.
std::string cli::helpText() { return std::string(kPagesHelp) + "\n" + kCheckHelp + "\n" + kUploadHelp; }

// --help or -h is taken here only as the first argument; check and upload get argv from their
// command word on and parse the rest themselves, while pages and top are parsed here and share the
// --date option.
int main(int argc, char** argv) {
    using cli::usageError;
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(cli::helpText().c_str(), stdout);
        return 0;
    }
    if (argc < 2) return usageError("コマンドがありません。 / No command given.");
    const std::string command = argv[1];
    if (command == "check") return cli::runCheck(argc - 1, argv + 1);
    if (command == "upload") return cli::runUpload(argc - 1, argv + 1);
    if (command != "pages" && command != "top")
        return usageError("不明なコマンドです。 / Unknown command: " + command);

    std::optional<std::string> date;
    static const option longOptions[] = {{"date", required_argument, nullptr, 'd'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    optind = 1;
    opterr = 0;
    int c;
    // Parsing starts at the command word, which getopt treats as the program name; the leading +
    // stops at the first non-option, so options must come before the output path, and "pages out
    // --date X" leaves three words and fails the count below. opterr = 0 keeps getopt silent, so
    // unknown options reach usageError instead.
    while ((c = getopt_long(argc - 1, argv + 1, "+h", longOptions, nullptr)) != -1) {
        if (c == 'd') {
            date = optarg;
        } else if (c == 'h') {
            std::fputs(cli::helpText().c_str(), stdout);
            return 0;
        } else {
            return usageError("不明なオプションです。 / Unknown option.");
        }
    }
    // For "korvane-cli pages --date X out" the shifted array holds four words, optind ends at 3,
    // one word is left, and out is argv[1 + 3].
    if (argc - 1 - optind != 1)
        return usageError("出力先を１つ指定してください。 / Give exactly one output path.");
    const std::string out = argv[1 + optind];
    if (out.empty()) return usageError("出力先が空です。 / The output path is empty.");

    // The date is checked before the program folder or the database is opened, so a malformed
    // --date ends in usageError without touching either.
    std::optional<publish::UpdateStamp> stamp = date ? publish::stampFromIso(*date) : publish::stampNow();
    if (!stamp)
        return usageError("--date の日時が正しくありません。 / --date is not \"YYYY-MM-DD HH:MM:SS\": " +
                          *date);

    const std::optional<cli::Folder> folder = cli::prepareFolder();
    if (!folder) return cli::kFailed;
    // Both builders run inside the try, so a std::exception thrown while building, not only while
    // opening link.mdb, also ends with its text and status 1.
    try {
        auto db = core::Database::open(core::inFolder(folder->path, "link.mdb"));
        return command == "pages" ? buildPages(folder->path, folder->settings, *db, *stamp, out)
                                  : buildTop(folder->path, folder->settings, *db, *stamp, out);
    } catch (const std::exception& e) {
        tell(std::string("データファイルが開けません。 / The site database failed.\n") + e.what());
        return 1;
    }
}
