#pragma once
// The boxes of the check browser's input settings, txtInputData(0 … 11): single lines, and for the
// three introductions text boxes with a character counter under their captions.
#include "checkbrowser/InputItems.h"

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace gui {

class InputItemBoxes {
  public:
    // Finds the boxes among form's controls by their names.
    explicit InputItemBoxes(QWidget* form);

    // Shows the items; a counter counts only an item that was stored, a design text leaves it as
    // the form has it.
    void show(const checkbrowser::InputItems& items,
              const std::array<bool, checkbrowser::kInputItemCount>& stored);
    checkbrowser::InputItems items() const;

  private:
    std::array<QLineEdit*, checkbrowser::kInputItemCount> m_line{};
    std::array<QPlainTextEdit*, checkbrowser::kInputItemCount> m_text{};
    std::array<QLabel*, checkbrowser::kInputItemCount> m_counter{};
};

} // namespace gui
