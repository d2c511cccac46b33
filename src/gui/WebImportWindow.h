#pragma once
#include "core/Database.h"
#include "exchange/WebImport.h"

#include <QDialog>

#include <memory>
#include <vector>

class QTableWidget;
namespace Ui {
class WebImportWindow;
}

namespace gui {

class WebView;

// frmInport "Webページからインポート": the links of a web page as new site records.
class WebImportWindow : public QDialog {
    Q_OBJECT
public:
    WebImportWindow(const QString& startUrl, QWidget* parent = nullptr);
    ~WebImportWindow() override;

    void openAddress();  // 開く
    void toggleMode();   // cmdChangeMode
    void showList(const std::vector<exchange::PageLink>& links, const QString& pageUrl);
    void setExcluded(bool excluded); // the pop-up menu, on the selected rows
    void startImport();  // インポート開始

    WebView* browser() const;
    QTableWidget* list() const;
    bool listMode() const { return m_listMode; }

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectControls();
    void showListMenu(const QPoint& pos);
    void setListMode(bool on);
    void paintRow(int row, bool excluded);
    void splitColumns(int marginTwips);
    // Adds the import's rows to the database, the progress frame over the window; how many were added.
    size_t importRows(long long genreId, bool describe);

    std::unique_ptr<Ui::WebImportWindow> m_ui;
    std::unique_ptr<core::Database> m_db;
    std::vector<exchange::ImportRow> m_rows;
    bool m_listMode = false;
    bool m_importing = false;
    bool m_closing = false; // the window is being destroyed: pending page scripts find it whole and do nothing
};

// Opens the web import with an address (the maker's start page when it is not http…).
void OpenInport(const QString& vURL, QWidget* parent);

} // namespace gui
