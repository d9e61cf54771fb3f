#pragma once

#include "Agent/Assistant/LLMClient.h"
#include "Core/Document/CaptionTrack.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <vector>

namespace vorlen {

class TurnCancel;

// Rewrites the wording of caption lines through a language model (a clean-up, a translation) while keeping their
// number, order, ids and timing. Lines go in numbered batches of 40, one request after another.
// Thread: main thread (the client's requests run on its event loop).
namespace CaptionAI {

constexpr std::size_t kBatchSize = 40;

// The segments with the model's texts and evenly re-timed words; segments the reply does not name keep their
// text and words. Any failed request fails the whole call and nothing of it is returned, as does `cancel` firing
// (the request in flight is abandoned). No segments: no request.
QCoro::Task<Result<std::vector<CaptionSegment>, LLMClient::Failure>> rewrite(std::vector<CaptionSegment> segments,
                                                                             QString instruction, LLMClient client,
                                                                             std::shared_ptr<TurnCancel> cancel = {});

// The system message for `instruction`.
QString systemText(const QString& instruction);
// "1\t<text>\n2\t<text>…" for one batch; a line break inside a caption is sent as a space, since every line of
// the exchange must carry its number.
QString userText(const std::vector<CaptionSegment>& batch);
// The usable "<number>\t<text>" lines of a reply; a later line with the same number wins.
std::map<std::int64_t, QString> readReply(const QString& reply);
// The segment with `text` and its words spread evenly over [start, end].
CaptionSegment withText(CaptionSegment segment, const QString& text);

} // namespace CaptionAI

} // namespace vorlen
