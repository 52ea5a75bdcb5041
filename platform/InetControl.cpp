#include "platform/InetControl.h"

#include "platform/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <climits>
#include <functional>
#include <optional>

namespace platform {

namespace {

constexpr qint64 kMemoryLimit = 4 * 1024 * 1024;  // body bytes kept in memory before spooling
constexpr int kMaxRedirects = 10;
constexpr int kDecodeBytes = 8192;  // bytes decoded at a time for text chunks
constexpr qint64 kReplyBuffer = 1024 * 1024;     // raw bytes the network layer holds for a reply
constexpr qint64 kReadPiece = 64 * 1024;         // raw bytes taken from the reply at a time
constexpr qint64 kErrorBodyLimit = 256 * 1024;   // bytes of an error page read (and dropped) to keep the connection
constexpr qint64 kRateFloorBytes = 1024;  // body bytes a request must gain per time-out period

// Numbers of failures that the control reports itself (others come from the network layer).
constexpr int kConnectionClosed = 2;
constexpr int kTimedOut = 4;
constexpr int kTooManyRedirects = 10;
constexpr int kBadScheme = 301;
constexpr int kBadAddress = 302;
constexpr int kStoreFailed = 900;
constexpr int kTooLarge = 901;
constexpr int kNotDecoded = 902;
constexpr int kTooSlow = 4;  // reported as a time-out

// One network access and cookie store for the whole program.
QNetworkAccessManager* sharedAccess() {
  static QPointer<QNetworkAccessManager> access;
  if (!access) {
    access = new QNetworkAccessManager(QCoreApplication::instance());
    access->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  return access;
}

// The authorities an https answer must verify against: the system's store, or, where the
// environment's SSL_CERT_FILE names a file, the authorities in that file instead (as programs built
// on OpenSSL take it).
void applyTrust(QNetworkRequest& request) {
  static QString loadedFrom;
  static QList<QSslCertificate> authorities;
  const QString file = QString::fromLocal8Bit(qgetenv("SSL_CERT_FILE"));
  if (file.isEmpty()) return;
  if (file != loadedFrom) {
    authorities = QSslCertificate::fromPath(file);
    loadedFrom = file;
  }
  QSslConfiguration conf = request.sslConfiguration();
  conf.setCaCertificates(authorities);
  request.setSslConfiguration(conf);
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

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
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

QByteArray headerValue(const QList<QNetworkReply::RawHeaderPair>& headers, const QByteArray& name) {
  QByteArrayList values;
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) values << h.second;
  return values.join(", ");
}

}  // namespace

struct InetControl::Impl {
  explicit Impl(InetControl* owner) : q(owner) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, q, [this] {
      fail(kTimedOut, QStringLiteral("Request timed out: no answer within %1 seconds").arg(timeoutSeconds));
    });
    // Every time-out period after the first, the body must have gained kRateFloorBytes per period
    // on average: a server that trickles a byte now and then keeps the idle timer going, not this.
    QObject::connect(&rateTimer, &QTimer::timeout, q, [this] { checkRate(); });
  }

  InetControl* q;
  QPointer<QNetworkReply> reply;
  QTimer timer;
  QTimer rateTimer;
  qint64 periods = 0;       // whole time-out periods since the request started
  qint64 received = 0;      // body bytes received for the request (redirects included)
  qint64 maxBody = InetControl::kPageBodyLimit;
  quint64 generation = 0;  // states of earlier requests are dropped on delivery
  bool busy = false;
  bool headOnly = false;    // only the headers are asked for
  bool headByGet = false;   // ... and asked for with a GET, for a server that will not answer HEAD
  bool errorStatus = false; // the answer has an error status: its body is dropped
  qint64 discarded = 0;     // bytes of an error page dropped
  std::unique_ptr<Inflater> inflater;
  bool redirecting = false;
  bool receivingRaised = false;
  bool bodyReady = false;
  int redirects = 0;
  QByteArray authorization;
  QUrl authorizedOrigin;
  QUrl current;  // the address asked for last (after redirects)

  int remotePort = 80;
  int timeoutSeconds = 60;

  int code = 0;
  QString info;
  QList<QNetworkReply::RawHeaderPair> headers;
  Body body;
  std::unique_ptr<TextDecoder> decoder;
  QString text;
  qsizetype textPos = 0;
  bool textEnded = false;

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
    dropReply();
    busy = headOnly = headByGet = errorStatus = redirecting = receivingRaised = bodyReady = false;
    discarded = 0;
    redirects = 0;
    authorization.clear();
    authorizedOrigin.clear();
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

