// The transfer control against the local test server: outcomes, chunk reads, large bodies,
// one request at a time, credentials, redirects, cookies and destruction mid-request.
#include "platform/AppError.h"
#include "platform/InetControl.h"
#include "support/HttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using platform::InetControl;
using testsupport::HttpServer;
using testsupport::waitFor;

namespace {

bool isFinal(int s) { return s == InetControl::icError || s == InetControl::icResponseCompleted; }

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

class InetControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.start();
    server.page("/ok", "hello", "text/plain; charset=utf-8", 200, {{"X-Extra", "yes"}});
  }
  void TearDown() override { server.stop(); }

  // Runs one request to its end and returns the states raised for it.
  static std::vector<int> run(InetControl& ctl, const QString& url, const QString& op = "GET") {
    std::vector<int> states;
    auto c = QObject::connect(&ctl, &InetControl::StateChanged, [&](int s) { states.push_back(s); });
    ctl.Execute(url, op);
    EXPECT_TRUE(states.empty()) << "state raised inside Execute";
    EXPECT_TRUE(waitFor([&] { return !states.empty() && isFinal(states.back()); }, 20000)) << url.toStdString();
    QObject::disconnect(c);
    return states;
  }

  static QByteArray readAllBytes(InetControl& ctl, std::vector<int>* sizes = nullptr) {
    QByteArray all;
    for (QByteArray chunk = ctl.GetChunkBytes(); !chunk.isEmpty(); chunk = ctl.GetChunkBytes()) {
      if (sizes) sizes->push_back(int(chunk.size()));
      all += chunk;
    }
    return all;
  }

  static QString readAllText(InetControl& ctl, std::vector<QString>* chunks = nullptr) {
    QString all;
    for (QString chunk = ctl.GetChunkText(); !chunk.isEmpty(); chunk = ctl.GetChunkText()) {
      if (chunks) chunks->push_back(chunk);
      all += chunk;
    }
    return all;
  }

  HttpServer server;
};

TEST_F(InetControlTest, CompletedResponsesReportStatusReasonAndHeaders) {
  server.page("/empty", "", "text/plain", 204);
  struct Case { QString path; int code; QString reason; QByteArray body; };
  const Case cases[] = {
      {"/ok", 200, "OK", "hello"},
      {"/empty", 204, "No Content", ""},
  };
  InetControl ctl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const std::vector<int> states = run(ctl, server.url(c.path));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), InetControl::icResponseCompleted);
    EXPECT_EQ(std::count_if(states.begin(), states.end(), isFinal), 1);
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end()));
    EXPECT_FALSE(ctl.StillExecuting());
    EXPECT_EQ(ctl.ResponseCode(), c.code);
    EXPECT_EQ(ctl.ResponseInfo(), c.reason);
    EXPECT_EQ(readAllBytes(ctl), c.body);
    EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
  }
  // Headers by name; Content-Length is the length of the body as delivered, compressed or not.
  for (const QString op : {"GET", "HEAD"}) {
    SCOPED_TRACE(op.toStdString());
    run(ctl, server.url("/ok"), op);
    EXPECT_EQ(ctl.GetHeader("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(ctl.GetHeader("X-EXTRA"), "yes");
    EXPECT_EQ(ctl.GetHeader("Content-Length"), "5");
    EXPECT_EQ(ctl.GetHeader("X-Absent"), "");
  }
}

// An answer with an error status is a failed request, whether asked for whole or for its headers
// and whether reached directly or through redirects: the status is the code, the status line's
// text the reason, and nothing of the error page is kept.
TEST_F(InetControlTest, ErrorStatusesAreFailedRequests) {
  server.page("/boom", "trouble", "text/html", 500);
  server.page("/bad", "what?", "text/html", 400);
  server.page("/gone", "gone", "text/html", 410, {{"Content-Encoding", "gzip"}});  // not even decodable
  server.page("/big404.htm", QByteArray(3 * 1024 * 1024, 'x'), "text/html", 404);
  server.protectedPage("/private", "user", "secret", "behind the door");
  server.page("/forbidden", "no", "text/html", 403);
  server.redirect("/moved", "/missing", 301);
  struct Case { QString path; int code; QString reason; };
  const Case cases[] = {
      {"/missing", 404, "Not Found"},       {"/boom", 500, "Internal Server Error"},
      {"/bad", 400, "Bad Request"},         {"/gone", 410, "Gone"},
      {"/big404.htm", 404, "Not Found"},    {"/private", 401, "Unauthorized"},
      {"/forbidden", 403, "Forbidden"},     {"/moved", 404, "Not Found"},
  };
  InetControl ctl;
  for (const QString op : {"GET", "HEAD", "Get"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((op + " " + c.path).toStdString());
      const std::vector<int> states = run(ctl, server.url(c.path), op);
      ASSERT_FALSE(states.empty());
      EXPECT_EQ(states.back(), InetControl::icError);
      EXPECT_EQ(std::count_if(states.begin(), states.end(), isFinal), 1);
      EXPECT_FALSE(ctl.StillExecuting());
      EXPECT_EQ(ctl.ResponseCode(), c.code);
      EXPECT_EQ(ctl.ResponseInfo(), c.reason);
      EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
      EXPECT_TRUE(ctl.GetChunkText().isEmpty());
      EXPECT_EQ(ctl.GetHeader("Content-Type"), "");
    }
  }
  // An error page without end is cut short: its transfer stops.
  server.endless("/endless404.htm", "application/octet-stream", 404);
  EXPECT_EQ(run(ctl, server.url("/endless404.htm")).back(), InetControl::icError);
  EXPECT_EQ(ctl.ResponseCode(), 404);
  EXPECT_TRUE(waitFor([&] { return server.aborted("/endless404.htm"); }));
  EXPECT_LT(server.bytesServed("/endless404.htm"), 16 * 1024 * 1024);

  // The control goes on with the next request.
  EXPECT_EQ(run(ctl, server.url("/ok")).back(), InetControl::icResponseCompleted);
  EXPECT_EQ(readAllBytes(ctl), "hello");
}

TEST_F(InetControlTest, AddressFormsReachTheServer) {
  const QString port = QString::number(server.port());
  struct Case { QString address; bool useRemotePort; };
  const Case cases[] = {
      {server.url("/ok"), false},                    // host:port/path, no scheme
      {server.httpUrl("/ok"), false},                // full address
      {"HTTP://127.0.0.1:" + port + "/ok", false},   // scheme in capitals
      {"127.0.0.1/ok", true},                        // no port: RemotePort
      {"http://127.0.0.1/ok", true},
      {"  " + server.url("/ok") + " ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    InetControl ctl;
    EXPECT_EQ(ctl.RemotePort(), 80);
    EXPECT_EQ(ctl.RequestTimeout(), 60);
    if (c.useRemotePort) ctl.setRemotePort(server.port());
    run(ctl, c.address);
    EXPECT_EQ(ctl.ResponseCode(), 200) << ctl.ResponseInfo().toStdString();
    EXPECT_EQ(readAllBytes(ctl), "hello");
  }
}

TEST_F(InetControlTest, FailuresEndInStateElevenWithTheReason) {
  server.cutOff("/dropped", QByteArray(3000, 'x'), 10000);
  const QString refused = QStringLiteral("127.0.0.1:%1/x").arg(closedPort());
  struct Case { QString address; QString reasonPart; };
  const Case cases[] = {
      {refused, "refused"},
      {"no-such-host.invalid/page.htm", "not found"},
      {server.url("/dropped"), "closed"},
      {"ftp://127.0.0.1/file.zip", "ftp"},
      {"file:///etc/passwd", "file"},
      {"javascript:void(0)", "javascript"},
      {"mailto:someone@example.com", "mailto"},
      {"http:///nohost", "invalid"},
  };
  InetControl ctl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    const std::vector<int> states = run(ctl, c.address);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), InetControl::icError);
    EXPECT_EQ(std::count_if(states.begin(), states.end(), isFinal), 1);
    EXPECT_FALSE(ctl.StillExecuting());
    EXPECT_NE(ctl.ResponseCode(), 0);
    EXPECT_TRUE(ctl.ResponseInfo().contains(c.reasonPart, Qt::CaseInsensitive)) << ctl.ResponseInfo().toStdString();
    EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
  }
  EXPECT_EQ(server.hits("/ok"), 0);  // nothing refused was sent elsewhere
}

