#pragma once
#include "core/Database.h"
#include "gui/SiteFields.h"
#include "sites/SiteEditRules.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class SiteEditDialog;
}

namespace gui {

class LinkProbe;
class BannerTools;

// Opens the site editor on the site linkId (-1 for a new site), modally, and returns the site ID
// in effect when it closed: the caller refreshes its row when that is the ID it passed.
int pSiteEdit(int linkId, QWidget* parent = nullptr);

// frmSiteEdit "サイトデータの編集": one site record of the current link collection.
class SiteEditDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SiteEditDialog(int linkId, QWidget* parent = nullptr);
    ~SiteEditDialog() override;

    int siteId() const { return m_site.shownId; }
    bool edited() const { return m_edited; }

    // The buttons' actions, by the index of cmdSaveSiteData.
    bool save();
    void saveAndNew();
    void saveAndClose();
    void checkRepetition();
    void pasteExchangeData();
    void fillRequest(int buttonIndex); // cmdKeisaiIrai(0), (1), (3)
    void editTemplates();              // cmdKeisaiIrai(2)

  public slots:
    // Every way of closing comes here: 閉じる, 保存して閉じる, the close box and Escape.
    void reject() override;

  private:
    // The record's boxes come from SiteFields, shared with the check browser's panel: they go into
    // the cells the form leaves for them.
    void placeFields();
    void connectControls();
    void load();
    void showNewRecord(int id);
    sites::SiteForm readForm() const;
    void recolourChecks();
    // The site's checks, newest first, in the list beside the record.
    void showHistory();
    void markEdited() { m_edited = true; }
    // Runs a database step; an engine error stops it with a message instead of ending the program.
    void guarded(const std::function<void()>& step);

    std::unique_ptr<Ui::SiteEditDialog> m_ui;
    std::unique_ptr<core::Database> m_db;
    sites::EditedSite m_site{-1, std::nullopt};
    bool m_edited = false;
    LinkProbe* m_probe = nullptr;

    SiteFields m_fields; // the record's boxes, made and handled in one place
    BannerTools* m_bannerTools = nullptr;
};

} // namespace gui
