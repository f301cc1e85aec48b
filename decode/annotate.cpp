// The spans of an annotated listing (ConversionParts::spans), made whole from the marks of the
// decoder.
#include "decode/decoding_state.h"

namespace toktxt::decode {
namespace {

// Kinds whose every span stands for one thing of its own: never joined with a neighbour.
bool StandsAlone(SpanKind kind) {
  return kind == SpanKind::kLineNumber || kind == SpanKind::kLineReference;
}

}  // namespace

std::vector<Span> SpanRecorder::Spans(std::size_t size) const {
  std::vector<Span> spans;
  spans.reserve(starts_.size());
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1].offset : size;
    const Span& start = starts_[i];
    if (end == start.offset) {
      continue;  // marked, and nothing written before the next mark
    }
    if (!spans.empty() && spans.back().kind == start.kind && !StandsAlone(start.kind)) {
      spans.back().length += end - start.offset;
    } else {
      spans.push_back(Span{start.offset, end - start.offset, start.kind});
    }
  }
  return spans;
}

}  // namespace toktxt::decode
