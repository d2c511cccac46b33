#pragma once
// The link collection chosen on the mode-selection window; read by every window while the main
// window is open. Only these names are ever spliced into SQL text.
#include <string>

namespace core {

struct ModeContext {
    int mode = 0; // 0 multi-page link collection, 1 one-page link collection
    std::string siteTable = "TSiteMaster";
    std::string genreTable = "TGenreMaster";
    std::string linkTextQuery = "QLinkRefText";
    std::string bbsTemplate = "irai_bbs.txt";
    std::string mailTemplate = "irai_mail.txt";
    std::string replyTemplate = "keisaihenji.txt";

    bool onePage() const { return mode == 1; }

    static ModeContext forMode(int mode) {
        if (mode == 1)
            return {1, "TopSiteMaster", "TopGenreMaster", "QTopLinkRefText", "irai_bbs_t.txt", "irai_mail_t.txt",
                    "keisaihenji_t.txt"};
        return {};
    }
};

} // namespace core
