#pragma once
#include <QWidget>

namespace gui {

// fraUpLoad: the server panel of both upload windows. Its controls are laid out with their
// defaults; connecting and uploading come with the FTP session, and until then the panel neither
// reads nor writes FTP_Section, so stored FTP settings stay as they are.
class UploadServerPanel : public QWidget {
    Q_OBJECT
  public:
    UploadServerPanel(bool onePage, QWidget* parent = nullptr);
};

} // namespace gui