TEST_F(InetControlTest, TimeOutBoundsARequestWithoutProgressOnly) {
  server.hang("/never");
  InetControl ctl;
  ctl.setRequestTimeout(1);
  EXPECT_EQ(run(ctl, server.url("/never")).back(), InetControl::icError);
  EXPECT_EQ(ctl.ResponseCode(), 4);
  EXPECT_TRUE(ctl.ResponseInfo().contains("timed out", Qt::CaseInsensitive)) << ctl.ResponseInfo().toStdString();

  // A slow body whose pauses are each shorter than the time-out arrives whole.
  server.slow("/slow", {"aaaa", "bbbb", "cccc", "dddd"}, 400);
  EXPECT_EQ(run(ctl, server.url("/slow")).back(), InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
  EXPECT_EQ(readAllBytes(ctl), "aaaabbbbccccdddd");
}

TEST_F(InetControlTest, TextChunksNeverSplitACharacter) {
  // "é€😀" is 2 + 3 + 4 bytes and 1 + 1 + 2 characters; the paddings move every byte and every
  // chunk boundary across every position inside the characters, the surrogate pair included.
  const QString unit = QString::fromUtf8("é€😀");
  InetControl ctl;
  for (int pad = 0; pad < 9; ++pad) {
    SCOPED_TRACE(pad);
    const QString expected = QString(pad, 'a') + unit.repeated(1000);
    server.page("/mb", expected.toUtf8(), "text/html; charset=utf-8");
    run(ctl, server.url("/mb"));
    std::vector<QString> chunks;
    EXPECT_EQ(readAllText(ctl, &chunks), expected);
    for (const QString& c : chunks) {
      EXPECT_LE(c.size(), 1024);
      EXPECT_FALSE(c.back().isHighSurrogate());
    }
    EXPECT_EQ(chunks.front().size(), 1024 - ((1024 - pad) % 4 == 3 ? 1 : 0));
    EXPECT_TRUE(ctl.GetChunkText().isEmpty());
  }
  // A body cut inside its last character ends with a replacement character, not silently.
  server.page("/cut", "ab\xC3", "text/plain");
  run(ctl, server.url("/cut"));
  EXPECT_EQ(readAllText(ctl), QString("ab") + QChar(QChar::ReplacementCharacter));
  // The size asked for is a maximum.
  server.page("/ascii", QByteArray(250, 'z'), "text/plain");
  run(ctl, server.url("/ascii"));
  EXPECT_EQ(ctl.GetChunkText(100).size(), 100);
  EXPECT_EQ(ctl.GetChunkText(200).size(), 150);
}

TEST_F(InetControlTest, TextIsDecodedByTheResponseCharset) {
  struct Case { QString type; QByteArray body; QString text; };
  const Case cases[] = {
      {"text/html; charset=iso-8859-1", "caf\xE9 \xBD", QString::fromUtf8("café ½")},
      {"text/html; charset=\"ISO-8859-1\"", "\xE9", QString::fromUtf8("é")},
      {"text/html; charset=windows-1252", "\x80 \xE9", QString::fromUtf8("€ é")},
      {"text/html", "caf\xC3\xA9", QString::fromUtf8("café")},
      {"text/html; charset=no-such-charset", "caf\xC3\xA9", QString::fromUtf8("café")},
  };
  InetControl ctl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.toStdString());
    server.page("/cs", c.body, c.type);
    run(ctl, server.url("/cs"));
    EXPECT_EQ(readAllText(ctl), c.text);
  }
}

TEST_F(InetControlTest, ByteChunksAndALargeBodyReadFromDisk) {
  InetControl ctl;
  QByteArray small(2500, '\0');
  for (int i = 0; i < small.size(); ++i) small[i] = char(i * 7);
  server.page("/small.bin", small, "application/octet-stream");
  run(ctl, server.url("/small.bin"));
  std::vector<int> sizes;
  EXPECT_EQ(readAllBytes(ctl, &sizes), small);
  EXPECT_EQ(sizes, (std::vector<int>{1024, 1024, 452}));
  EXPECT_FALSE(ctl.BodyOnDisk());

  const qint64 size = 12 * 1024 * 1024 + 1;  // past what is kept in memory; the last chunk is one byte
  server.generated("/big.bin", size);
  run(ctl, server.url("/big.bin"));
  ASSERT_EQ(ctl.ResponseCode(), 200) << ctl.ResponseInfo().toStdString();
  EXPECT_TRUE(ctl.BodyOnDisk());
  qint64 offset = 0;
  qint64 wrong = -1;
  for (QByteArray chunk = ctl.GetChunkBytes(); !chunk.isEmpty(); chunk = ctl.GetChunkBytes()) {
    ASSERT_LE(chunk.size(), 1024);
    for (char b : chunk) {
      if (wrong < 0 && b != HttpServer::generatedByte(offset)) wrong = offset;
      ++offset;
    }
  }
  EXPECT_EQ(offset, size);
  EXPECT_EQ(wrong, -1) << "first wrong byte at " << wrong;
}

