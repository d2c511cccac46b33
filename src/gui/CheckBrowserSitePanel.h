#pragma once
// fraSiteEdit "サイトデータ編集": the site editor beside the check browser's pages. Every check,
// message and write is the site editor's own (sites::SiteEditRules); this class only holds the
// fields and wires the buttons.
#include "core/Database.h"
#include "gui/Prompter.h"
#include "gui/SiteFields.h"
#include "sites/SiteEditRules.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class CheckBrowserSitePanel;
}

namespace gui {

class BannerTools;
class LinkProbe;

class CheckBrowserSitePanel : public QFrame {
    Q_OBJECT
  public:
    explicit CheckBrowserSitePanel(QWidget* parent = nullptr);
    ~CheckBrowserSitePanel() override;

    // Opens the database and fills the genre list; the own-URL box from the settings.
    void open(core::Database* db);
    // Shows site id, or a new record with the next free ID when there is none (true then). A new
    // record takes its ID when it is saved: the shown one, or the next free one if that was taken
    // meanwhile.
    bool loadSite(int id);

    int siteId() const { return m_site.shownId; }
    bool edited() const { return m_edited; }
    bool probeRunning() const;
    std::optional<std::string> genreEntry() const;
    QString siteName() const;
    QString siteUrl() const;
    QString linkRef() const;

    bool save();   // cmdSaveSiteData(0)
    void toNew();  // cmdSaveSiteData(1)
    void goDame(); // cmdGoDame

  signals:
    void openAddress(const QString& address); // cmdOpenURL(0), (1)
    void newRecordStarted();

  private:
    void placeFields();
    void connectControls();
    void showNewRecord(int id);
    sites::SiteForm readForm() const;
    void checkRepetition();
    void pasteExchangeData();
    void fillRequest(int buttonIndex);
    void recolourChecks();
    void markEdited() { m_edited = true; }
    void guarded(const std::function<void()>& step);

    core::Database* m_db = nullptr;
    sites::EditedSite m_site{-1, std::nullopt};
    bool m_edited = false;

    std::unique_ptr<Ui::CheckBrowserSitePanel> m_ui;
    SiteFields m_fields; // the record's boxes, made and handled in one place
    BannerTools* m_bannerTools = nullptr;
    LinkProbe* m_probe = nullptr;
};

} // namespace gui
