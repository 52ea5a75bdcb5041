#include "platform/InetControl.h"

#include "platform/AppError.h"
#include "platform/CookieStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <unordered_set>

namespace platform {

namespace {

constexpr qint64 kMemoryLimit = 4 * 1024 * 1024;  // body bytes kept in memory before spooling
constexpr int kMaxRedirects = 10;
constexpr int kDecodeBytes = 8192;  // bytes decoded at a time for text chunks
constexpr qint64 kErrorBodyLimit = 256 * 1024;   // bytes of an error page read (and dropped) to keep the connection
constexpr qint64 kRateFloorBytes = 1024;  // body bytes a request must gain per time-out period
// An answer's header section: its bytes (interim answers included), its lines, and the interim
// ("100 Continue") answers that may come before it.
constexpr qint64 kHeaderBytesLimit = 64 * 1024;
constexpr int kHeaderLinesLimit = 100;
constexpr int kInterimLimit = 20;
constexpr long kReadBuffer = 64 * 1024;  // bytes the library reads from a socket at a time
constexpr long kKeptConnections = 64;    // idle connections kept open for the next request

// Numbers of failures that the control reports itself.
constexpr int kRefused = 1;
constexpr int kConnectionClosed = 2;
constexpr int kHostNotFound = 3;
constexpr int kTimedOut = 4;
constexpr int kSecureFailed = 6;
constexpr int kTooManyRedirects = 10;
constexpr int kBadScheme = 301;
constexpr int kBadAddress = 302;
constexpr int kStoreFailed = 900;
constexpr int kTooLarge = 901;
constexpr int kNotDecoded = 902;
constexpr int kMalformed = 903;
constexpr int kLibraryBase = 1000;  // plus the transfer library's own number, for the rest
constexpr int kTooSlow = 4;  // reported as a time-out

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// What a control is told when its transfer on the shared multi handle has ended.
struct TransferOwner {
  virtual void transferDone(CURLcode result) = 0;

 protected:
  ~TransferOwner() = default;
};

// The program's one multi handle. Every control's transfers run on it, driven by this thread's
// event loop as the library's socket interface asks: a notifier for each socket it watches and one
// timer for its time-outs. Each socket is served on its own events, a bounded read at a time, so a
// server that floods, stalls or never ends its headers costs only its own transfer. The connections
// it keeps open (and the TLS sessions) serve every control's next request to the same host.
class Transport : public QObject {
 public:
  static Transport* instance() {
    if (!sTransport) sTransport = new Transport(QCoreApplication::instance());
    return sTransport;
  }
  // The multi handle, or null once the application (and with it the transport) has gone.
  static Transport* existing() { return sTransport; }

  CURLSH* share() const { return mShare; }

  void add(CURL* easy) {
    mActive.insert(easy);
    curl_multi_add_handle(mMulti, easy);
  }
  void remove(CURL* easy) {
    if (mActive.erase(easy) > 0) curl_multi_remove_handle(mMulti, easy);
  }

  ~Transport() override {
    for (CURL* easy : mActive) curl_multi_remove_handle(mMulti, easy);
    mActive.clear();
    curl_multi_cleanup(mMulti);
    curl_share_cleanup(mShare);
  }

 private:
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };

  explicit Transport(QObject* parent) : QObject(parent) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    mMulti = curl_multi_init();
    curl_multi_setopt(mMulti, CURLMOPT_SOCKETFUNCTION, &Transport::onSocket);
    curl_multi_setopt(mMulti, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(mMulti, CURLMOPT_TIMERFUNCTION, &Transport::onTimer);
    curl_multi_setopt(mMulti, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(mMulti, CURLMOPT_MAXCONNECTS, kKeptConnections);
    mShare = curl_share_init();
    curl_share_setopt(mShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
  }

  static int onSocket(CURL*, curl_socket_t s, int what, void* userp, void* socketp) {
    auto* t = static_cast<Transport*>(userp);
    auto* w = static_cast<Watch*>(socketp);
    if (what == CURL_POLL_REMOVE) {
      if (w) {
        t->drop(w);
        curl_multi_assign(t->mMulti, s, nullptr);
      }
      return 0;
    }
    if (!w) {
      w = new Watch;
      curl_multi_assign(t->mMulti, s, w);
    }
    t->watch(w->read, s, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0, CURL_CSELECT_IN);
    t->watch(w->write, s, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0, CURL_CSELECT_OUT);
    return 0;
  }

  static int onTimer(CURLM*, long timeoutMs, void* userp) {
    auto* t = static_cast<Transport*>(userp);
    // Never acted on inside the callback: the timer runs it from the event loop.
    if (timeoutMs < 0) t->mTimer.stop();
    else t->mTimer.start(int(qMin<long>(timeoutMs, INT_MAX)));
    return 0;
  }

  void watch(QSocketNotifier*& n, curl_socket_t s, QSocketNotifier::Type type, bool wanted, int event) {
    if (!wanted) {
      if (n) n->setEnabled(false);
      return;
    }
    if (!n) {
      n = new QSocketNotifier(qintptr(s), type, this);
      connect(n, &QSocketNotifier::activated, this, [this, s, event] { act(s, event); });
    }
    n->setEnabled(true);
  }

  void drop(Watch* w) {
    // A notifier may be the one whose signal is being delivered: it goes when that is over.
    for (QSocketNotifier* n : {w->read, w->write}) {
      if (!n) continue;
      n->setEnabled(false);
      n->deleteLater();
    }
    delete w;
  }

  void act(curl_socket_t s, int event) {
    int running = 0;
    curl_multi_socket_action(mMulti, s, event, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(mMulti, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* easy = m->easy_handle;
      const CURLcode result = m->data.result;
      void* owner = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
      if (owner && mActive.count(easy)) static_cast<TransferOwner*>(owner)->transferDone(result);
    }
  }

  static inline QPointer<Transport> sTransport;
  CURLM* mMulti = nullptr;
  CURLSH* mShare = nullptr;
  QTimer mTimer;
  std::unordered_set<CURL*> mActive;
};

// The authorities an https answer must verify against: the system's store, or, where the
// environment's SSL_CERT_FILE names a file, the authorities in that file instead (as programs built
// on OpenSSL take it).
void applyTrust(CURL* easy) {
  const QByteArray file = qgetenv("SSL_CERT_FILE");
  if (file.isEmpty()) return;
  curl_easy_setopt(easy, CURLOPT_CAINFO, file.constData());
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

bool isWebScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Address forms that name a scheme without "//" and are never web pages.
bool isForeignScheme(const QString& word) {
  static const QStringList words = {"mailto", "javascript", "data", "file", "ftp", "ftps", "news",
                                    "nntp", "tel", "sms", "about", "irc", "gopher", "telnet", "vbscript"};
  return words.contains(word.toLower());
}

// Removes "user:password@" from any address inside a text.
QString withoutCredentials(QString text) {
  static const QRegularExpression userInfo(QStringLiteral("(://)[^/@\\s]*@"));
  return text.replace(userInfo, QStringLiteral("\\1"));
}

struct Target {
  QUrl url;
  QByteArray authorization;
  int failCode = 0;
  QString failText;
};

// Where the authority of an address ends: its first "/", "?" or "#", or -1.
qsizetype authorityEnd(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) return i;
  }
  return -1;
}

Target parseAddress(const QString& address, int remotePort) {
  Target t;
  const QString a = address.trimmed();
  static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
  static const QRegularExpression portRe(QStringLiteral("^[0-9]*$"));

  QString scheme = QStringLiteral("http");
  QString rest;
  const QRegularExpressionMatch m = schemeRe.match(a);
  if (m.hasMatch() && a.mid(m.capturedEnd(), 2) == QLatin1String("//")) {
    scheme = m.captured(1).toLower();
    rest = a.mid(m.capturedEnd() + 2);
  } else if (a.startsWith(QLatin1String("//"))) {
    rest = a.mid(2);
  } else {
    // "host:8080/x" and "user:pass@host/x" carry no scheme; "javascript:..." and "mailto:..." do.
    if (m.hasMatch()) {
      const qsizetype end = authorityEnd(a);
      const QString authority = end < 0 ? a : a.left(end);
      const QString afterColon = authority.mid(m.capturedEnd());
      const bool credentials = authority.contains(QLatin1Char('@')) && !isForeignScheme(m.captured(1));
      if (!credentials && !portRe.match(afterColon).hasMatch()) scheme = m.captured(1).toLower();
    }
    rest = a;
  }
  if (!isWebScheme(scheme)) {
    t.failCode = kBadScheme;
    t.failText = QStringLiteral("Unsupported protocol \"%1\": only http and https addresses are requested")
                     .arg(scheme);
    return t;
  }

  // Credentials before the last "@" of the host part.
  const qsizetype end = authorityEnd(rest);
  const QString authority = end < 0 ? rest : rest.left(end);
  const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) {
    const QString userInfo = authority.left(at);
    rest = rest.mid(at + 1);
    // Percent-encoded characters ("%2F" for "/") are sent as themselves.
    if (!userInfo.isEmpty())
      t.authorization = "Basic " + QByteArray::fromPercentEncoding(userInfo.toUtf8()).toBase64();
  }

  t.url = QUrl(scheme + QLatin1String("://") + rest, QUrl::TolerantMode);
  if (!t.url.isValid() || t.url.host().isEmpty()) {
    t.failCode = kBadAddress;
    t.failText = QStringLiteral("Invalid address");
    t.authorization.clear();
    return t;
  }
  if (t.url.port() == -1 && scheme == QLatin1String("http") && remotePort != 80) t.url.setPort(remotePort);
  return t;
}

// Scheme, host and port of an address: where a log-in is meant for.
struct Origin {
  QString scheme;
  QString host;
  int port = 0;
  bool operator==(const Origin&) const = default;
  QString key() const { return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port); }
};

Origin originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return {scheme, url.host().toLower(), url.port(scheme == QLatin1String("https") ? 443 : 80)};
}

