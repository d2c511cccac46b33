/*
 * Runs a krs import as a chain of checks, each failure ending with a warning box: a genre must be
 * chosen, a file picked and read, and its text must hold at least one block before the user
 * confirms. Then importBlocks runs under the wait cursor with the window locked through
 * steps.importing, asking overwrite and move questions in Yes/No boxes. Afterwards steps.imported
 * runs and the summary box is shown.
 */
#include "gui/ExchangeImport.h"

#include "core/TagValue.h"
#include "core/TextCodec.h"
#include "exchange/ExchangeFile.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"

#include <QScopeGuard>

namespace gui {

void importExchangeFile(core::Database& db, const core::ModeContext& mode, const std::string& folder, const QString& entry,
                        const ExchangeImportSteps& steps) {
    if (entry.isEmpty()) {
        prompter().message(Icon::Warning, "ジャンルが選択されていません。",
                           "インポート先のジャンルが選択されていません。先にジャンルを選択してください。");
        return;
    }
    const QString path = prompter().openFile("krs形式のインポート", qs(folder), "(KR形式:*.krs) (*.krs)");
    // A cancelled file picker gives an empty path and ends the import without a box.
    if (path.isEmpty()) return;
    auto text = exchange::readJoinedExchangeText(ss(path));
    if (!text) {
        prompter().message(Icon::Warning, "ファイルを読み込めません。", "ファイルを読み込めませんでした。\n" + path);
        return;
    }
    const std::vector<std::string> blocks = exchange::collectBlocks(*text);
    if (blocks.empty()) {
        prompter().message(Icon::Warning, "ソラノワデータがありません。",
                           "このファイルには、【ソラノワ】のデータが含まれていませんでした。\nファイルを確認してください。");
        return;
    }
    // The ExMemo tag is read from the whole text and shown in both the confirmation and the
    // summary.
    const std::string memo = core::tagValue(*text, "ExMemo");
    const std::string genre = ss(entry);
    if (prompter().message(Icon::None, "ソラノワのインポート", qs(exchange::importConfirmText(memo, blocks.size(), genre)),
                           Buttons::YesNo) != Answer::Yes)
        return;

    exchange::ImportQuestions questions;
    questions.overwrite = [](const std::string& title, const std::string& text) {
        return prompter().message(Icon::Information, qs(title), qs(text), Buttons::YesNo) == Answer::Yes;
    };
    questions.move = [](const std::string& title, const std::string& text) {
        return prompter().message(Icon::None, qs(title), qs(text), Buttons::YesNo) == Answer::Yes;
    };
    questions.progress = steps.progress;
    exchange::ImportCounts counts;
    {
        WaitCursor wait;
        if (steps.importing) steps.importing(true);
        // The guard calls importing(false) when the block is left, also when importBlocks throws;
        // an unset callback is skipped.
        const auto unlock = qScopeGuard([&steps] {
            if (steps.importing) steps.importing(false);
        });
        counts = exchange::importBlocks(db, mode, blocks, genre, questions);
    }
    // Runs after the lock and wait cursor are gone, before the summary box.
    if (steps.imported) steps.imported();
    prompter().message(Icon::None, "インポート完了", qs(exchange::importSummaryText(memo, counts)));
}

} // namespace gui
