/*
 * Turns libcurl result codes and OpenSSL verify results into Japanese sentences for the program's
 * message boxes. wordsFor maps each known CURLcode to a sentence and a flag saying whether
 * libcurl's English may follow it. curlFailureText prefers the server's own reply, then that
 * English, then curl_easy_strerror, and puts the chosen reason in full-width parentheses.
 * certificateProblemText does the same for certificate refusals, falling back to a generic
 * sentence with the English when the verify result is not one it knows.
 */
#include "publish/CurlText.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace publish {
namespace {

struct Words {
    // Null only in the default case, where curlFailureText falls back to its generic sentence.
    const char* japanese;
    // Whether libcurl's English adds what the Japanese cannot: a TLS library's reason, why a data
    // connection failed. Not where it only repeats the Japanese ("Callback aborted").
    bool englishHelps;
};

Words wordsFor(int code) {
    switch (code) {
    case CURLE_FAILED_INIT:
        return {"通信の準備ができませんでした。", true};
    case CURLE_OUT_OF_MEMORY:
        return {"メモリが足りません。", false};
    case CURLE_URL_MALFORMAT:
        return {"サーバーのアドレスが正しくありません。", true};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {"ホスト名が見つかりません。", false};
    case CURLE_COULDNT_CONNECT:
        return {"サーバーに接続できません。", false};
    case CURLE_OPERATION_TIMEDOUT:
        return {"サーバーが応答しません。", false};
    case CURLE_LOGIN_DENIED:
        return {"ログインできませんでした。ユーザー名とパスワードを確かめてください。", false};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        return {"サーバーが接続を切りました。", false};
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
        return {"データを送受信するための接続ができませんでした。", true};
    case CURLE_ABORTED_BY_CALLBACK:
        return {"中止しました。", false};
    case CURLE_UPLOAD_FAILED:
        return {"サーバーがファイルの受け取りを拒否しました。", false};
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
        return {"サーバーが操作を拒否しました。", false};
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return {"サーバーにそのフォルダかファイルがありません。", false};
    case CURLE_REMOTE_DISK_FULL:
        return {"サーバーの空き容量が足りません。", false};
    case CURLE_FILESIZE_EXCEEDED:
        return {"サーバーが受け付ける大きさを超えています。", false};
    case CURLE_READ_ERROR:
        return {"送るファイルを読み込めませんでした。", false};
    case CURLE_WRITE_ERROR:
        return {"受け取ったデータを書き込めませんでした。", false};
    case CURLE_USE_SSL_FAILED:
        return {"サーバーが暗号化した接続（TLS）に応じません。", false};
    case CURLE_SSL_CONNECT_ERROR:
        return {"暗号化した接続（TLS）を始められませんでした。", true};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {"サーバーの証明書を確認できませんでした。", false};
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return {"サーバーの証明書が、信頼したものと違います。", false};
    case CURLE_SSL_CACERT_BADFILE:
        return {"信頼する認証局の証明書を読み込めません。", true};
    default:
        // An unlisted code gets the generic sentence, and because englishHelps is true, libcurl's
        // reason follows it.
        return {nullptr, true};
    }
}

// Only trailing CR, LF and spaces go, since a server reply and the error buffer may end with a
// line end; leading text stays.
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

std::string curlFailureText(int curlCode, std::string_view english, std::string_view serverReply) {
    const Words w = wordsFor(curlCode);
    std::string text = w.japanese ? w.japanese : "サーバーとの通信に失敗しました。";
    // A non-empty server reply always wins over libcurl's English. For CURLE_UPLOAD_FAILED with
    // reply "553 Could not create file.\r\n", the result is the upload-refused sentence followed
    // by "（553 Could not create file.）".
    std::string why = trimmed(serverReply);
    if (why.empty() && w.englishHelps) {
        why = trimmed(english);
        // An empty error buffer still yields a reason: libcurl's fixed text for the code.
        if (why.empty()) why = curl_easy_strerror(CURLcode(curlCode));
    }
    return why.empty() ? text : text + "（" + why + "）";
}

std::string certificateProblemText(long verifyResult, std::string_view english) {
    switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return "自己署名の証明書です（認証局が発行したものではありません）。";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "証明書を発行した認証局が、信頼されている認証局ではありません。";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "証明書を発行した認証局が分かりません（信頼されている認証局でないか、サーバーに中間証明書が"
               "設定されていません）。";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "証明書の有効期限が切れています。";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "証明書の有効期間がまだ始まっていません（パソコンの時計も確かめてください）。";
    case X509_V_ERR_CERT_REVOKED:
        return "証明書は発行元によって失効しています。";
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return "証明書の署名が正しくありません。";
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_INVALID_CA:
        return "サーバーの証明書として使えない証明書です。";
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return "証明書が、接続先のホスト名のものではありません。";
    // When libcurl's own host check refuses a chain that OpenSSL accepted, the verify result stays
    // OK, and only the English names the mismatch.
    case X509_V_OK:
        if (english.find("host name") != std::string_view::npos)
            return "証明書が、接続先のホスト名のものではありません。";
        break;
    default:
        break;
    }
    // Any other result, or OK without "host name", gets the generic sentence, with the English in
    // parentheses unless the English is empty.
    const std::string why = trimmed(english);
    return why.empty() ? "証明書を検証できませんでした。" : "証明書を検証できませんでした。（" + why + "）";
}

} // namespace publish
