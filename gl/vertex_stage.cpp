// The vertex loops: a direct-mapped cache of 16 vertices per batch in front of ShadeVertex.
#include "gl/vertex_stage.h"

#include "gl/sgl_state.h"

namespace {

constexpr int kCacheEntries = 16;

template <swr::ShaderVariant Key>
void ProcessVertices(GeometryStage& stage, int32_t count, const int32_t* indices) {
  struct Entry {
    int32_t tag;  // vertex number, -1 = empty
    int32_t slot;
  };
  Entry cache[kCacheEntries];
  const auto reset = [&cache] {
    for (Entry& e : cache) e.tag = -1;
  };
  reset();
  int32_t local = 0;
  stage.Begin();
  const GeometryStage::Attribute& source = stage.attributes[0];
  for (int32_t i = 0; i < count; ++i) {
    const int32_t e = indices[i];
    Entry& entry = cache[e & (kCacheEntries - 1)];
    if (entry.tag != e) {
      const auto* in = reinterpret_cast<const FixedVertex*>(static_cast<const char*>(source.pointer) +
                                                            static_cast<int64_t>(e) * source.stride);
      ShadeVertex<Key>(*in, *stage.NewVertex(), gSglState.combined, gSglState.lightDirection);
      entry = Entry{e, local++};
    }
    // The batch's clip vertices start again at slot 0 after a flush.
    if (stage.AddIndex(entry.slot) != 0) {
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
