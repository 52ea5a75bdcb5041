/*
 * Serves scripted answers over HTTP on a thread beside the test's own. The set-up methods store a
 * handler per path; a GET or POST goes through dispatch, which records the request and then runs
 * the handler for its path, or answers 404. Routes, statistics, targets and the stopping flag are
 * shared between the threads and guarded by one mutex, while a condition variable cuts waits short
 * at shutdown. Address and keep-alive time are read in start(), so they must be set before it.
 * waitFor keeps the Qt event loop turning while the test waits for a result.
 */
#include "support/HttpServer.h"

// The packaged server library is built with these options; its classes must be seen the same way.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

std::string str(const QString& s) { return s.toStdString(); }
std::string str(const QByteArray& s) { return s.toStdString(); }

// Makes "top.jpg" and "/top.jpg" the same key; an empty path becomes "/".
std::string normalPath(const QString& path) {
  return path.startsWith(QLatin1Char('/')) ? path.toStdString() : "/" + path.toStdString();
}

}  // namespace

struct HttpServer::Impl {
  // An entry appears with the first request for a path, whether or not it has a route. The served
  // and aborted values are kept up by slow, cutOff and generated; for other answers they stay 0
  // and false.
  struct Stats {
    int hits = 0;
    qint64 served = 0;
    bool aborted = false;
    std::optional<Request> last;
  };

  mutable std::mutex mutex;
  std::condition_variable wake;  // ends the pauses of slow bodies and the requests that never answer
  bool stopping = false;
  std::map<std::string, Handler> routes;
  std::map<std::string, Stats> stats;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  int keepAliveSeconds = 0;
  std::string address = "127.0.0.1";
  QList<QByteArray> targets;

  // A second registration of a path replaces the first, also while the server runs; a request
  // already dispatched keeps its copy of the old handler.
  void route(const QString& path, Handler h) {
    std::lock_guard lock(mutex);
    routes[normalPath(path)] = std::move(h);
  }

  void served(const std::string& path, qint64 n) {
    std::lock_guard lock(mutex);
    stats[path].served += n;
  }

