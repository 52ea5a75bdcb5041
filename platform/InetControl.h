#pragma once
// The Internet transfer control: one HTTP request at a time, its outcome raised as state changes on
// the event loop, the body read back in chunks as text or bytes, a header by name, the response's
// code and text.
//
// Every control of the program shares one transfer engine (libcurl's multi interface, run by this
// thread's event loop) and one cookie store, so a cookie that a server sets (a log-in) carries over
// to every later request of any control during the run. The store is bounded (see CookieStore.h).
// Each request's connection is served on its own events, a bounded piece at a time: however a
// server behaves (floods, stalls, never ends its headers), it holds up no other request, and when
// a request ends whatever it held is freed.
//
// Addresses:
//  - "host/path?q" (no scheme, as the program stores them) is requested over http on RemotePort;
//  - "http://..." and "https://..." are requested as they are ("http" without a port uses
//    RemotePort, "https" without a port uses 443);
//  - anything else ("ftp:", "file:", "javascript:", "mailto:") is refused with state 11;
//  - "user:password@host/path" (also after "http://" or "https://") gives a log-in (percent-encoded
//    characters such as "%2F" decoded) that is sent as Basic credentials in answer to the server's
//    challenge (an answer 401 whose WWW-Authenticate offers Basic), never ahead of it: the request
//    is then asked again with it. Once an origin (scheme, host and port) has asked, later requests
//    to it carry it at once. After a redirect it goes on only within the same origin, or from http
//    to https on the same host name with the ports both the defaults (80 to 443) or both the same
//    number; any other change of host, port or scheme drops it for the rest of the request. It
//    never appears in the requested address, in ResponseInfo, FinalAddress or any log.
// Redirects are followed by the control itself (http and https only, at most 10 in a row).
//
// States (StateChanged): 5 requesting, 7 receiving the response, 8 response received, then
// 12 response completed or 11 failed. Every state is raised later from the event loop, never inside
// Execute, and only for the request under way: a slot may destroy the control (delete or
// deleteLater) or start the next request on it. A control destroyed while a request runs aborts
// the request and raises nothing afterwards.
//
// Outcome:
//  - 12: a response with a status below 400 that arrived completely: ResponseCode is the status
//    (200, 204) and ResponseInfo its reason text ("OK").
//  - 11: no complete response of that kind. An answer with an error status (400 or more) is a
//    failed request: ResponseCode is the status (404, 500) and ResponseInfo the status line's text
//    ("Not Found"); nothing of its body is kept. The other failures: connection refused, unknown
//    host, connection dropped before the end of the body (a body shorter than its Content-Length
//    included), time-out, refused address, too many redirects, a certificate that does not verify,
//    an answer that breaks the protocol, a body that could not be decoded or stored. ResponseCode is
//    then the failure's number (1 connection refused, 2 connection closed, 3 host not found,
//    4 time-out, 6 secure connection failed, 10 too many redirects, 301 address is not http or
//    https, 302 address invalid, 900 body could not be stored, 901 body larger than MaxBodySize,
//    902 body could not be decoded, 903 answer malformed; 1000 and above: the transfer library's
//    own error number plus 1000) and ResponseInfo says what happened.
//
// An answer is malformed (903, at once, with the reason named) when its header section passes
// 64 KB (interim "100 Continue" answers included) or 100 header lines, more than 20 interim answers
// come before it, a header holds a NUL byte, or its chunked framing is broken.
//
// Operation words: "GET" and "Get" request the whole response. "HEAD" asks for the headers only
// with an HTTP HEAD request, for the body as it is stored (no compression), so Content-Length
// gives the size of the file that a GET then transfers once. A server that answers HEAD with any
// error status (403, 404, 405, 501, ...) is asked with a GET instead, which is stopped as soon as
// its headers are in; only the GET's error status makes the request fail. The body of a HEAD reads
// empty.
//
// Bodies are asked for compressed (gzip, deflate) or not and decoded here as they arrive, a piece
// at a time, so a request never holds more decoded bytes than MaxBodySize plus one piece,
// whatever the compression ratio. After state 12, Content-Length gives the decoded length.
//
// Requests of every control share the engine's connections: a connection to a host is kept open
// and used again for the next request to it (HTTP/1.1). A kept connection that the server closed
// before its answer is asked again once on a fresh one.
//
// Trust: https answers verify against the system's store of authorities or, where the
// environment's SSL_CERT_FILE names a file, against the authorities in that file instead.
//
// The body is kept in memory up to a few MB; past that it goes to a temporary file as it arrives,
// so a body of any size can be fetched and read back chunk by chunk.
//
// The time-out (RequestTimeout, seconds) bounds how long a request may go without any progress
// (no connection, no headers, no body data): a slow but steady download is not cut off. A body
// that trickles is: after the first time-out period, the request must gain 1,024 body bytes per
// period on average, or it ends as a time-out (code 4).
//
// The body (after decompression) may hold at most MaxBodySize bytes: a response whose
// Content-Length passes it is refused at its headers, and one that grows past it while it
// arrives is stopped; both end in state 11 with code 901 and nothing of the body kept.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace platform {

class InetControl : public QObject {
  Q_OBJECT
 public:
  enum State {
    icNone = 0,
    icResolvingHost = 1,
    icHostResolved = 2,
    icConnecting = 3,
    icConnected = 4,
    icRequesting = 5,
    icRequestSent = 6,
    icReceivingResponse = 7,
    icResponseReceived = 8,
    icDisconnecting = 9,
    icDisconnected = 10,
    icError = 11,
    icResponseCompleted = 12,
  };

  explicit InetControl(QObject* parent = nullptr);
  ~InetControl() override;

  // Starts a request and returns at once. Throws AppError err::InetStillExecuting ("Still
  // executing last request") while the previous request has not ended (state 11 or 12 raised, or
  // Cancel). Calling it from the slot of state 11 or 12 is fine.
  void Execute(const QString& url, const QString& operation = QStringLiteral("GET"));
  bool StillExecuting() const;
  // Abandons the request under way; no state follows.
  void Cancel();

  // After state 12: the next piece of the body, at most `size` characters (decoded by the
  // response's charset, UTF-8 when it names none; a character is never split between two
  // chunks) or `size` bytes. Empty when the body is used up.
  QString GetChunkText(int size = 1024);
  QByteArray GetChunkBytes(int size = 1024);

  // A response header by name (any letter case); empty when absent.
  QString GetHeader(const QString& name) const;
  int ResponseCode() const;
  QString ResponseInfo() const;
  // The address that answered, after any redirects, with its scheme and without a user name or
  // password ("https://host/dir/page.htm"); the requested address until a redirect is followed, and
  // empty before the first request.
  QString FinalAddress() const;

  int RemotePort() const;
  void setRemotePort(int port);  // 80 unless set
  int RequestTimeout() const;
  void setRequestTimeout(int seconds);  // 60 unless set

  // True when the body of the last response is kept in a temporary file rather than in memory.
  bool BodyOnDisk() const;

  // The largest body a request takes (bytes); kPageBodyLimit unless set.
  static constexpr qint64 kPageBodyLimit = 32LL * 1024 * 1024;
  qint64 MaxBodySize() const;
  void setMaxBodySize(qint64 bytes);

 signals:
  void StateChanged(int state);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform
