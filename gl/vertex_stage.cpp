// The vertex loops: a direct-mapped cache of 16 vertices per batch in front of ShadeVertex.
#include "gl/vertex_stage.h"

#include <algorithm>
#include <iterator>

#include "gl/sgl_state.h"

namespace {

constexpr int kCacheEntries = 16;

template <swr::ShaderVariant Key>
void ProcessVertices(GeometryStage& stage, int32_t count, const int32_t* indices) {
  // The tags apart from the slots, so that emptying the cache is a few wide stores.
  int32_t tags[kCacheEntries];  // vertex number, -1 = empty
  int32_t slots[kCacheEntries];
  const auto reset = [&tags] { std::fill(std::begin(tags), std::end(tags), -1); };
  reset();
  int32_t local = 0;
  stage.Begin();
  const GeometryStage::Attribute& source = stage.attributes[0];
  for (int32_t i = 0; i < count; ++i) {
    const int32_t e = indices[i];
    const int32_t entry = e & (kCacheEntries - 1);
    if (tags[entry] != e) {
      const auto* in = reinterpret_cast<const FixedVertex*>(static_cast<const char*>(source.pointer) +
                                                            static_cast<int64_t>(e) * source.stride);
      ShadeVertex<Key>(*in, *stage.NewVertex(), gSglState.combined, gSglState.lightDirection);
      tags[entry] = e;
      slots[entry] = local++;
    }
    // The batch's clip vertices start again at slot 0 after a flush.
    if (stage.AddIndex(slots[entry]) != 0) {
      reset();
      local = 0;
    }
  }
  stage.Flush();
}

using swr::kVariantCol;
using swr::kVariantLit;
using swr::kVariantTex;

constexpr GeometryStage::VertexLoop kVertexLoops[8] = {
    ProcessVertices<0>,
    ProcessVertices<kVariantLit>,
    ProcessVertices<kVariantCol>,
    ProcessVertices<kVariantCol | kVariantLit>,
    ProcessVertices<kVariantTex>,
    ProcessVertices<kVariantTex | kVariantLit>,
    ProcessVertices<kVariantTex | kVariantCol>,
    ProcessVertices<kVariantTex | kVariantCol | kVariantLit>,
};

}  // namespace

GeometryStage::VertexLoop VertexLoopOf(swr::ShaderVariant variant) { return kVertexLoops[(variant >> 1) & 7]; }