  // Waits up to ms; false when the server is stopping.
  bool pause(int ms) {
    std::unique_lock lock(mutex);
    // wait_for gives the value of the predicate, true when stopping, hence the negation. If the
    // server is already stopping it returns at once.
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  void dispatch(const httplib::Request& req, httplib::Response& res) {
    // Copied under the lock and run after it is released: handlers lock the same mutex themselves,
    // which would deadlock, and a slow one would hold up the other requests.
    Handler h;
    {
      std::lock_guard lock(mutex);
      // The path has no query, the target does: "/a.jpg?x=1" is counted under "/a.jpg" but listed
      // in full in targets. Counting comes before the route lookup, so an address that gets 404
      // has hits too.
      Stats& s = stats[req.path];
      ++s.hits;
      Request r;
      r.method = QByteArray::fromStdString(req.method);
      r.target = QByteArray::fromStdString(req.target);
      targets.append(r.target);
      for (const auto& [name, value] : req.headers)
        r.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
      s.last = std::move(r);
      auto it = routes.find(req.path);
      if (it != routes.end()) h = it->second;
    }
    if (h) {
      h(req, res);
    } else {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
    }
  }
};

HttpServer::HttpServer() : d(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::start() {
  if (d->server) return;
  {
    std::lock_guard lock(d->mutex);
    // Cleared for a start after a stop; left true, it would end pauses and hanging requests at
    // once.
    d->stopping = false;
  }
  d->server = std::make_unique<httplib::Server>();
  d->server->set_keep_alive_max_count(100000);
  d->server->set_tcp_nodelay(true);  // a response goes out at once, not after the peer's delayed ack
  d->server->set_keep_alive_timeout(d->keepAliveSeconds);
  Impl* impl = d.get();
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->dispatch(req, res); };
  // The pattern matches any path, so that unknown ones also reach dispatch and are counted.
  d->server->Get(".*", handler);
  d->server->Post(".*", handler);
  // Binding happens here and not in the thread, so that the port is known when start() returns and
  // a failure can be thrown to the caller.
  d->port = d->server->bind_to_any_port(d->address);
  if (d->port <= 0) {
    d->server.reset();
    throw std::runtime_error("HttpServer: no free port on " + d->address);
  }
  d->thread = std::thread([impl] { impl->server->listen_after_bind(); });
}

// The order matters: waiting handlers are released first, since join() would otherwise wait for a
// hanging request without end. The flag is set under the mutex so that a handler about to sleep
// can't miss the wake-up. Statistics remain readable afterwards.
void HttpServer::stop() {
  if (!d->server) return;
  {
    std::lock_guard lock(d->mutex);
    d->stopping = true;
  }
  d->wake.notify_all();
  d->server->stop();
  if (d->thread.joinable()) d->thread.join();
  d->server.reset();
}

void HttpServer::setKeepAlive(int seconds) { d->keepAliveSeconds = seconds; }

void HttpServer::setAddress(const QString& address) { d->address = address.toStdString(); }

int HttpServer::port() const { return d->port; }

QString HttpServer::base() const {
  return QString::fromStdString(d->address) + QStringLiteral(":%1").arg(d->port);
}

QString HttpServer::url(const QString& path) const {
  return base() + QString::fromStdString(normalPath(path));
}

QString HttpServer::httpUrl(const QString& path) const { return QStringLiteral("http://") + url(path); }

void HttpServer::page(const QString& path, const QByteArray& body, const QString& contentType, int status,
                      const Headers& extra) {
  d->route(path, [body = str(body), type = str(contentType), status, extra](const httplib::Request&,
                                                                           httplib::Response& res) {
    res.status = status;
    for (const auto& h : extra) res.set_header(h.first.toStdString(), h.second.toStdString());
    res.set_content(body, type);
  });
}

// The sum of the pieces is announced as the length, and the library asks again with the offset
// reached so far. For "abc" and "de" with a delay of 50, offset 0 sends "abc" at once, and offset
// 3, the start of the second piece, waits 50 ms and sends "de". An empty piece is passed over
// without a pause.
void HttpServer::slow(const QString& path, const QList<QByteArray>& pieces, int delayMs,
                      const QString& contentType) {
  std::vector<std::string> parts;
  size_t total = 0;
  for (const auto& p : pieces) {
    parts.push_back(p.toStdString());
    total += parts.back().size();
  }
  Impl* impl = d.get();
  d->route(path, [impl, parts, total, delayMs, type = str(contentType)](const httplib::Request& req,
                                                                       httplib::Response& res) {
    std::string key = req.path;
    res.set_content_provider(
        total, type,
        [impl, parts, delayMs, key](size_t offset, size_t, httplib::DataSink& sink) {
          size_t start = 0;
          for (size_t i = 0; i < parts.size(); ++i) {
            if (offset < start + parts[i].size()) {
              if (offset == start && i > 0 && !impl->pause(delayMs)) return false;
              const size_t from = offset - start;
              if (!sink.write(parts[i].data() + from, parts[i].size() - from)) return false;
              impl->served(key, qint64(parts[i].size() - from));
              return true;
            }
            start += parts[i].size();
          }
          return false;
        },
        [impl, key](bool success) {
          std::lock_guard lock(impl->mutex);
          impl->stats[key].aborted = !success;
        });
  });
}

// With 10 bytes sent and 100 declared, the first call sends the 10, the next comes with offset 10
// and returns false, and the body ends as aborted. The declared length must exceed what is sent,
// or the answer is simply complete.
void HttpServer::cutOff(const QString& path, const QByteArray& sent, qint64 declaredLength,
                        const QString& contentType) {
  Impl* impl = d.get();
  d->route(path, [impl, sent = str(sent), declaredLength, type = str(contentType)](
                     const httplib::Request& req, httplib::Response& res) {
    std::string key = req.path;
    res.set_content_provider(
        size_t(declaredLength), type,
        [impl, sent, key](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset < sent.size()) {
            if (!sink.write(sent.data() + offset, sent.size() - offset)) return false;
            impl->served(key, qint64(sent.size() - offset));
            return true;
          }
          return false;  // drops the connection before the announced end
        },
        [impl, key](bool success) {
          std::lock_guard lock(impl->mutex);
          impl->stats[key].aborted = !success;
        });
  });
}

void HttpServer::hang(const QString& path) {
  Impl* impl = d.get();
  d->route(path, [impl](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(impl->mutex);
    // Waiting gives up the mutex, so other requests are still served. The 503 is set once stop()
    // has begun.
    impl->wake.wait(lock, [impl] { return impl->stopping; });
    res.status = 503;
  });
}

void HttpServer::redirect(const QString& path, const QString& location, int status) {
  d->route(path, [location = str(location), status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", location);
    res.set_content("Moved", "text/plain");
  });
}

void HttpServer::protectedPage(const QString& path, const QString& user, const QString& password,
                               const QByteArray& body) {
  // User "a" with password "b" gives "Basic YTpi". The whole header value is compared, so a
  // request without it gets the 401 and its challenge.
  const std::string expected =
      "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64().toStdString();
  d->route(path, [expected, body = str(body)](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == expected) {
      res.set_content(body, "text/html; charset=utf-8");
    } else {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
      res.set_content("Unauthorized", "text/plain");
    }
  });
}

void HttpServer::setCookie(const QString& path, const QByteArray& name, const QByteArray& value) {
  // Path=/ makes the cookie valid for the whole host; without it a client would limit it to the
  // folder of the page that set it.
  const std::string cookie = str(name) + "=" + str(value) + "; Path=/";
  d->route(path, [cookie](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", cookie);
    res.set_content("Welcome", "text/html; charset=utf-8");
  });
}

