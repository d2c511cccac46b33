#pragma once
#include "core/Database.h"
#include "exchange/WebImport.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;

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

    WebView* browser() const { return m_web; }
    QTableWidget* list() const { return m_list; }
    bool listMode() const { return m_listMode; }

    // The JavaScript that reads the document's `a` elements for the list, with the page's address.
    static const char* linkScript();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setListMode(bool on);
    void paintRow(int row, bool excluded);
    void splitColumns(int marginTwips);

    std::unique_ptr<core::Database> m_db;
    QComboBox* m_url = nullptr;
    std::array<QCheckBox*, 2> m_filters{};
    QPushButton* m_changeMode = nullptr;
    QComboBox* m_genre = nullptr;
    QPushButton* m_import = nullptr;
    WebView* m_web = nullptr;
    QTableWidget* m_list = nullptr;
    QFrame* m_info = nullptr;
    QLabel* m_infoCount = nullptr;
    QLabel* m_infoName = nullptr;
    QLabel* m_infoUrl = nullptr;
    std::vector<exchange::ImportRow> m_rows;
    bool m_listMode = false;
    bool m_importing = false;
    bool m_closing = false; // the window is being destroyed: pending page scripts find it whole and do nothing
};

// Opens the web import with an address (the maker's start page when it is not http…).
void OpenInport(const QString& vURL, QWidget* parent);

} // namespace gui
