#pragma once
// A small HTTP server for tests of every layer: it listens on 127.0.0.1 on a free port in a thread
// of its own and serves what a test registers: pages and files with chosen headers and status codes,
// slow bodies, bodies cut off mid-way, a path that never answers, redirects, a path behind Basic
// authentication, a cookie that one path sets and another requires, and large bodies made on the fly.
//
// Typical use:
//   HttpServer server;                 // in the fixture
//   server.start();                    // SetUp
//   server.page("/index.htm", "<a href=\"next.htm\">");
//   ctl.Execute(server.url("/index.htm"), "GET");   // "127.0.0.1:PORT/index.htm", no scheme
//   server.stop();                     // TearDown (the destructor stops it too)
//
// Routes may be registered before or after start(); a path answers with the route registered last.
// Unknown paths answer 404 "Not Found".

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

class HttpServer {
 public:
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  // What the server saw of the last request to a path.
  struct Request {
    QByteArray method;                    // "GET", "HEAD", ...
    QByteArray target;                    // path and query as sent, e.g. "/login?user=a"
    QMap<QByteArray, QByteArray> headers; // names in lower case
  };

  HttpServer();
  ~HttpServer();  // stops the server
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // How long an idle connection is kept open for the next request (before start()). 0, the
  // default, closes it unless the next request follows at once, so stop() returns quickly.
  void setKeepAlive(int seconds);
  // The loopback address to listen on (before start()); 127.0.0.1 unless set. Any 127.x.y.z
  // reaches this machine, so a second server on another address is another host for the program.
  void setAddress(const QString& address);
  // Serves https with this certificate chain and key (PEM files, before start()); see TestCa.h.
  void setTls(const QString& certFile, const QString& keyFile);
  void start();  // binds a free port on 127.0.0.1 and serves in its own thread
  void stop();   // releases requests that never answer, then ends the thread

  int port() const;
  QString base() const;                     // "ADDRESS:PORT" ("127.0.0.1:PORT"), without scheme
  QString url(const QString& path) const;   // base() followed by path ("/x" or "x")
  QString httpUrl(const QString& path) const;  // "http://" followed by url(path)
  QString httpsUrl(const QString& path) const; // "https://" followed by url(path)

  // A page or file with its content type, status and extra response headers.
  void page(const QString& path, const QByteArray& body,
            const QString& contentType = QStringLiteral("text/html; charset=utf-8"), int status = 200,
            const Headers& extra = {});
  // The body in pieces with a pause before each piece after the first (Content-Length is the total).
  void slow(const QString& path, const QList<QByteArray>& pieces, int delayMs,
            const QString& contentType = QStringLiteral("text/html; charset=utf-8"));
  // Announces declaredLength bytes, sends `sent` and then drops the connection.
  void cutOff(const QString& path, const QByteArray& sent, qint64 declaredLength,
              const QString& contentType = QStringLiteral("application/octet-stream"));
  // Accepts the request and never answers (until the server stops).
  void hang(const QString& path);
  // Answers with `status` and "Location: location" (absolute or relative).
  void redirect(const QString& path, const QString& location, int status = 302);
  // Serves body only to a request with Basic credentials user:password; otherwise 401 with a
  // "WWW-Authenticate: Basic" challenge.
  void protectedPage(const QString& path, const QString& user, const QString& password,
                     const QByteArray& body);
  // setCookie answers with "Set-Cookie: name=value; Path=/"; cookiePage serves body only to a
  // request that carries that cookie, otherwise 403.
  void setCookie(const QString& path, const QByteArray& name, const QByteArray& value);
  void cookiePage(const QString& path, const QByteArray& name, const QByteArray& value,
                  const QByteArray& body);
  // A log-in form answered with GET: a request whose query parameters userField and passwordField
  // (decoded) equal user and password gets "Set-Cookie: cookieName=cookieValue; Path=/" and
  // welcome; any other request gets formPage (the form again). The answer waits delayMs first.
  void loginForm(const QString& path, const QString& userField, const QString& user, const QString& passwordField,
                 const QString& password, const QByteArray& cookieName, const QByteArray& cookieValue,
                 const QByteArray& welcome, const QByteArray& formPage, int delayMs = 0);
  // A body of `size` bytes made as it is sent, never held: byte i is generatedByte(i).
  void generated(const QString& path, qint64 size,
                 const QString& contentType = QStringLiteral("application/octet-stream"));
  static char generatedByte(qint64 offset);

  // Hostile bodies. lyingSize: the first request to the path is told a Content-Length of
  // `announced` (and gets that many bytes); every later one gets `actual` generated bytes without
  // any length. endless: generated bytes without a length, for ever (until the client goes away),
  // with the status given.
  // trickle: one byte every intervalMs, `total` bytes in all, without a length. gzipped: the body
  // compressed with gzip and sent with "Content-Encoding: gzip"; `damaged` spoils the compressed
  // data after its first tenth so it cannot be decoded.
  void lyingSize(const QString& path, qint64 announced, qint64 actual,
                 const QString& contentType = QStringLiteral("application/octet-stream"));
  void endless(const QString& path, const QString& contentType = QStringLiteral("application/octet-stream"),
               int status = 200);
  void trickle(const QString& path, int intervalMs, int total,
               const QString& contentType = QStringLiteral("application/octet-stream"));
  void gzipped(const QString& path, const QByteArray& body, bool damaged,
               const QString& contentType = QStringLiteral("application/octet-stream"));
  static QByteArray gzip(const QByteArray& body);
  // A gzip body of about a kilobyte per mebibyte that decodes to `mebibytes` MiB of zeros (a bomb:
  // 2048 gives 2 MB that decode to 2 GB).
  static QByteArray gzipOfZeros(qint64 mebibytes);
  // Answers HEAD with `status` (405, 501) and GET with body.
  void refuseHead(const QString& path, int status, const QByteArray& body,
                  const QString& contentType = QStringLiteral("application/octet-stream"));

  // Observations. hits counts requests to the path; bytesServed counts body bytes handed to the
  // connection for slow, cut-off and generated bodies; aborted tells that such a body stopped
  // because the client went away before its end.
  std::optional<Request> lastRequest(const QString& path) const;
  int hits(const QString& path) const;
  // Every request target (path and query as sent) in the order the requests came.
  QList<QByteArray> targets() const;
  // Every request in the order they came: its method, target and the client's port, which tells
  // the connection it came on (one port, one connection).
  struct Logged {
    QByteArray method;
    QByteArray target;
    int clientPort = 0;
  };
  QList<Logged> requestLog() const;
  qint64 bytesServed(const QString& path) const;
  bool aborted(const QString& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Runs the event loop until cond() holds or ms milliseconds have passed; returns cond().
bool waitFor(const std::function<bool()>& cond, int ms = 10000);

}  // namespace testsupport