// Whether a log-in meant for `from` goes on to `to` after a redirect: the same scheme, host and
// port; or, from http to https, the same host name with the ports both the default ones (80 and
// 443) or both the same number. Any other change of host, port or scheme drops it.
bool logInCarries(const Origin& from, const Origin& to) {
  if (from.host != to.host) return false;
  if (from.scheme == to.scheme) return from.port == to.port;
  if (from.scheme == QLatin1String("http") && to.scheme == QLatin1String("https"))
    return (from.port == 80 && to.port == 443) || from.port == to.port;
  return false;
}

// The origins that have asked for a log-in (answered 401 with a Basic challenge) during the run:
// a request to one of them carries its log-in at once.
QSet<QString>& askedForLogIn() {
  static QSet<QString> origins;
  return origins;
}

QString standardReason(int status) {
  static const QMap<int, QString> reasons = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {206, "Partial Content"},
      {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {406, "Not Acceptable"}, {408, "Request Timeout"}, {410, "Gone"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  return reasons.value(status);
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a stored body could not be written, in words a user can act on.
QString storeFailure(const QString& reason) {
  const QString shown = reason.isEmpty() || reason == QLatin1String("Unknown error")
                            ? QStringLiteral("the temporary folder %1 is full or cannot be written")
                                  .arg(QDir::toNativeSeparators(QDir::tempPath()))
                            : reason;
  return QStringLiteral("The response could not be stored: ") + shown;
}

// The response body: in memory up to kMemoryLimit, then in a temporary file.
class Body {
 public:
  bool append(const QByteArray& data) {
    if (data.isEmpty()) return true;
    if (!mFile && mMem.size() + data.size() <= kMemoryLimit) {
      mMem += data;
      mSize += data.size();
      return true;
    }
    if (!mFile) {
      mFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/trawlix2000-XXXXXX.part"));
      if (!mFile->open()) return failed();
      if (!write(mMem)) return false;
      mMem.clear();
      mMem.squeeze();
    }
    if (!write(data)) return false;
    mSize += data.size();
    return true;
  }

  bool finish() {
    mPos = 0;
    if (mFile && (!mFile->flush() || !mFile->seek(0))) return failed();
    return true;
  }

  QByteArray read(qint64 n) {
    if (n <= 0 || mPos >= mSize) return {};
    QByteArray out;
    if (mFile) {
      out = mFile->read(qMin(n, mSize - mPos));
    } else {
      out = mMem.mid(mPos, n);
    }
    if (out.isEmpty()) mPos = mSize;  // a file that can no longer be read ends the body
    mPos += out.size();
    return out;
  }

  bool atEnd() const { return mPos >= mSize; }
  qint64 size() const { return mSize; }
  bool onDisk() const { return mFile != nullptr; }
  QString errorText() const { return mError; }

  void clear() {
    mMem.clear();
    mFile.reset();
    mSize = mPos = 0;
    mError.clear();
  }

 private:
  bool write(const QByteArray& data) {
    if (mFile->write(data) != data.size()) return failed();
    return true;
  }
  bool failed() {
    mError = mFile ? mFile->errorString() : QString();
    if (mFile && mFile->error() == QFileDevice::ResourceError) mError.clear();  // disk full: said plainly
    return false;
  }

  QByteArray mMem;
  std::unique_ptr<QTemporaryFile> mFile;
  qint64 mSize = 0;
  qint64 mPos = 0;
  QString mError;
};

// A decoder that tells whether it holds the first bytes of an unfinished character.
struct TextDecoder : QStringDecoder {
  using QStringDecoder::QStringDecoder;
  bool midCharacter() const { return state.remainingChars > 0; }
};

std::unique_ptr<TextDecoder> decoderFor(const QString& contentType) {
  static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*[\"']?([^\"';\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = charsetRe.match(contentType);
  if (m.hasMatch()) {
    const QByteArray name = m.captured(1).toLatin1();
    if (const auto enc = QStringConverter::encodingForName(name.constData()))
      return std::make_unique<TextDecoder>(*enc);
    auto named = std::make_unique<TextDecoder>(name.constData());
    if (named->isValid()) return named;
  }
  return std::make_unique<TextDecoder>(QStringConverter::Utf8);
}

// Decodes a body sent with "Content-Encoding: gzip" or "deflate" as it arrives, a piece at a time,
// handing each decoded piece to a sink before the next is made: whatever the ratio of the data,
// no more than one piece of decoded bytes is held here. The sink refuses a piece to stop.
class Inflater {
 public:
  enum Result { Ok, Stopped, Failed };
  using Sink = std::function<bool(const char*, qsizetype)>;

  explicit Inflater(bool deflate) : mDeflate(deflate) {}
  ~Inflater() {
    if (mStarted) inflateEnd(&mZ);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  Result feed(const char* data, qsizetype size, const Sink& sink) {
    while (size > 0 && !mIgnoreRest) {
      if (mEnded) {
        // Several gzip members one after another make one body; anything else after the end is
        // not part of it.
        if (mDeflate || static_cast<unsigned char>(data[0]) != 0x1f) {
          mIgnoreRest = true;
          break;
        }
        inflateReset(&mZ);
        mEnded = false;
      }
      if (!mStarted && !start(static_cast<unsigned char>(data[0]))) return Failed;
      const uInt taken = uInt(qMin<qsizetype>(size, qsizetype(UINT_MAX)));
      mZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      mZ.avail_in = taken;
      for (;;) {
        mZ.next_out = reinterpret_cast<Bytef*>(mOut);
        mZ.avail_out = uInt(sizeof mOut);
        const int rc = inflate(&mZ, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) return Failed;
        const qsizetype made = qsizetype(sizeof mOut) - qsizetype(mZ.avail_out);
        if (made > 0 && !sink(mOut, made)) return Stopped;
        if (rc == Z_STREAM_END) {
          mEnded = true;
          break;
        }
        if (rc == Z_BUF_ERROR || (mZ.avail_in == 0 && mZ.avail_out != 0)) break;  // needs more input
      }
      const qsizetype used = qsizetype(taken - mZ.avail_in);
      data += used;
      size -= used;
    }
    return Ok;
  }

  // True when the compressed data came to its end (or there was none at all).
  bool complete() const { return mEnded || mIgnoreRest || !mStarted; }

 private:
  bool start(unsigned char first) {
    // gzip (or a zlib stream) is recognised by its header; "deflate" is meant as a zlib stream,
    // but some servers send the bare deflate data: a first byte that opens no zlib header.
    int bits = 15 + 32;
    if (mDeflate && (first & 0x0f) != 8) bits = -15;
    mZ = z_stream{};
    if (inflateInit2(&mZ, bits) != Z_OK) return false;
    mStarted = true;
    return true;
  }

  bool mDeflate;
  bool mStarted = false;
  bool mEnded = false;
  bool mIgnoreRest = false;
  z_stream mZ{};
  char mOut[64 * 1024];
};

// The decoder a response's Content-Encoding asks for: none for an unencoded body; an encoding
// that was not asked for and cannot be decoded sets *unknown.
std::unique_ptr<Inflater> inflaterFor(const QByteArray& contentEncoding, QByteArray* unknown) {
  QByteArrayList codings;
  for (const QByteArray& part : contentEncoding.split(',')) {
    const QByteArray c = part.trimmed().toLower();
    if (!c.isEmpty() && c != "identity") codings << c;
  }
  if (codings.isEmpty()) return nullptr;
  if (codings.size() == 1 && (codings[0] == "gzip" || codings[0] == "x-gzip")) return std::make_unique<Inflater>(false);
  if (codings.size() == 1 && codings[0] == "deflate") return std::make_unique<Inflater>(true);
  *unknown = codings.join(", ");
  return nullptr;
}

QByteArray headerValue(const RawHeaders& headers, const QByteArray& name) {
  QByteArrayList values;
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) values << h.second;
  return values.join(", ");
}

QByteArray firstHeader(const RawHeaders& headers, const QByteArray& name) {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

// Whether an answer's WWW-Authenticate headers offer the Basic scheme.
bool offersBasic(const RawHeaders& headers) {
  static const QRegularExpression basic(QStringLiteral("(^|[\\s,])basic(\\s|$|,)"),
                                        QRegularExpression::CaseInsensitiveOption);
  for (const auto& h : headers)
    if (h.first.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0 &&
        basic.match(QString::fromLatin1(h.second)).hasMatch())
      return true;
  return false;
}

bool isSecureFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct InetControl::Impl : TransferOwner {
  explicit Impl(InetControl* owner) : q(owner) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, q, [this] {
      fail(kTimedOut, QStringLiteral("Request timed out: no answer within %1 seconds").arg(timeoutSeconds));
    });
    // Every time-out period after the first, the body must have gained kRateFloorBytes per period
    // on average: a server that trickles a byte now and then keeps the idle timer going, not this.
    QObject::connect(&rateTimer, &QTimer::timeout, q, [this] { checkRate(); });
  }
  ~Impl() { dropTransfer(); }

  // What the answer of the transfer under way turned out to be, once its headers are in.
  enum class Answer { None, Body, Redirect, Challenge, ErrorStatus };

  InetControl* q;
  CURL* easy = nullptr;
  curl_slist* requestHeaders = nullptr;
  char libraryError[CURL_ERROR_SIZE] = {};
  QTimer timer;
  QTimer rateTimer;
  qint64 periods = 0;       // whole time-out periods since the transfer started
  qint64 received = 0;      // body bytes received for the transfer
  qint64 maxBody = InetControl::kPageBodyLimit;
  quint64 generation = 0;  // states of earlier requests are dropped on delivery
  bool busy = false;
  bool headOnly = false;    // only the headers are asked for
  bool headByGet = false;   // ... and asked for with a GET, for a server that will not answer HEAD
  std::unique_ptr<Inflater> inflater;
  bool receivingRaised = false;
  bool bodyReady = false;
  int redirects = 0;
  int askedAgain = 0;  // times the request was asked again after a connection closed before its answer
  QByteArray authorization;  // "Basic ..." for logInFor; empty when there is none or it was dropped
  Origin logInFor;
  QUrl current;  // the address asked for last (after redirects)

  int remotePort = 80;
  int timeoutSeconds = 60;

  int code = 0;
  QString info;
  RawHeaders headers;
  Body body;
  std::unique_ptr<TextDecoder> decoder;
  QString text;
  qsizetype textPos = 0;
  bool textEnded = false;

  // The transfer under way.
  Answer answer = Answer::None;
  bool awaitingStatus = true;
  int status = 0;
  QByteArray reason;
  RawHeaders answerHeaders;
  QByteArrayList setCookies;
  QByteArray location;
  qint64 headerBytes = 0;
  int headerLines = 0;
  int interim = 0;
  bool sentLogIn = false;
  bool stoppedAtHeaders = false;  // the headers were all that was asked for
  qint64 discarded = 0;           // bytes of an error page or a redirect dropped
  int stopCode = 0;               // a failure found while the answer arrived
  QString stopText;

  void post(int state) {
    const quint64 g = generation;
    QMetaObject::invokeMethod(q, [q = q, g, state] { q->d->deliver(g, state); }, Qt::QueuedConnection);
  }

  void deliver(quint64 g, int state) {
    if (g != generation) return;
    if (state == icError || state == icResponseCompleted) busy = false;
    emit q->StateChanged(state);  // the slot may destroy the control: nothing may follow
  }

  void reset() {
    ++generation;
    dropTransfer();
    busy = headOnly = headByGet = receivingRaised = bodyReady = false;
    redirects = askedAgain = 0;
    authorization.clear();
    logInFor = {};
    current.clear();
    code = 0;
    info.clear();
    headers.clear();
    body.clear();
    decoder.reset();
    inflater.reset();
    text.clear();
    textPos = 0;
    textEnded = false;
  }

  // Ends the transfer under way, if any: whatever it held is freed; a connection it left in a
  // state to serve another request goes back to the shared ones.
  void dropTransfer() {
    timer.stop();
    rateTimer.stop();
    if (easy) {
      if (Transport* t = Transport::existing()) t->remove(easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (requestHeaders) {
      curl_slist_free_all(requestHeaders);
      requestHeaders = nullptr;
    }
    answerHeaders.clear();
    setCookies.clear();
    location.clear();
  }

  void start(const QUrl& url) {
    dropTransfer();
    current = url;
    answer = Answer::None;
    awaitingStatus = true;
    status = 0;
    reason.clear();
    headerBytes = 0;
    headerLines = interim = 0;
    sentLogIn = stoppedAtHeaders = false;
    discarded = 0;
    stopCode = 0;
    stopText.clear();
    inflater.reset();
    libraryError[0] = '\0';

    easy = curl_easy_init();
    if (!easy) {
      fail(kLibraryBase + CURLE_FAILED_INIT, QStringLiteral("The request could not be started"));
      return;
    }
    const QByteArray address = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<TransferOwner*>(this));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, libraryError);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A request that ends while its host name is still being looked up does not wait for the
    // look-up (it finishes on its own thread).
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROXY, "");       // no proxy from the environment
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBuffer);
    curl_easy_setopt(easy, CURLOPT_SHARE, Transport::instance()->share());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Bodies are decoded here (the library only takes chunked framing off), so the decoded bytes
    // are counted against MaxBodySize as they come.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (url.scheme() == QLatin1String("https")) applyTrust(easy);
    const bool head = headOnly && !headByGet;
    if (head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);

    // Headers only: ask for the body as it is stored, so Content-Length gives the file's size.
    requestHeaders = curl_slist_append(requestHeaders, headOnly ? "Accept-Encoding: identity"
                                                                : "Accept-Encoding: gzip, deflate");
    // A log-in goes to its own origin once that has asked for it.
    const Origin origin = originOf(url);
    if (!authorization.isEmpty() && origin == logInFor && askedForLogIn().contains(origin.key())) {
      requestHeaders = curl_slist_append(requestHeaders, ("Authorization: " + authorization).constData());
      sentLogIn = true;
    }
    const QByteArray cookies = CookieStore::shared().headerFor(url);
    if (!cookies.isEmpty()) requestHeaders = curl_slist_append(requestHeaders, ("Cookie: " + cookies).constData());
    requestHeaders = curl_slist_append(requestHeaders, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);

    Transport::instance()->add(easy);
    timer.start(timeoutSeconds * 1000);
    periods = 0;
    received = 0;
    rateTimer.start(std::chrono::seconds(timeoutSeconds));
  }

  void checkRate() {
    ++periods;
    if (received < (periods - 1) * kRateFloorBytes)
      fail(kTooSlow, QStringLiteral("Request timed out: less than %1 bytes in %2 seconds on average")
                         .arg(kRateFloorBytes)
                         .arg(timeoutSeconds));
  }

  // A failure found inside a callback of the library: noted, and the transfer stopped (the
  // library then ends it, and transferDone reports the failure).
  size_t stop(int failCode, const QString& why) {
    if (stopCode == 0) {
      stopCode = failCode;
      stopText = why;
    }
    return 0;
  }

  QString tooLargeText() const {
    return QStringLiteral("The response is larger than the limit of %1 bytes").arg(maxBody);
  }

  QString notDecodedText() const {
    return QStringLiteral("The response could not be read: its compressed body could not be decoded");
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<Impl*>(self)->takeHeader(data, size * count);
  }
  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<Impl*>(self)->takeBody(data, size * count);
  }

  // One line of an answer's header section (status line, header line or the empty line that ends
  // it), for every answer of the transfer: interim answers, redirects, error pages.
  size_t takeHeader(const char* data, size_t n) {
    if (stopCode != 0) return 0;
    timer.start(timeoutSeconds * 1000);
    headerBytes += qint64(n);
    if (headerBytes > kHeaderBytesLimit)
      return stop(kMalformed, QStringLiteral("The server's answer could not be read: its headers are longer than %1 KB")
                                  .arg(kHeaderBytesLimit / 1024));
    if (std::memchr(data, '\0', n))
      return stop(kMalformed, QStringLiteral("The server's answer could not be read: a header holds a NUL byte"));
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (awaitingStatus) {
      if (!line.startsWith("HTTP/")) return n;
      const QList<QByteArray> parts = line.split(' ');
      status = parts.value(1).toInt();
      const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
      reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1).trimmed();
      answerHeaders.clear();
      setCookies.clear();
      headerLines = 0;
      awaitingStatus = false;
      if (status / 100 == 1 && ++interim > kInterimLimit)
        return stop(kMalformed, QStringLiteral("The server's answer could not be read: more than %1 interim answers")
                                    .arg(kInterimLimit));
      return n;
    }
    if (line.isEmpty()) {
      awaitingStatus = true;
      if (status / 100 == 1) return n;  // an interim answer: the real one follows
      return headersEnded() ? n : 0;
    }
    if (++headerLines > kHeaderLinesLimit)
      return stop(kMalformed, QStringLiteral("The server's answer could not be read: more than %1 header lines")
                                  .arg(kHeaderLinesLimit));
    if ((line.at(0) == ' ' || line.at(0) == '\t') && !answerHeaders.isEmpty()) {
      answerHeaders.last().second += ' ' + line.trimmed();  // a folded line continues the last header
      return n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return n;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    answerHeaders.append({name, value});
    if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) setCookies << value;
    return n;
  }

  // The header section of an answer that is not interim has ended: what the answer is decides
  // what happens to its body. False stops the transfer.
  bool headersEnded() {
    CookieStore::shared().take(current, setCookies);
    setCookies.clear();
    location = firstHeader(answerHeaders, "Location").trimmed();
    if (isRedirectStatus(status) && !location.isEmpty()) {
      answer = Answer::Redirect;
      return true;
    }
    if (status == 401 && !sentLogIn && !authorization.isEmpty() && originOf(current) == logInFor &&
        offersBasic(answerHeaders)) {
      answer = Answer::Challenge;
      return true;
    }
    if (status >= 400) {
      answer = Answer::ErrorStatus;
      return true;
    }
    answer = Answer::Body;
    captureHeaders();
    if (!headOnly) {
      // A body whose own length passes the limit is refused before it is transferred.
      bool lengthOk = false;
      const qint64 declared = headerValue(headers, "Content-Length").trimmed().toLongLong(&lengthOk);
      if (lengthOk && declared > maxBody) return stop(kTooLarge, tooLargeText()) != 0;
      QByteArray unknown;
      inflater = inflaterFor(headerValue(headers, "Content-Encoding"), &unknown);
      if (!unknown.isEmpty())
        return stop(kNotDecoded, QStringLiteral("The response uses an encoding that cannot be decoded: %1")
                                     .arg(QString::fromLatin1(unknown))) != 0;
    }
    if (headByGet) {
      stoppedAtHeaders = true;  // the body is not transferred
      return false;
    }
    if (!headOnly && !receivingRaised) {
      receivingRaised = true;
      post(icReceivingResponse);
    }
    return true;
  }

  void captureHeaders() {
    code = status;
    info = QString::fromLatin1(reason);
    if (info.isEmpty()) info = standardReason(code);
    if (info.isEmpty()) info = QStringLiteral("HTTP status %1").arg(code);
    headers = answerHeaders;
  }

  // Appends decoded bytes to the body; false (and the transfer stopped) when they cannot be kept.
  bool keep(const char* data, qsizetype size) {
    if (body.size() + size > maxBody) return stop(kTooLarge, tooLargeText()) != 0;
    if (!body.append(QByteArray::fromRawData(data, size))) return stop(kStoreFailed, storeFailure(body.errorText())) != 0;
    return true;
  }

  size_t takeBody(const char* data, size_t n) {
    if (stopCode != 0) return 0;
    timer.start(timeoutSeconds * 1000);
    received += qint64(n);
    if (answer != Answer::Body || headOnly) {
      // An error page or a redirect's page is read and dropped (up to a bound), so that the
      // connection can serve the next request.
      discarded += qint64(n);
      return discarded > kErrorBodyLimit ? 0 : n;
    }
    if (!inflater) return keep(data, qsizetype(n)) ? n : 0;
    const Inflater::Result r =
        inflater->feed(data, qsizetype(n), [this](const char* p, qsizetype k) { return keep(p, k); });
    if (r == Inflater::Stopped) return 0;
    if (r == Inflater::Failed) return stop(kNotDecoded, notDecodedText());
    return n;
  }

  void transferDone(CURLcode rc) override {
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    QString libraryText = QString::fromUtf8(libraryError).trimmed();
    if (libraryText.isEmpty()) libraryText = QString::fromUtf8(curl_easy_strerror(rc));
    const Answer a = answer;
    const QByteArray to = location;
    dropTransfer();  // the connection goes back to the shared ones where it can serve again

    if (stopCode != 0) return fail(stopCode, stopText);
    if (stoppedAtHeaders) return complete();
    switch (a) {
      case Answer::Redirect:
        return follow(current.resolved(QUrl::fromEncoded(to, QUrl::TolerantMode)));
      case Answer::Challenge:
        // The origin asked: the same address again with the log-in, and its later requests carry it.
        askedForLogIn().insert(originOf(current).key());
        return start(current);
      case Answer::ErrorStatus:
        // Some servers answer HEAD with an error while GET works: the headers are asked for with
        // a GET, stopped as soon as they are in, before the request counts as failed.
        if (headOnly && !headByGet) {
          headByGet = true;
          return start(current);
        }
        return failWithStatus();
      case Answer::Body:
        if (rc == CURLE_OK) return finish();
        break;
      case Answer::None:
        // A server may close a connection just as the request arrives (its idle time ran out):
        // with nothing of an answer in, the request is asked once more on a fresh connection.
        // (The library itself asks again at once when that happens on a kept connection.)
        if (headerBytes == 0 && askedAgain == 0 &&
            (rc == CURLE_GOT_NOTHING || rc == CURLE_SEND_ERROR || (rc == CURLE_RECV_ERROR && osError == ECONNRESET))) {
          ++askedAgain;
          return start(current);
        }
        break;
    }
    failWithLibrary(rc, osError, libraryText, a != Answer::None);
  }

  void failWithStatus() {
    const QString why = reason.isEmpty() ? standardReason(status) : QString::fromLatin1(reason);
    fail(status, why.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : why);
  }

  void finish() {
    if (inflater && !inflater->complete()) return fail(kNotDecoded, notDecodedText());
    const bool decoded = inflater != nullptr;
    inflater.reset();
    // A compressed body is handed on decoded: Content-Length gives the decoded length.
    if (decoded) {
      headers.removeIf([](const QPair<QByteArray, QByteArray>& h) {
        return h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
      });
      headers.append({"Content-Length", QByteArray::number(body.size())});
    }
    if (!body.finish()) return fail(kStoreFailed, storeFailure(body.errorText()));
    complete();
  }

  // A transfer the library ended with a failure, in words a user can act on.
  void failWithLibrary(CURLcode rc, long osError, const QString& detail, bool answered) {
    switch (rc) {
      case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED) return fail(kRefused, QStringLiteral("Connection refused"));
        return fail(kRefused, QStringLiteral("Could not connect to the server: ") + detail);
      case CURLE_COULDNT_RESOLVE_HOST:
        return fail(kHostNotFound, QStringLiteral("Host %1 not found").arg(current.host()));
      case CURLE_OPERATION_TIMEDOUT:
        return fail(kTimedOut, QStringLiteral("Request timed out: ") + detail);
      case CURLE_GOT_NOTHING:
        return fail(kConnectionClosed, QStringLiteral("Connection closed by the server before its answer"));
      case CURLE_PARTIAL_FILE:
      case CURLE_SEND_ERROR:
        return fail(kConnectionClosed, QStringLiteral("Connection closed before the end of the response: ") + detail);
      case CURLE_RECV_ERROR:
        // A broken chunked body is reported as a read error with its own words.
        if (detail.contains(QLatin1String("chunk"), Qt::CaseInsensitive))
          return fail(kMalformed, QStringLiteral("The response could not be read: ") + detail);
        return fail(kConnectionClosed, QStringLiteral("Connection closed before the end of the response: ") + detail);
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line (HTTP/0.9)
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_OUT_OF_MEMORY:         // a header line past the library's own bound
      case CURLE_FILESIZE_EXCEEDED:
        return fail(kMalformed, QStringLiteral("The server's answer could not be read: ") + detail);
      case CURLE_URL_MALFORMAT:
        return fail(kBadAddress, QStringLiteral("Invalid address"));
      default:
        break;
    }
    if (isSecureFailure(rc)) return fail(kSecureFailed, QStringLiteral("The secure connection failed: ") + detail);
    const QString prefix = answered ? QStringLiteral("The response could not be read: ") : QString();
    fail(kLibraryBase + int(rc), prefix + detail);
  }

  void complete() {
    bodyReady = true;
    if (!receivingRaised) {
      receivingRaised = true;
      post(icReceivingResponse);
    }
    post(icResponseReceived);
    post(icResponseCompleted);
  }

  void follow(const QUrl& target) {
    if (++redirects > kMaxRedirects) {
      fail(kTooManyRedirects, QStringLiteral("Too many redirects (more than %1)").arg(kMaxRedirects));
      return;
    }
    if (!target.isValid() || !isWebScheme(target.scheme().toLower()) || target.host().isEmpty()) {
      fail(kBadScheme, QStringLiteral("Redirected to an address that is not http or https"));
      return;
    }
    QUrl next = target;
    next.setUserInfo(QString());  // a redirect never brings a log-in of its own
    // The log-in follows within its origin and from http up to https on the same host;
    // anywhere else it is dropped for the rest of the request.
    if (!authorization.isEmpty()) {
      const Origin to = originOf(next);
      if (logInCarries(logInFor, to)) logInFor = to;
      else authorization.clear();
    }
    start(next);
  }

  void fail(int failCode, const QString& why) {
    dropTransfer();
    body.clear();
    headers.clear();
    bodyReady = false;
    inflater.reset();
    code = failCode;
    info = withoutCredentials(why);
    post(icError);
  }
};