void HttpServer::cookiePage(const QString& path, const QByteArray& name, const QByteArray& value,
                            const QByteArray& body) {
  const QByteArray wanted = name + '=' + value;
  d->route(path, [wanted, body = str(body)](const httplib::Request& req, httplib::Response& res) {
    const QByteArray cookies = QByteArray::fromStdString(req.get_header_value("Cookie"));
    bool found = false;
    // "a=1; sid=7" is split into "a=1" and "sid=7". Comparing whole pairs keeps "xsid=7" from
    // passing for "sid=7".
    for (const QByteArray& c : cookies.split(';'))
      if (c.trimmed() == wanted) found = true;
    if (found) {
      res.set_content(body, "text/html; charset=utf-8");
    } else {
      res.status = 403;
      res.set_content("Forbidden", "text/plain");
    }
  });
}

void HttpServer::loginForm(const QString& path, const QString& userField, const QString& user,
                           const QString& passwordField, const QString& password, const QByteArray& cookieName,
                           const QByteArray& cookieValue, const QByteArray& welcome, const QByteArray& formPage,
                           int delayMs) {
  Impl* impl = d.get();
  const std::string cookie = str(cookieName) + "=" + str(cookieValue) + "; Path=/";
  d->route(path, [impl, uf = str(userField), u = str(user), pf = str(passwordField), p = str(password), cookie,
                  welcome = str(welcome), formPage = str(formPage), delayMs](const httplib::Request& req,
                                                                           httplib::Response& res) {
    if (delayMs > 0) impl->pause(delayMs);
    // One path gives the form and takes the login. The presence tests matter because a missing
    // field reads as an empty string and would match an empty expected value. A wrong login gets
    // the form again, with no cookie.
    if (req.has_param(uf) && req.get_param_value(uf) == u && req.has_param(pf) && req.get_param_value(pf) == p) {
      res.set_header("Set-Cookie", cookie);
      res.set_content(welcome, "text/html; charset=utf-8");
    } else {
      res.set_content(formPage, "text/html; charset=utf-8");
    }
  });
}

QList<QByteArray> HttpServer::targets() const {
  std::lock_guard lock(d->mutex);
  return d->targets;
}

// Depends on the offset alone, so a test can check any byte without keeping the whole body. The
// shifts stop the pattern from repeating every 256 bytes: offset 0 gives 7, while 256 gives 257 *
// 31 + 7 = 7974, whose low byte is 38.
char HttpServer::generatedByte(qint64 offset) {
  const quint64 x = quint64(offset);
  return char((x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) * 31u + 7u);
}

void HttpServer::generated(const QString& path, qint64 size, const QString& contentType) {
  Impl* impl = d.get();
  d->route(path, [impl, size, type = str(contentType)](const httplib::Request& req, httplib::Response& res) {
    std::string key = req.path;
    res.set_content_provider(
        size_t(size), type,
        [impl, key](size_t offset, size_t length, httplib::DataSink& sink) {
          // At most 64 KiB are built per call, so a very large body needs little memory: 100000
          // bytes go out as 65536 and then 34464.
          std::string buf(std::min<size_t>(length, 64 * 1024), '\0');
          for (size_t i = 0; i < buf.size(); ++i) buf[i] = generatedByte(qint64(offset + i));
          if (!sink.write(buf.data(), buf.size())) return false;
          impl->served(key, qint64(buf.size()));
          return true;
        },
        [impl, key](bool success) {
          std::lock_guard lock(impl->mutex);
          impl->stats[key].aborted = !success;
        });
  });
}

std::optional<HttpServer::Request> HttpServer::lastRequest(const QString& path) const {
  std::lock_guard lock(d->mutex);
  auto it = d->stats.find(normalPath(path));
  return it == d->stats.end() ? std::nullopt : it->second.last;
}

int HttpServer::hits(const QString& path) const {
  std::lock_guard lock(d->mutex);
  auto it = d->stats.find(normalPath(path));
  return it == d->stats.end() ? 0 : it->second.hits;
}

qint64 HttpServer::bytesServed(const QString& path) const {
  std::lock_guard lock(d->mutex);
  auto it = d->stats.find(normalPath(path));
  return it == d->stats.end() ? 0 : it->second.served;
}

// Set when a body ends, so it is also false while one is still being sent, and it tells of the one
// that ended last.
bool HttpServer::aborted(const QString& path) const {
  std::lock_guard lock(d->mutex);
  auto it = d->stats.find(normalPath(path));
  return it != d->stats.end() && it->second.aborted;
}

// The condition is tested before the first wait and once more after the time is up, so a result
// that arrives late in the last round still counts. It may run many times and must bear that.
bool waitFor(const std::function<bool()>& cond, int ms) {
  QDeadlineTimer deadline(ms);
  while (!cond()) {
    if (deadline.hasExpired()) return cond();
    // Runs what is pending and sleeps in the loop until the next event or 10 ms at most.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace testsupport
