#pragma once
// まとめて全部: which fields of a page's forms get which input item, by the fields' names. The
// page's fields arrive as plain records (read as JSON); the result is a list of writes that a
// script applies, with the values passed as data.
#include "checkbrowser/InputItems.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace checkbrowser {

// One input or textarea of a form of the top-level document.
struct FormField {
    int form = 0;          // index among the document's form elements
    bool textarea = false; // else an input element
    int index = 0;         // index among that form's inputs (or textareas)
    std::string name;
};

std::vector<FormField> formFieldsFromJson(const QByteArray& json);
// Script expression: the array of fields, forms in document order, inputs before textareas.
QString formFieldScript();

struct FillValues {
    QString siteName, url, linkUrl, name, mail, banner, keyword, password, subject;
};
// mail is item 7 when "メアド" is checked, else empty; linkUrl is item 2 + linkPageName.
FillValues fillValues(const InputItems& items, bool withMail, const QString& linkPageName);

struct FieldWrite {
    FormField field;
    bool activate = false; // make it the page's active element instead of writing a value
    QString value;
};
// The domain of the free form and guest-book hosting service whose pages have rules of their own.
constexpr const char* kFormServiceDomain = "formbox.example.jp";

// General pass, then the first service rule the address matches; later writes win.
std::vector<FieldWrite> planFormFill(const std::vector<FormField>& fields, const std::string& address,
                                     const FillValues& v);
// Script expression that applies the writes, in order.
QString applyFormFillScript(const std::vector<FieldWrite>& writes);

} // namespace checkbrowser