  void dropReply() {
    timer.stop();
    rateTimer.stop();
    if (!reply) return;
    QNetworkReply* r = reply;
    reply = nullptr;
    QObject::disconnect(r, nullptr, q, nullptr);
    // A reply is ended once. One that has finished is not aborted, nor one with an error status
    // or an error noted: the network layer reports that error itself, and an abort would be a
    // second one there. Deleting the reply ends its transfer all the same.
    const bool errorAnswer = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
    if (!r->isFinished() && !errorAnswer && r->error() == QNetworkReply::NoError) r->abort();
    r->deleteLater();
  }

  void start(const QUrl& url) {
    current = url;
    QNetworkRequest request(url);
    if (url.scheme() == QLatin1String("https")) applyTrust(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!authorization.isEmpty() && sameOrigin(url, authorizedOrigin))
      request.setRawHeader("Authorization", authorization);
    // Headers only: ask for the body as it is stored, so Content-Length gives the file's size.
    // A body is asked for compressed or not; naming the encodings here leaves the decoding to this
    // control, which holds the decoded bytes to MaxBodySize while it decodes.
    request.setRawHeader("Accept-Encoding", headOnly ? "identity" : "gzip, deflate");
    redirecting = false;
    errorStatus = false;
    discarded = 0;
    inflater.reset();
    QNetworkReply* r = headOnly && !headByGet ? sharedAccess()->head(request) : sharedAccess()->get(request);
    r->setReadBufferSize(kReplyBuffer);
    reply = r;
    QObject::connect(r, &QNetworkReply::metaDataChanged, q, [this] { onMetaData(); });
    QObject::connect(r, &QNetworkReply::readyRead, q, [this] { onReadyRead(); });
    QObject::connect(r, &QNetworkReply::finished, q, [this] { onFinished(); });
    timer.start(timeoutSeconds * 1000);
    if (!rateTimer.isActive()) {
      periods = 0;
      received = 0;
      rateTimer.start(std::chrono::seconds(timeoutSeconds));
    }
  }

  // The server refuses HEAD: the headers are asked for with a GET that is stopped as soon as they
  // are in.
  void headersByGet() {
    const QUrl url = reply->url();
    dropReply();
    headByGet = true;
    start(url);
  }

  void checkRate() {
    ++periods;
    if (received < (periods - 1) * kRateFloorBytes)
      fail(kTooSlow, QStringLiteral("Request timed out: less than %1 bytes in %2 seconds on average")
                         .arg(kRateFloorBytes)
                         .arg(timeoutSeconds));
  }

  void tooLarge() {
    fail(kTooLarge, QStringLiteral("The response is larger than the limit of %1 bytes").arg(maxBody));
  }

  int status() const { return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }

  void captureHeaders() {
    code = status();
    info = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    if (info.isEmpty()) info = standardReason(code);  // HTTP/2 responses carry no reason text
    if (info.isEmpty()) info = QStringLiteral("HTTP status %1").arg(code);
    headers = reply->rawHeaderPairs();
  }

  // An answer with an error status is a failed request: its status is the code, the status
  // line's text the reason, and nothing of its body is kept.
  void failWithStatus() {
    captureHeaders();
    const int status = code;
    const QString reason = info;
    headers.clear();
    fail(status, reason);
  }

  void onMetaData() {
    if (!reply) return;
    timer.start(timeoutSeconds * 1000);
    if (isRedirectStatus(status()) && reply->hasRawHeader("Location")) {
      redirecting = true;
      return;
    }
    redirecting = false;
    captureHeaders();
    if (code >= 400) {
      // The error page is read and dropped (up to a bound), so the connection can serve the next
      // request; the failure is raised when the answer has ended.
      errorStatus = true;
      return;
    }
    // A body whose own length passes the limit is refused before it is transferred.
    bool lengthOk = false;
    const qint64 declared = headerValue(headers, "Content-Length").trimmed().toLongLong(&lengthOk);
    if (!headOnly && lengthOk && declared > maxBody) {
      tooLarge();
      return;
    }
    if (!headOnly && !inflater) {
      QByteArray unknown;
      inflater = inflaterFor(headerValue(headers, "Content-Encoding"), &unknown);
      if (!unknown.isEmpty()) {
        fail(kNotDecoded, QStringLiteral("The response uses an encoding that cannot be decoded: %1")
                              .arg(QString::fromLatin1(unknown)));
        return;
      }
    }
    if (headByGet && code > 0) {
      if (!receivingRaised) {
        receivingRaised = true;
        post(icReceivingResponse);
      }
      dropReply();  // the headers are all that was asked for: the body is not transferred
      complete();
      return;
    }
    if (!receivingRaised && !headOnly) {
      receivingRaised = true;
      post(icReceivingResponse);
    }
  }

