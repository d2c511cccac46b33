#pragma once
// libcurl's failures in the words of the program's boxes. libcurl and OpenSSL explain themselves in
// English; a Japanese user reads the common causes in Japanese, and only a rare cause, or one whose
// details only those words name, keeps them in parentheses.
#include <string>
#include <string_view>

namespace publish {

// curlCode: libcurl's result (CURLcode). english: libcurl's message for it (its error buffer).
// serverReply: the server's own refusal ("553 …"), which stands in for libcurl's words: it says
// what the server wanted, where libcurl only says that it said no.
std::string curlFailureText(int curlCode, std::string_view english, std::string_view serverReply = {});

// Why a server's certificate was not accepted, from OpenSSL's verify result (X509_V_ERR_…) as
// libcurl reports it. libcurl checks the host name itself: a certificate refused with the result
// "ok" was one for another name.
std::string certificateProblemText(long verifyResult, std::string_view english);

} // namespace publish