TEST_F(InetControlTest, HeadOnlyGivesTheHeadersWithoutTransferringTheBody) {
  const qint64 size = 300LL * 1024 * 1024;
  server.generated("/huge.bin", size);
  InetControl ctl;
  EXPECT_EQ(run(ctl, server.url("/huge.bin"), "HEAD").back(), InetControl::icResponseCompleted);
  EXPECT_EQ(ctl.ResponseCode(), 200);
  EXPECT_EQ(ctl.GetHeader("Content-Length"), QString::number(size));
  EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
  EXPECT_TRUE(ctl.GetChunkText().isEmpty());
  EXPECT_EQ(server.lastRequest("/huge.bin")->method, "HEAD");
  EXPECT_EQ(server.lastRequest("/huge.bin")->headers.value("accept-encoding"), "identity");
  EXPECT_EQ(server.bytesServed("/huge.bin"), 0);

  // A server that answers HEAD with an error status is asked with a GET, stopped at its headers.
  for (const int refusal : {403, 404, 405, 500, 501}) {
    SCOPED_TRACE(refusal);
    const QString path = QStringLiteral("/nohead%1.bin").arg(refusal);
    server.refuseHead(path, refusal, QByteArray(5000, 'z'));
    EXPECT_EQ(run(ctl, server.url(path), "HEAD").back(), InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
    EXPECT_EQ(ctl.ResponseCode(), 200);
    EXPECT_EQ(ctl.GetHeader("Content-Length"), "5000");
    EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
    EXPECT_EQ(server.hits(path), 2);
    EXPECT_EQ(server.lastRequest(path)->method, "GET");
  }
}

// The size check and the body of each file cross the wire once each, on one kept connection.
TEST_F(InetControlTest, AFileIsFetchedWithOneHeadAndOneGetOnOneConnection) {
  HttpServer keeping;
  keeping.setKeepAlive(3);
  keeping.start();
  const QByteArray picture(40000, 'p');
  QStringList paths;
  for (int i = 0; i < 5; ++i) {
    paths << QStringLiteral("/pic%1.jpg").arg(i);
    keeping.page(paths.back(), picture, "image/jpeg");
  }
  keeping.page("/missing.htm", "<p>Not here</p>", "text/html", 404);
  InetControl ctl;
  for (const QString& path : paths) {
    ASSERT_EQ(run(ctl, keeping.url(path), "HEAD").back(), InetControl::icResponseCompleted);
    EXPECT_EQ(ctl.GetHeader("Content-Length"), QString::number(picture.size()));
    ASSERT_EQ(run(ctl, keeping.url(path), "Get").back(), InetControl::icResponseCompleted);
    EXPECT_EQ(readAllBytes(ctl), picture);
    // An error page between two files leaves the connection to the next request.
    EXPECT_EQ(run(ctl, keeping.url("/missing.htm")).back(), InetControl::icError);
  }
  const QList<HttpServer::Logged> log = keeping.requestLog();
  ASSERT_EQ(log.size(), 15);
  QSet<int> ports;
  for (int i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    const char* method = i % 3 == 0 ? "HEAD" : "GET";
    EXPECT_EQ(log[i].method, method);
    ports.insert(log[i].clientPort);
  }
  EXPECT_EQ(ports.size(), 1) << "requests to one host open new connections";
  keeping.stop();
}

TEST_F(InetControlTest, OneRequestAtATimeAndTheNextFromTheCompletedSlot) {
  server.slow("/slow", {"one", "two"}, 200);
  InetControl ctl;
  std::vector<int> states;
  QByteArray secondBody;
  QObject::connect(&ctl, &InetControl::StateChanged, [&](int s) {
    states.push_back(s);
    if (s != InetControl::icResponseCompleted) return;
    if (server.hits("/ok") == 0) {
      // The download window asks for the headers, then for the body from this very slot.
      EXPECT_EQ(ctl.GetHeader("Content-Length"), "6");
      ctl.Execute(server.url("/ok"), "Get");
    } else {
      secondBody = readAllBytes(ctl);
    }
  });
  ctl.Execute(server.url("/slow"), "HEAD");
  EXPECT_TRUE(ctl.StillExecuting());
  try {
    ctl.Execute(server.url("/ok"), "GET");
    ADD_FAILURE() << "second Execute accepted";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.number(), platform::err::InetStillExecuting);
    EXPECT_EQ(e.description(), "Still executing last request");
  }
  ASSERT_TRUE(waitFor([&] { return !secondBody.isEmpty(); }));
  EXPECT_EQ(secondBody, "hello");
  EXPECT_EQ(std::count(states.begin(), states.end(), int(InetControl::icResponseCompleted)), 2);
  EXPECT_FALSE(ctl.StillExecuting());

  // Cancel ends the request without a state; the control takes the next one.
  server.hang("/never");
  states.clear();
  ctl.Execute(server.url("/never"));
  ctl.Cancel();
  EXPECT_FALSE(ctl.StillExecuting());
  EXPECT_EQ(run(ctl, server.url("/ok")).back(), InetControl::icResponseCompleted);
  EXPECT_EQ(std::count_if(states.begin(), states.end(), isFinal), 1);  // only the one after Cancel
}