  // Appends decoded bytes to the body; false (and the request failed) when they cannot be kept.
  bool keep(const char* data, qsizetype size) {
    if (body.size() + size > maxBody) {
      tooLarge();
      return false;
    }
    if (!body.append(QByteArray::fromRawData(data, size))) {
      fail(kStoreFailed, storeFailure(body.errorText()));
      return false;
    }
    return true;
  }

  // Takes what the reply holds now, a bounded piece at a time; false when the request has ended.
  bool drain() {
    while (reply && reply->bytesAvailable() > 0) {
      const QByteArray data = reply->read(kReadPiece);
      if (data.isEmpty()) break;
      received += data.size();
      if (redirecting || headOnly) continue;
      if (errorStatus) {
        discarded += data.size();
        if (discarded > kErrorBodyLimit) {
          failWithStatus();
          return false;
        }
        continue;
      }
      if (!inflater) {
        if (!keep(data.constData(), data.size())) return false;
        continue;
      }
      const Inflater::Result r =
          inflater->feed(data.constData(), data.size(), [this](const char* p, qsizetype n) { return keep(p, n); });
      if (r == Inflater::Stopped) return false;
      if (r == Inflater::Failed) {
        notDecoded();
        return false;
      }
    }
    return reply != nullptr;
  }

  void notDecoded() {
    fail(kNotDecoded, QStringLiteral("The response could not be read: its compressed body could not be decoded"));
  }

  void onReadyRead() {
    if (!reply) return;
    timer.start(timeoutSeconds * 1000);
    drain();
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

  void onFinished() {
    if (!reply) return;
    timer.stop();
    if (redirecting) {
      const QUrl target =
          reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed(), QUrl::TolerantMode));
      dropReply();
      follow(target);
      return;
    }
    if (status() >= 400) {
      if (headOnly && !headByGet && (status() == 405 || status() == 501)) return headersByGet();
      failWithStatus();
      return;
    }
    if (!drain()) return;
    const QNetworkReply::NetworkError e = reply->error();
    if (e == QNetworkReply::NoError) {
      captureHeaders();
      if (inflater && !inflater->complete()) {
        notDecoded();
        return;
      }
      const bool decoded = inflater != nullptr;
      dropReply();
      inflater.reset();
      // A compressed body is handed on decoded: Content-Length gives the decoded length.
      if (decoded) {
        headers.removeIf([](const QNetworkReply::RawHeaderPair& h) {
          return h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        });
        headers.append({"Content-Length", QByteArray::number(body.size())});
      }
      if (!body.finish()) {
        fail(kStoreFailed, storeFailure(body.errorText()));
        return;
      }
      complete();
      return;
    }
    QString reason = reply->errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
      reason = QStringLiteral("Network error %1").arg(int(e));
    if (e != QNetworkReply::RemoteHostClosedError && status() > 0)
      reason = QStringLiteral("The response could not be read: ") + reason;
    if (e == QNetworkReply::RemoteHostClosedError && status() > 0)
      reason = QStringLiteral("Connection closed before the end of the response: ") + reason;
    fail(e == QNetworkReply::RemoteHostClosedError ? kConnectionClosed : int(e), reason);
  }

  void follow(const QUrl& target) {
    if (++redirects > kMaxRedirects) {
      fail(kTooManyRedirects, QStringLiteral("Too many redirects (more than %1)").arg(kMaxRedirects));
      return;
    }
    if (!target.isValid() || !isWebScheme(target.scheme().toLower())) {
      fail(kBadScheme, QStringLiteral("Redirected to an address that is not http or https"));
      return;
    }
    start(target);
  }

  void fail(int failCode, const QString& reason) {
    dropReply();
    body.clear();
    bodyReady = false;
    code = failCode;
    info = withoutCredentials(reason);
    post(icError);
  }
};

InetControl::InetControl(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

InetControl::~InetControl() { d->dropReply(); }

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
  d->authorizedOrigin = t.url;
  d->post(icRequesting);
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
