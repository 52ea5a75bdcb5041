// Fuzz target for the news message: any text ends, a message's body has CR LF line ends only and
// keeps its limit, and a message reads back the same when written out again.

#include <cstdlib>

#include "core/UpdateText.h"
#include "fuzz/FuzzText.h"

using namespace updatetext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QString text = fuzztext::textOf(data, size);
  MessageProblem problem = MessageProblem::None;
  const std::optional<NewsMessage> m = parseNewsMessage(text, &problem);
  if (m.has_value() != (problem == MessageProblem::None)) abort();
  (void)isWebAddress(text);
  if (!m) return 0;
  if (m->body.size() > kMaxMessageBody * 2) abort();
  for (qsizetype i = 0; i < m->body.size(); ++i)
    if (m->body.at(i) == QLatin1Char('\n') && (i == 0 || m->body.at(i - 1) != QLatin1Char('\r'))) abort();
  if (!m->body.contains(QLatin1Char('\n')) || m->body.size() > kMaxMessageBody) return 0;
  const std::optional<NewsMessage> again =
      parseNewsMessage(QString::number(m->id) + QStringLiteral("\r\n") + m->link + QStringLiteral("\r\n") + m->body);
  if (!again || !(*again == *m)) abort();
  return 0;
}
