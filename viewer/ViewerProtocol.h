// The viewer's protocol as pure functions (no sockets, no state): the
// checks of the page's messages, how paths and dropped files' names travel,
// and the token that admits a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The file name a dropped file is written under: its own last path part,
// without control characters, invalid UTF-8 or leading dots, at most 200
// bytes, ending in .pdf ("Dropped.pdf" when nothing of it is left).
std::string ViewerUploadName(const std::string& given);

// Why a message from the page is refused, or empty when it is well-formed.
std::string ViewerCheckMessage(const nlohmann::json& message);

// A random token of 32 hex digits from the system's random source.
std::string ViewerMakeToken();

// Paths travel to the page as JSON text, which must be UTF-8. A name's bytes
// that are not UTF-8 go as U+F780 + (byte - 0x80), characters of the private
// use area that no file name of a person holds; a name that does hold one is
// sent by its bytes the same way, so the mapping goes back exactly.
std::string ViewerPathToPage(const std::string& bytes);
std::string ViewerPathFromPage(const std::string& text);

// Equal texts, in a time that does not tell where they differ.
bool ViewerSameSecret(const std::string& a, const std::string& b);
// The value of ?token= in a query (not decoded), or empty.
std::string ViewerQueryToken(const std::string& query);
// The value of a query's field, %XX and + decoded; empty when absent.
std::string ViewerQueryValue(const std::string& query, const std::string& field);

// Whether a Host field names this server: 127.0.0.1, [::1] or localhost,
// with its port.
bool ViewerHostGood(const std::string& host, uint16_t port);

// The one gate every request passes before it is answered, in this order:
// one Host, and this server's (else 400, 421); then by what it asks for:
//  - a dropped file (POST /upload): the token, then the page's own Origin;
//  - the WebSocket (an upgrade): the token, then the path /ws and the page's
//    own Origin;
//  - anything else: GET or HEAD only (405); the page's own files are
//    anyone's, every other path (documents, previews, images, /alive) needs
//    the token.
enum EViewerAsk { kViewerAskUpload, kViewerAskSocket, kViewerAskOther };
struct SViewerRequest {
  EViewerAsk ask = kViewerAskOther;
  size_t hosts = 0;  // how many Host fields it has
  std::string host, origin, path, query;
  bool getOrHead = false;
  bool pageFile = false;  // path is one of the page's own files
};
struct SViewerVerdict {
  bool byToken = false;  // it showed the token (to a good Host)
  int status = 0;        // 0: admitted; else the status of the refusal
  std::string logged;    // why, for the log (empty: not a refusal that is logged)
  std::string body;      // the refusal's text
};
SViewerVerdict ViewerAdmit(const SViewerRequest& request, uint16_t port, const std::string& token);
