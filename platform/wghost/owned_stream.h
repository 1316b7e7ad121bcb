// A reply body stream the host has taken over: closed when its owner goes,
// on every path a reply can end by (sent, cut short, replaced, dropped).
#pragma once

#include <cstdio>
#include <memory>

struct stream_closer {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using owned_stream = std::unique_ptr<std::FILE, stream_closer>;
