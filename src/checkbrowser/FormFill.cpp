/*
 * Decides which input and textarea elements of a page's forms get which fill value, and builds the
 * page scripts on both sides. formFieldScript lists every form field with its form, tag and
 * position, and formFieldsFromJson turns that result into FormField records. planFormFill runs a
 * general pass on lowercased names, then a case-sensitive pass for the first service rule whose
 * pattern matches the page address, and appends FieldWrite entries. applyFormFillScript hands the
 * writes back as JSON data and applies them in list order, so a service-rule write to the same
 * field replaces the general one.
 */
#include "checkbrowser/FormFill.h"

#include "core/Pattern.h"
#include "core/TextCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <initializer_list>

namespace checkbrowser {
namespace {

// None means no rule matched; Activate marks a field that gets focus instead of a value, so
// valueOf has no member for either.
enum class V { None, SiteName, Url, LinkUrl, Name, Mail, Banner, Keyword, Password, Subject, Activate };

// None and Activate fall to the default and give an empty string; pass never asks for them, since
// it skips None and writes Activate without a value.
QString valueOf(V which, const FillValues& v) {
    switch (which) {
    case V::SiteName:
        return v.siteName;
    case V::Url:
        return v.url;
    case V::LinkUrl:
        return v.linkUrl;
    case V::Name:
        return v.name;
    case V::Mail:
        return v.mail;
    case V::Banner:
        return v.banner;
    case V::Keyword:
        return v.keyword;
    case V::Password:
        return v.password;
    case V::Subject:
        return v.subject;
    default:
        return {};
    }
}

// Any of these exact names maps to the value; names compare byte for byte, so the general rules
// list lowercase names and that pass lowers the field name first.
struct NameRule {
    std::vector<std::string> names;
    V value;
};

// The first rule in list order that holds the name wins. Example: "url2" is not "url", so it
// passes the Url rule and reaches the LinkUrl rule.
V lookup(const std::vector<NameRule>& rules, const std::string& name) {
    for (const NameRule& r : rules)
        for (const std::string& n : r.names)
            if (name == n) return r.value;
    return V::None;
}

// The static local builds the table once, on the first call, and the returned reference stays
// valid for the rest of the program.
const std::vector<NameRule>& generalInputs() {
    static const std::vector<NameRule> rules = {
        {{"site", "sitename", "_sitename", "ftitle"}, V::SiteName},
        {{"home", "url", "surl", "txturl", "hp", "homepage", "_siteaddress", "furl"}, V::Url},
        {{"url2", "_linkaddress"}, V::LinkUrl},
        {{"name", "txtname", "handlename", "_name", "fname"}, V::Name},
        {{"mail", "email", "txtmail", "email2", "mailaddress", "_email", "femail"}, V::Mail},
        {{"banner", "banneraddress", "fbana_url"}, V::Banner},
        {{"pass", "pw", "key", "del", "pwd", "fpass", "fpass2"}, V::Password},
        {{"title", "extra1", "subject"}, V::Subject},
        {{"fkey"}, V::Keyword},
    };
    return rules;
}

// A textarea named "banner" gets the banner address; the other listed textareas are only focused.
const std::vector<NameRule>& generalTextareas() {
    static const std::vector<NameRule> rules = {
        {{"banner"}, V::Banner},
        {{"text3", "msg", "comment", "extra2", "setumei", "value", "fsyoukai"}, V::Activate},
    };
    return rules;
}

// pattern is matched by core::patternMatch against the whole page address; the names keep their
// case, because the service pass does not lower field names.
struct ServiceRule {
    std::string pattern;
    std::vector<NameRule> inputs;
    std::vector<NameRule> textareas;
};

// Rules are tried in this order and only the first one that matches is used, so a pattern must
// come before any broader pattern that would also match its addresses.
const std::vector<ServiceRule>& serviceRules() {
    static const std::vector<ServiceRule> rules = {
        {"*patio*",
         {{{"sub"}, V::Subject},
          {{"name"}, V::Name},
          {{"email"}, V::Mail},
          {{"url"}, V::Url},
          {{"pwd"}, V::Password}},
         {{{"comment"}, V::Activate}}},
        {"*candybox*mkakikomitai*",
         {{{"name"}, V::Name},
          {{"email"}, V::Mail},
          {{"hp"}, V::Url},
          {{"title"}, V::Subject},
          {{"pass"}, V::Password}},
         {{{"comment"}, V::Activate}}},
        {"*candybox*postmail*",
         {{{"txtName"}, V::Name}, {{"txtMail"}, V::Mail}, {{"txtUrl"}, V::Url}},
         {{{"txtYobi1"}, V::Activate}}},
        {std::string("*") + core::patternEscape(kFormServiceDomain) + "/form*",
         {{{"name"}, V::Name},
          {{"mail"}, V::Mail},
          {{"text4", "homepage"}, V::Url},
          {{"text2"}, V::SiteName},
          {{"text5"}, V::Banner}},
         {{{"text3", "text1"}, V::Activate}}},
        {std::string("*bbs*") + core::patternEscape(kFormServiceDomain) + "*",
         {{{"name"}, V::Name},
          {{"dai"}, V::Subject},
          {{"email"}, V::Mail},
          {{"site"}, V::Url},
          {{"pwd"}, V::Password}},
         {{{"msg"}, V::Activate}}},
    };
    return rules;
}

// Fields of one form must be adjacent, as formFieldScript returns them; a form index that shows up
// again later is treated as a new group. Within each group all inputs are handled before the
// textareas, each in their original order.
void pass(const std::vector<FormField>& fields, const std::vector<NameRule>& inputs,
          const std::vector<NameRule>& textareas, bool lowerCase, const FillValues& v,
          std::vector<FieldWrite>& out) {
    // Per form: its inputs first, then its textareas.
    for (size_t i = 0; i < fields.size();) {
        // end stops at the first field of another form. Example: form indexes 0,0,1 give the
        // groups [0,2) and [2,3).
        size_t end = i;
        while (end < fields.size() && fields[end].form == fields[i].form)
            ++end;
        for (bool ta : {false, true})
            for (size_t j = i; j < end; ++j) {
                const FormField& f = fields[j];
                if (f.textarea != ta) continue;
                const std::string name = lowerCase ? core::toLowerAscii(f.name) : f.name;
                const V which = lookup(ta ? textareas : inputs, name);
                if (which == V::None) continue;
                // Activate writes carry an empty value; the apply script focuses these fields
                // instead of setting them.
                if (which == V::Activate)
                    out.push_back({f, true, {}});
                else
                    out.push_back({f, false, valueOf(which, v)});
            }
        i = end;
    }
}

} // namespace

// A document that is not an array gives an empty list. Entries without a numeric form and index
// are dropped. A missing or non-string name becomes empty, and an empty name matches no rule.
std::vector<FormField> formFieldsFromJson(const QByteArray& json) {
    std::vector<FormField> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray()) return out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        if (!o.value("form").isDouble() || !o.value("index").isDouble()) continue;
        out.push_back(
            {o.value("form").toInt(), o.value("textarea").toBool(), o.value("index").toInt(),
             o.value("name").isString() ? o.value("name").toString().toStdString() : std::string()});
    }
    return out;
}