InetControl::InetControl(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

InetControl::~InetControl() { d->dropTransfer(); }

void InetControl::Execute(const QString& url, const QString& operation) {
  if (d->busy)
    throw AppError(err::InetStillExecuting, QStringLiteral("Still executing last request"),
                   QStringLiteral("InetControl"));
  const QString op = operation.trimmed().toUpper();
  if (op != QLatin1String("GET") && op != QLatin1String("HEAD"))
    throw AppError(err::InvalidCall, QStringLiteral("Invalid procedure call or argument"),
                   QStringLiteral("InetControl"));
  d->reset();
  d->busy = true;
  d->headOnly = op == QLatin1String("HEAD");
  Target t = parseAddress(url, d->remotePort);
  if (t.failCode != 0) {
    d->fail(t.failCode, t.failText);
    return;
  }
  d->authorization = t.authorization;
  d->logInFor = originOf(t.url);
  d->post(icRequesting);
  t.url.setUserInfo(QString());
  d->start(t.url);
}

bool InetControl::StillExecuting() const { return d->busy; }

QString InetControl::FinalAddress() const {
  if (d->current.isEmpty()) return {};
  return d->current.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

void InetControl::Cancel() { d->reset(); }

QString InetControl::GetChunkText(int size) {
  if (size <= 0 || !d->bodyReady) return {};
  if (!d->decoder) d->decoder = decoderFor(GetHeader(QStringLiteral("Content-Type")));
  while (d->text.size() - d->textPos < size && !d->body.atEnd()) {
    if (d->textPos > 0) {
      d->text.remove(0, d->textPos);
      d->textPos = 0;
    }
    d->text += (*d->decoder)(d->body.read(kDecodeBytes));
  }
  if (d->body.atEnd() && !d->textEnded) {
    d->textEnded = true;
    if (d->decoder->midCharacter()) d->text += QChar(QChar::ReplacementCharacter);
  }
  const qsizetype avail = d->text.size() - d->textPos;
  qsizetype n = qMin<qsizetype>(size, avail);
  if (n > 0 && n < avail && d->text.at(d->textPos + n - 1).isHighSurrogate()) n = n > 1 ? n - 1 : n + 1;
  const QString out = d->text.mid(d->textPos, n);
  d->textPos += n;
  return out;
}

QByteArray InetControl::GetChunkBytes(int size) {
  if (size <= 0 || !d->bodyReady) return {};
  return d->body.read(size);
}

QString InetControl::GetHeader(const QString& name) const {
  return QString::fromLatin1(headerValue(d->headers, name.trimmed().toLatin1()));
}

int InetControl::ResponseCode() const { return d->code; }

QString InetControl::ResponseInfo() const { return d->info; }

int InetControl::RemotePort() const { return d->remotePort; }

void InetControl::setRemotePort(int port) {
  if (port < 1 || port > 65535)
    throw AppError(err::InvalidCall, QStringLiteral("Invalid procedure call or argument"),
                   QStringLiteral("InetControl"));
  d->remotePort = port;
}

int InetControl::RequestTimeout() const { return d->timeoutSeconds; }

void InetControl::setRequestTimeout(int seconds) {
  if (seconds < 1 || seconds > 1000000)
    throw AppError(err::InvalidCall, QStringLiteral("Invalid procedure call or argument"),
                   QStringLiteral("InetControl"));
  d->timeoutSeconds = seconds;
}

bool InetControl::BodyOnDisk() const { return d->body.onDisk(); }

qint64 InetControl::MaxBodySize() const { return d->maxBody; }

void InetControl::setMaxBodySize(qint64 bytes) {
  if (bytes < 0)
    throw AppError(err::InvalidCall, QStringLiteral("Invalid procedure call or argument"),
                   QStringLiteral("InetControl"));
  d->maxBody = bytes;
}

}  // namespace platform