TEST_F(InetControlTest, CredentialsAreSentAsBasicAuthAndNeverShown) {
  server.protectedPage("/secret", "scott", "tiger:99", "granted");
  InetControl ctl;
  for (const QString& address : {"scott:tiger:99@" + server.url("/secret"), "http://scott:tiger:99@" + server.url("/secret")}) {
    SCOPED_TRACE(address.toStdString());
    run(ctl, address);
    EXPECT_EQ(ctl.ResponseCode(), 200);
    EXPECT_EQ(readAllBytes(ctl), "granted");
    EXPECT_EQ(server.lastRequest("/secret")->target, "/secret");
  }
  run(ctl, "scott:wrong@" + server.url("/secret"));
  EXPECT_EQ(ctl.ResponseCode(), 401);
  EXPECT_EQ(ctl.ResponseInfo(), "Unauthorized");

  // Failures never show the user name or the password.
  for (const QString& address : {QStringLiteral("scott:tiger99@127.0.0.1:%1/x").arg(closedPort()),
                                 QStringLiteral("scott:tiger99@no-such-host.invalid/x")}) {
    run(ctl, address);
    EXPECT_FALSE(ctl.ResponseInfo().contains("tiger99")) << ctl.ResponseInfo().toStdString();
    EXPECT_FALSE(ctl.ResponseInfo().contains("scott")) << ctl.ResponseInfo().toStdString();
  }

  // A redirect to another server does not take the credentials along.
  HttpServer other;
  other.start();
  other.page("/landing", "landed");
  server.redirect("/away", other.httpUrl("/landing"));
  run(ctl, "scott:tiger:99@" + server.url("/away"));
  EXPECT_EQ(readAllBytes(ctl), "landed");
  ASSERT_TRUE(server.lastRequest("/away").has_value());
  EXPECT_TRUE(server.lastRequest("/away")->headers.contains("authorization"));
  EXPECT_FALSE(other.lastRequest("/landing")->headers.contains("authorization"));
}

TEST_F(InetControlTest, RedirectsAreFollowedWithALimit) {
  HttpServer other;
  other.start();
  other.page("/page.htm", "elsewhere");
  server.redirect("/rel", "/ok");
  server.redirect("/abs", other.httpUrl("/page.htm"), 301);
  server.redirect("/see", "ok", 303);
  server.redirect("/temp", "/abs", 307);
  server.redirect("/perm", "/rel", 308);
  server.redirect("/loop", "/loop");
  server.redirect("/ftp", "ftp://127.0.0.1/x");
  struct Case { QString path; int state; QByteArray body; };
  const Case cases[] = {
      {"/rel", InetControl::icResponseCompleted, "hello"},
      {"/abs", InetControl::icResponseCompleted, "elsewhere"},
      {"/see", InetControl::icResponseCompleted, "hello"},
      {"/temp", InetControl::icResponseCompleted, "elsewhere"},
      {"/perm", InetControl::icResponseCompleted, "hello"},
      {"/loop", InetControl::icError, ""},
      {"/ftp", InetControl::icError, ""},
  };
  InetControl ctl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(run(ctl, server.url(c.path)).back(), c.state);
    EXPECT_EQ(readAllBytes(ctl), c.body);
  }
  run(ctl, server.url("/loop"));
  EXPECT_TRUE(ctl.ResponseInfo().contains("redirect", Qt::CaseInsensitive));
  EXPECT_LE(server.hits("/loop"), 2 * 11);
}

TEST_F(InetControlTest, CookiesCarryOverToEveryControl) {
  const QByteArray token = QByteArray::number(server.port()) + "x" + QByteArray::number(quintptr(this));
  server.setCookie("/login", "session", token);
  server.cookiePage("/members", "session", token, "members only");
  InetControl first;
  InetControl second;
  run(second, server.url("/members"));
  EXPECT_EQ(second.ResponseCode(), 403);
  run(first, server.url("/login"));
  EXPECT_EQ(first.ResponseCode(), 200);
  run(second, server.url("/members"));
  EXPECT_EQ(second.ResponseCode(), 200);
  EXPECT_EQ(readAllBytes(second), "members only");
}

TEST_F(InetControlTest, DestroyingTheControlMidRequestIsSafe) {
  server.generated("/stream.bin", 200LL * 1024 * 1024);
  server.slow("/slow", {"a", "b", "c"}, 300);

  // Destroyed right after Execute, with states still queued.
  auto early = std::make_unique<InetControl>();
  early->Execute(server.url("/slow"));
  early.reset();

  // Destroyed by its own slot while the body streams in.
  QPointer<InetControl> ctl = new InetControl;
  ctl->setMaxBodySize(300LL * 1024 * 1024);  // a file larger than a page may be
  int after = 0;
  QObject::connect(ctl, &InetControl::StateChanged, [&](int s) {
    if (ctl && s == InetControl::icReceivingResponse) delete ctl.data();
    else ++after;
  });
  ctl->Execute(server.url("/stream.bin"));
  EXPECT_TRUE(waitFor([&] { return ctl.isNull(); }));
  EXPECT_TRUE(waitFor([&] { return server.aborted("/stream.bin"); }));
  EXPECT_EQ(after, 1);  // state 5 only

  // The program goes on: another control completes its request.
  InetControl next;
  EXPECT_EQ(run(next, server.url("/ok")).back(), InetControl::icResponseCompleted);
}