// index counts inputs and textareas separately within each form, matching the per-tag lookup in
// applyFormFillScript; the try around getAttribute keeps one odd element from ending the list.
QString formFieldScript() {
    return "(function(){var r=[];var fs=document.getElementsByTagName('form');"
           "for(var f=0;f<fs.length;f++){var tags=['input','textarea'];"
           "for(var t=0;t<2;t++){var es=fs[f].getElementsByTagName(tags[t]);"
           "for(var i=0;i<es.length;i++){var n='';try{n=es[i].getAttribute('name')||'';}catch(e){}"
           "r.push({form:f,textarea:t==1,index:i,name:String(n)});}}}return r;})()";
}

FillValues fillValues(const InputItems& items, bool withMail, const QString& linkPageName) {
    FillValues v;
    v.siteName = items[0];
    v.url = items[1];
    v.linkUrl = items[2] + linkPageName;
    v.name = items[3];
    v.mail = withMail ? items[7] : QString();
    v.banner = items[8];
    v.keyword = items[9];
    v.password = items[10];
    v.subject = items[11];
    return v;
}

std::vector<FieldWrite> planFormFill(const std::vector<FormField>& fields, const std::string& address,
                                     const FillValues& v) {
    std::vector<FieldWrite> out;
    // The general pass comes first, so its writes come before the service writes and are
    // overwritten by them when applied.
    pass(fields, generalInputs(), generalTextareas(), true, v, out);
    for (const ServiceRule& rule : serviceRules())
        if (core::patternMatch(address, rule.pattern)) {
            pass(fields, rule.inputs, rule.textareas, false, v, out);
            break;
        }
    return out;
}

// Each write finds its element again by form index, tag and per-tag index, so the page must still
// have the forms it had when the fields were read. A missing element throws inside the try and
// only that write is skipped. The script returns the number of writes given to it, not the number
// applied.
QString applyFormFillScript(const std::vector<FieldWrite>& writes) {
    QJsonArray list;
    for (const FieldWrite& w : writes) {
        QJsonObject o;
        o["form"] = w.field.form;
        o["tag"] = w.field.textarea ? "textarea" : "input";
        o["index"] = w.field.index;
        o["activate"] = w.activate;
        o["value"] = w.value;
        list.append(o);
    }
    return "(function(ws){var fs=document.getElementsByTagName('form');"
           "for(var k=0;k<ws.length;k++){var w=ws[k];"
           "try{var e=fs[w.form].getElementsByTagName(w.tag)[w.index];"
           "if(w.activate)e.focus();else e.value=w.value;}catch(x){}}return ws.length;})(" +
           QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + ")";
}

} // namespace checkbrowser