TEST_F(InetControlTest, BodiesAreHeldToTheLimitWhateverTheServerSays) {
  InetControl ctl;
  EXPECT_EQ(ctl.MaxBodySize(), InetControl::kPageBodyLimit);
  ctl.setMaxBodySize(1024 * 1024);
  struct Case {
    const char* path;
    std::function<void()> serve;
  } cases[] = {
      // Its own length passes the limit: refused at the headers.
      {"/declared.bin", [&] { server.generated("/declared.bin", 50 * 1024 * 1024); }},
      // A small length for the size check, then 50 MB without a length.
      {"/lying.bin", [&] { server.lyingSize("/lying.bin", 1000, 50 * 1024 * 1024); }},
      // No end at all.
      {"/endless.bin", [&] { server.endless("/endless.bin"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    c.serve();
    if (QString(c.path) == "/lying.bin") {
      ASSERT_EQ(run(ctl, server.url(c.path), "HEAD").back(), InetControl::icResponseCompleted);
      EXPECT_EQ(ctl.GetHeader("Content-Length"), "1000");
    }
    EXPECT_EQ(run(ctl, server.url(c.path)).back(), InetControl::icError);
    EXPECT_EQ(ctl.ResponseCode(), 901);
    EXPECT_TRUE(ctl.ResponseInfo().contains("larger than the limit of 1048576 bytes")) << ctl.ResponseInfo().toStdString();
    EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
    // Stopped near the limit, not at the end of what the server would send.
    EXPECT_TRUE(waitFor([&] { return server.aborted(c.path) || server.bytesServed(c.path) < 8 * 1024 * 1024; }));
    EXPECT_LT(server.bytesServed(c.path), 16 * 1024 * 1024);
  }
  // A body just at the limit is taken.
  server.generated("/exact.bin", 1024 * 1024);
  EXPECT_EQ(run(ctl, server.url("/exact.bin")).back(), InetControl::icResponseCompleted);
  EXPECT_EQ(readAllBytes(ctl).size(), 1024 * 1024);
}

TEST_F(InetControlTest, ABodyThatCannotBeDecompressedIsAFailure) {
  const QByteArray text = QByteArray("<a href=\"x.htm\">x</a> ").repeated(20000);
  server.gzipped("/good.bin", text, false);
  server.gzipped("/damaged.bin", text, true);
  InetControl ctl;
  ASSERT_EQ(run(ctl, server.url("/good.bin")).back(), InetControl::icResponseCompleted);
  EXPECT_EQ(readAllBytes(ctl), text);

  EXPECT_EQ(run(ctl, server.url("/damaged.bin")).back(), InetControl::icError);
  EXPECT_NE(ctl.ResponseCode(), 200);
  EXPECT_NE(ctl.ResponseCode(), 4);
  EXPECT_FALSE(ctl.ResponseInfo().contains("timed out", Qt::CaseInsensitive)) << ctl.ResponseInfo().toStdString();
  EXPECT_FALSE(ctl.ResponseInfo().isEmpty());
  EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());

  // A bomb: a few kilobytes that decode to far more than a page may hold.
  server.gzipped("/bomb.bin", QByteArray(200 * 1024 * 1024, 'a'), false);
  EXPECT_EQ(run(ctl, server.url("/bomb.bin")).back(), InetControl::icError);
  EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
}

// Bodies come decoded whatever encoding of those asked for the server chose; one it was not asked
// for and that cannot be decoded is a failure, not bytes handed on as they came.
TEST_F(InetControlTest, EveryAskedEncodingArrivesDecoded) {
  QByteArray text;
  for (int i = 0; i < 3000; ++i) text += "<p><a href=\"page" + QByteArray::number(i) + ".htm\">Page</a></p>\n";
  const QByteArray gz = HttpServer::gzip(text);
  const QByteArray zlibStream = qCompress(text).mid(4);   // without Qt's length prefix
  const QByteArray rawDeflate = gz.mid(10, gz.size() - 18);  // without gzip's header and trailer
  struct Case {
    const char* path;
    QByteArray encoding, body;
    bool decodes;
  };
  const Case cases[] = {
      {"/gzip.bin", "gzip", gz, true},
      {"/xgzip.bin", "x-gzip", gz, true},
      {"/deflate.bin", "deflate", zlibStream, true},
      {"/rawdeflate.bin", "deflate", rawDeflate, true},
      {"/members.bin", "gzip", HttpServer::gzip(text.left(1000)) + HttpServer::gzip(text.mid(1000)), true},
      {"/identity.bin", "identity", text, true},
      {"/cut.bin", "gzip", gz.left(gz.size() / 2), false},
      {"/brotli.bin", "br", gz, false},
  };
  InetControl ctl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.page(c.path, c.body, "application/octet-stream", 200, {{"Content-Encoding", c.encoding}});
    const int final = run(ctl, server.url(c.path)).back();
    if (c.decodes) {
      ASSERT_EQ(final, InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
      EXPECT_TRUE(readAllBytes(ctl) == text);
      EXPECT_EQ(ctl.GetHeader("Content-Length"), QString::number(text.size()));
    } else {
      EXPECT_EQ(final, InetControl::icError);
      EXPECT_EQ(ctl.ResponseCode(), 902);
      EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
    }
  }
  EXPECT_EQ(server.lastRequest("/gzip.bin")->headers.value("accept-encoding"), "gzip, deflate");
}

// Highly compressible text past 10 MB decoded (ratios far beyond 40:1) is an ordinary page, not a
// bomb: it arrives whole and complete, whether packed by the site (gzip) or by the server on its
// own for a client that accepts it. Past the body limit the same kind of body is still refused.
TEST_F(InetControlTest, ALargeCompressedTextBodyArrivesWhole) {
  QByteArray text;
  for (int i = 0; text.size() < 16 * 1024 * 1024; ++i)
    text += "<p><a href=\"page" + QByteArray::number(i % 100) + ".htm\">Page</a></p>\n";
  server.gzipped("/packed.htm", text, false);
  server.page("/plain.htm", text, "text/html; charset=utf-8");  // the server compresses it itself
  InetControl ctl;
  for (const char* path : {"/packed.htm", "/plain.htm"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(run(ctl, server.url(path)).back(), InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
    EXPECT_EQ(ctl.ResponseCode(), 200);
    EXPECT_FALSE(ctl.GetHeader("Content-Encoding").isEmpty());  // it really came compressed
    const QByteArray got = readAllBytes(ctl);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
  }

  ctl.setMaxBodySize(8 * 1024 * 1024);
  for (const char* path : {"/packed.htm", "/plain.htm"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run(ctl, server.url(path)).back(), InetControl::icError);
    EXPECT_EQ(ctl.ResponseCode(), 901);
    EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
  }
}

// Linux's account of this process's resident memory, in kilobytes: "VmRSS" now, "VmHWM" its peak.
qint64 residentKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

bool resetResidentPeak() {
  QFile refs("/proc/self/clear_refs");
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A body that decodes to far more than its limit (2 MB of gzip that decode to 2 GB of zeros) is
// stopped at the limit while it is decoded: several at once cost no more than their limits, and
// each ends as a failed request with nothing kept.
TEST_F(InetControlTest, ACompressionBombIsStoppedWhileItIsDecoded) {
  // The bomb's own make-up first: a small one decodes whole.
  server.page("/zeros.bin", HttpServer::gzipOfZeros(3), "application/octet-stream", 200, {{"Content-Encoding", "gzip"}});
  InetControl ctl;
  ASSERT_EQ(run(ctl, server.url("/zeros.bin")).back(), InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
  EXPECT_EQ(readAllBytes(ctl), QByteArray(3 * 1024 * 1024, '\0'));
  EXPECT_EQ(ctl.GetHeader("Content-Length"), QString::number(3 * 1024 * 1024));

  const QByteArray bomb = HttpServer::gzipOfZeros(2048);
  ASSERT_LT(bomb.size(), 4 * 1024 * 1024);
  // (A text type would have the test server compress the bomb once more.)
  server.page("/bomb.htm", bomb, "application/octet-stream", 200, {{"Content-Encoding", "gzip"}});
  server.page("/bomb.jpg", bomb, "image/jpeg", 200, {{"Content-Encoding", "gzip"}});
  const bool measured = resetResidentPeak();
  const qint64 before = residentKb("VmRSS:");
  std::vector<std::unique_ptr<InetControl>> controls;
  std::vector<int> finals;
  for (int i = 0; i < 4; ++i) {
    controls.push_back(std::make_unique<InetControl>());
    if (i == 3) controls.back()->setMaxBodySize(10 * 1024 * 1024);  // a site's upper limit for files
    finals.push_back(0);
    QObject::connect(controls.back().get(), &InetControl::StateChanged, [&finals, i](int s) {
      if (isFinal(s)) finals[size_t(i)] = s;
    });
    controls.back()->Execute(server.url(i == 3 ? "/bomb.jpg" : "/bomb.htm"));
  }
  ASSERT_TRUE(waitFor([&] { return std::all_of(finals.begin(), finals.end(), [](int s) { return s != 0; }); }, 60000));
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(finals[i], InetControl::icError);
    EXPECT_EQ(controls[i]->ResponseCode(), 901);
    EXPECT_TRUE(controls[i]->GetChunkBytes().isEmpty());
  }
  if (measured) {
    // Three page limits of 32 MB and one of 10 MB would be 106 MB if all were held in memory;
    // bodies past a few MB go to disk, so the whole lot stays far below.
    // (Built with AddressSanitizer, freed memory is held back for a while and every block is
    // larger: the bound is wider there, still far below the gigabyte of an unbounded decode.)
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kBoundKb = 256 * 1024;
#else
    constexpr qint64 kBoundKb = 64 * 1024;
#endif
    const qint64 grown = residentKb("VmHWM:") - before;
    EXPECT_LT(grown, kBoundKb) << "peak resident size grew by " << grown << " kB";
  }
}

// Every reply ends once: the network layer never complains that a reply was ended twice.
TEST_F(InetControlTest, EachReplyEndsOnce) {
  static QStringList messages;
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    messages << m;
  });
  server.page("/missing.jpg", QByteArray(2000, 'e'), "text/html", 404);
  server.page("/huge404.htm", QByteArray(3 * 1024 * 1024, 'e'), "text/html", 404);
  server.page("/mid404.htm", QByteArray(300 * 1024, 'e'), "application/octet-stream", 404);  // just past the part read
  server.refuseHead("/nohead.jpg", 405, "jpeg");
  server.generated("/big.bin", 20 * 1024 * 1024);
  server.redirect("/elsewhere", "/missing.jpg");
  InetControl ctl;
  for (const QString op : {"HEAD", "Get"})
    for (const char* path : {"/missing.jpg", "/huge404.htm", "/mid404.htm", "/nohead.jpg", "/elsewhere", "/ok"}) run(ctl, server.url(path), op);
  ctl.setMaxBodySize(1024 * 1024);
  run(ctl, server.url("/big.bin"), "Get");  // stopped at its limit
  // Cancelled, and destroyed, mid-request.
  server.hang("/never");
  ctl.Execute(server.url("/never"));
  waitFor([] { return false; }, 200);
  ctl.Cancel();
  {
    InetControl gone;
    gone.Execute(server.url("/big.bin"));
    waitFor([&] { return gone.StillExecuting() && server.bytesServed("/big.bin") > 0; }, 2000);
  }
  waitFor([] { return false; }, 300);
  qInstallMessageHandler(previous);
  for (const QString& m : messages) EXPECT_FALSE(m.contains("called once")) << m.toStdString();
}

TEST_F(InetControlTest, ATricklingBodyEndsAsATimeOut) {
  // One byte every 100 ms keeps the idle timer going, but is far below 1,024 bytes a second.
  server.trickle("/trickle", 100, 1000);
  InetControl ctl;
  ctl.setRequestTimeout(1);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(run(ctl, server.url("/trickle")).back(), InetControl::icError);
  EXPECT_EQ(ctl.ResponseCode(), 4);
  EXPECT_TRUE(ctl.ResponseInfo().contains("timed out", Qt::CaseInsensitive)) << ctl.ResponseInfo().toStdString();
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_LT(server.bytesServed("/trickle"), 100);

  // A body above the floor that takes several periods completes.
  QList<QByteArray> pieces;
  for (int i = 0; i < 8; ++i) pieces << QByteArray(1500, char('a' + i));
  server.slow("/steady", pieces, 500);
  EXPECT_EQ(run(ctl, server.url("/steady")).back(), InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
  EXPECT_EQ(readAllBytes(ctl).size(), 8 * 1500);
}

}  // namespace

namespace {

// A server of its own on 127.0.0.1 that keeps its connections and, for the requests that
// `dropAt` names, closes the connection once the request is in, before any byte of an answer:
// what a server does whose idle time ends just as the next request on a kept connection arrives.
class DroppingServer : public QObject {
 public:
  explicit DroppingServer(std::function<bool(int)> dropAt) : mDropAt(std::move(dropAt)) {
    mServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&mServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = mServer.nextPendingConnection()) {
        ++connections;
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const { return QStringLiteral("127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path); }
  int requests = 0;
  int connections = 0;

 private:
  void serve(QTcpSocket* s) {
    QByteArray& in = mPending[s];
    in += s->readAll();
    for (qsizetype end = in.indexOf("\r\n\r\n"); end >= 0; end = in.indexOf("\r\n\r\n")) {
      const QByteArray request = in.left(end);
      in.remove(0, end + 4);
      const int n = ++requests;
      if (mDropAt(n)) {
        mPending.remove(s);
        s->disconnectFromHost();
        return;
      }
      const QByteArray body = "answer " + QByteArray::number(n);
      const bool head = request.startsWith("HEAD ");
      s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: keep-alive\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + (head ? QByteArray() : body));
    }
  }
  QTcpServer mServer;
  QHash<QTcpSocket*, QByteArray> mPending;
  std::function<bool(int)> mDropAt;
};

}  // namespace

TEST_F(InetControlTest, AKeptConnectionClosedBeforeItsAnswerIsAskedAgainOnAFreshOne) {
  struct Case {
    const char* name;
    std::function<bool(int)> dropAt;
    int finalState;
    const char* body;
  };
  const Case cases[] = {
      {"the second request is dropped once", [](int n) { return n == 2; }, InetControl::icResponseCompleted, "answer 3"},
      {"every request after the first is dropped", [](int n) { return n >= 2; }, InetControl::icError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DroppingServer drops(c.dropAt);
    InetControl ctl;
    ASSERT_EQ(run(ctl, drops.url("/first.htm")).back(), InetControl::icResponseCompleted);
    EXPECT_EQ(readAllText(ctl), QStringLiteral("answer 1"));
    for (const char* op : {"GET", "HEAD"}) {
      SCOPED_TRACE(op);
      const int before = drops.requests;
      const std::vector<int> states = run(ctl, drops.url("/second.htm"), op);
      ASSERT_FALSE(states.empty());
      EXPECT_EQ(states.back(), c.finalState);
      EXPECT_EQ(std::count_if(states.begin(), states.end(), isFinal), 1);
      if (c.finalState == InetControl::icError) {
        EXPECT_EQ(ctl.ResponseCode(), 2);
        EXPECT_LE(drops.requests - before, 3) << "a dropped request is asked again without end";
      } else if (QByteArray(op) == "GET") {
        EXPECT_EQ(readAllText(ctl), QString::fromLatin1(c.body));
      }
    }
  }
}

// ---- Hostile servers beside an ordinary one ----

#include "platform/CookieStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A server on 127.0.0.1 that answers every request with bytes of a test's own making, however
// malformed, from a thread of its own per connection, as fast as the connection takes them. It
// keeps a connection until the client closes it, and notes every request's headers.
class RawServer {
 public:
  // Writes the answer to request number n (1, 2, ...) and tells whether to keep the connection;
  // `send` is false once the client has gone.
  using Send = std::function<bool(const std::string&)>;
  using Answer = std::function<bool(const Send& send, int n)>;

  explicit RawServer(Answer answer) : mAnswer(std::move(answer)) {
    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(mListen, 16);
    socklen_t len = sizeof a;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    mAccept = std::thread([this] { acceptLoop(); });
  }
  ~RawServer() {
    mStop = true;
    ::shutdown(mListen, SHUT_RDWR);
    mAccept.join();
    for (std::thread& t : mConnections) t.join();
    ::close(mListen);
  }

  QString url(const QString& path) const { return QStringLiteral("127.0.0.1:%1%2").arg(mPort).arg(path); }
  int requests() const { return mRequests; }
  // The client closed a connection while an answer was still being written.
  bool cutOffByClient() const { return mCutOff; }
  std::vector<std::string> requestHeads() const {
    std::lock_guard lock(mMutex);
    return mHeads;
  }

 private:
  void acceptLoop() {
    while (!mStop) {
      pollfd p{mListen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(mListen, nullptr, nullptr);
      if (fd < 0) continue;
      mConnections.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string in;
    const Send send = [this, fd](const std::string& bytes) {
      size_t done = 0;
      while (done < bytes.size() && !mStop) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
          mCutOff = true;
          return false;
        }
        done += size_t(n);
      }
      return !mStop;
    };
    while (!mStop) {
      const size_t end = in.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string head = in.substr(0, end);
        in.erase(0, end + 4);
        {
          std::lock_guard lock(mMutex);
          mHeads.push_back(head);
        }
        if (!mAnswer(send, ++mRequests)) break;
        continue;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, size_t(n));
    }
    ::close(fd);
  }

  Answer mAnswer;
  int mListen = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<int> mRequests{0};
  std::atomic<bool> mCutOff{false};
  std::thread mAccept;
  std::vector<std::thread> mConnections;  // joined when the server goes
  mutable std::mutex mMutex;
  std::vector<std::string> mHeads;
};

// Fetches pictures from an ordinary site one after another, as a download window does, and
// counts those that arrived whole.
class OrdinarySite {
 public:
  explicit OrdinarySite(HttpServer& server) : mServer(server) {
    QObject::connect(&mCtl, &InetControl::StateChanged, [this](int s) {
      if (!isFinal(s)) return;
      if (s == InetControl::icResponseCompleted && mCtl.GetChunkBytes(1 << 20) == picture()) ++fetched;
      else ++failed;
      if (mRunning) next();
    });
  }
  static QByteArray picture() { return QByteArray(30000, 'j'); }
  void start() {
    mRunning = true;
    next();
  }
  void stop() { mRunning = false; }
  int fetched = 0;
  int failed = 0;

 private:
  void next() {
    mCtl.Execute(mServer.url(QStringLiteral("/pic%1.jpg").arg(fetched % 10)), QStringLiteral("Get"));
  }
  HttpServer& mServer;
  InetControl mCtl;
  bool mRunning = false;
};

std::string headerLines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "X-Line-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
  return s;
}

}  // namespace

// Each kind of hostile answer ends its own request at once as a failure that names what was wrong,
// its connection is dropped, and meanwhile a site on another host gets its pictures as usual.
TEST(InetHostileServerTest, AHostileAnswerFailsAtOnceAndHoldsUpNoOtherSite) {
  HttpServer ordinary;
  ordinary.setAddress(QStringLiteral("127.0.0.2"));
  for (int i = 0; i < 10; ++i) ordinary.page(QStringLiteral("/pic%1.jpg").arg(i), OrdinarySite::picture(), "image/jpeg");
  ordinary.start();

  using Send = RawServer::Send;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    RawServer::Answer answer;
    int code;
    const char* reasonPart;
    bool endless;  // the server would write for ever: the client must cut it off
  };
  const Case cases[] = {
      {"headers without end",
       [&](const Send& send, int) {
         for (int i = 0; send(i == 0 ? ok : "X-Filler-" + std::to_string(i) + ": " + std::string(2000, 'f') + "\r\n"); ++i) {}
         return true;
       },
       903, "longer than 64 KB", true},
      {"100 Continue without end",
       [](const Send& send, int) {
         while (send("HTTP/1.1 100 Continue\r\n\r\n")) {}
         return true;
       },
       903, "interim answers", true},
      {"more than 100 header lines",
       [&](const Send& send, int) { return send(ok + headerLines(150) + "Content-Length: 5\r\n\r\nhello"); },
       903, "more than 100 header lines", false},
      {"a NUL byte in a header",
       [&](const Send& send, int) { return send(ok + std::string("X-Bad: a\0b\r\n", 12) + "Content-Length: 5\r\n\r\nhello"); },
       903, "NUL", false},
      {"chunk size zz",
       [&](const Send& send, int) { return send(ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nabc\r\n0\r\n\r\n"); },
       903, "chunk", false},
      {"chunk size ffffffffffffffff",
       [&](const Send& send, int) { return send(ok + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc\r\n0\r\n\r\n"); },
       903, "chunk", false},
      {"a body shorter than its length",
       [&](const Send& send, int) {
         send(ok + "Content-Length: 1000\r\n\r\n" + std::string(10, 'b'));
         return false;  // and closes the connection
       },
       2, "closed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer hostile(c.answer);
    OrdinarySite site(ordinary);
    site.start();
    ASSERT_TRUE(waitFor([&] { return site.fetched >= 3; }));
    InetControl ctl;
    ctl.setRequestTimeout(60);
    int final = 0;
    QObject::connect(&ctl, &InetControl::StateChanged, [&](int s) {
      if (isFinal(s)) final = s;
    });
    const int before = site.fetched;
    ctl.Execute(hostile.url("/page.htm"));
    // Ended at once (well before any time-out), and the ordinary site went on all the while.
    EXPECT_TRUE(waitFor([&] { return final != 0 && site.fetched >= before + 20; }, 20000))
        << "hostile request ended: " << final << ", pictures fetched meanwhile: " << site.fetched - before;
    site.stop();
    waitFor([&] { return false; }, 50);
    EXPECT_EQ(final, InetControl::icError);
    EXPECT_EQ(ctl.ResponseCode(), c.code) << ctl.ResponseInfo().toStdString();
    EXPECT_TRUE(ctl.ResponseInfo().contains(QLatin1String(c.reasonPart), Qt::CaseInsensitive)) << ctl.ResponseInfo().toStdString();
    EXPECT_FALSE(ctl.ResponseInfo().contains("timed out", Qt::CaseInsensitive));
    EXPECT_TRUE(ctl.GetChunkBytes().isEmpty());
    EXPECT_EQ(ctl.GetHeader("Content-Type"), "");
    EXPECT_EQ(site.failed, 0);
    if (c.endless) EXPECT_TRUE(waitFor([&] { return hostile.cutOffByClient(); })) << "the hostile connection was kept";
  }
}

// A site that sets 90 new cookies with every answer: what a request carries and what is kept stay
// bounded, and a site on another host goes on fetching.
TEST(InetHostileServerTest, ACookieFloodIsBounded) {
  RawServer flood([](const RawServer::Send& send, int n) {
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n";
    for (int i = 0; i < 90; ++i)
      answer += "Set-Cookie: c" + std::to_string(n) + "_" + std::to_string(i) + "=" + std::string(30, 'v') + "; Path=/\r\n";
    return send(answer + "\r\nok");
  });
  HttpServer ordinary;
  ordinary.setAddress(QStringLiteral("127.0.0.2"));
  for (int i = 0; i < 10; ++i) ordinary.page(QStringLiteral("/pic%1.jpg").arg(i), OrdinarySite::picture(), "image/jpeg");
  ordinary.start();
  OrdinarySite site(ordinary);
  site.start();
  InetControl ctl;
  for (int i = 0; i < 30; ++i) {
    int final = 0;
    auto c = QObject::connect(&ctl, &InetControl::StateChanged, [&](int s) {
      if (isFinal(s)) final = s;
    });
    ctl.Execute(flood.url(QStringLiteral("/p%1.htm").arg(i)));
    ASSERT_TRUE(waitFor([&] { return final != 0; }));
    QObject::disconnect(c);
    ASSERT_EQ(final, InetControl::icResponseCompleted) << ctl.ResponseInfo().toStdString();
  }
  site.stop();
  EXPECT_EQ(site.failed, 0);
  EXPECT_GE(site.fetched, 10);
  size_t longest = 0;
  size_t lastCount = 0;
  for (const std::string& head : flood.requestHeads()) {
    const size_t at = head.find("\r\nCookie: ");
    if (at == std::string::npos) continue;
    const std::string value = head.substr(at + 10, head.find("\r\n", at + 10) - (at + 10));
    longest = std::max(longest, value.size());
    lastCount = size_t(std::count(value.begin(), value.end(), '=')) ;
  }
  EXPECT_LE(longest, size_t(platform::CookieStore::kHeaderBytes));
  EXPECT_GT(lastCount, 50u);  // the latest cookies still go along
  EXPECT_LE(platform::CookieStore::shared().size(), platform::CookieStore::kPerDomain);
  platform::CookieStore::shared().clear();
}

// The store keeps at most kPerDomain cookies for a domain and kTotal in all, the oldest going first.
TEST(InetHostileServerTest, TheCookieStoreDropsTheOldestPastItsBounds) {
  platform::CookieStore store;
  const int hosts = platform::CookieStore::kTotal / 100 + 10;
  for (int h = 0; h < hosts; ++h) {
    const QUrl url(QStringLiteral("http://host%1.example.org/").arg(h));
    for (int batch = 0; batch < 4; ++batch) {
      QByteArrayList values;
      for (int i = 0; i < 50; ++i) values << "k" + QByteArray::number(batch * 50 + i) + "=v; Path=/";
      store.take(url, values);
    }
  }
  EXPECT_EQ(store.size(), platform::CookieStore::kTotal);
  EXPECT_TRUE(store.headerFor(QUrl("http://host0.example.org/")).isEmpty());  // the oldest host's are gone
  const QByteArray last = store.headerFor(QUrl(QStringLiteral("http://host%1.example.org/x").arg(hosts - 1)));
  EXPECT_EQ(last.count('='), platform::CookieStore::kPerDomain);
  EXPECT_FALSE(last.contains("k0="));  // its own oldest went past the per-domain bound
  EXPECT_TRUE(last.contains("k199="));
  // A cookie for a public suffix, or for another host, is refused; a secure one goes only to https.
  store.clear();
  store.take(QUrl("http://a.example.co.uk/"), {"wide=1; Domain=co.uk", "other=1; Domain=b.example.co.uk",
                                               "mine=1; Domain=example.co.uk", "safe=1; Secure"});
  EXPECT_EQ(store.headerFor(QUrl("http://b.example.co.uk/")), "mine=1");
  EXPECT_TRUE(store.headerFor(QUrl("http://elsewhere.co.uk/")).isEmpty());
  EXPECT_EQ(store.headerFor(QUrl("https://a.example.co.uk/")), "mine=1; safe=1");
}
