// The variant-to-routine tables, one per primitive, each filled from its one template.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "raster/rasterizer.h"

namespace swr::detail {

template <typename Routine, template <ShaderVariant> class Pick, size_t... I>
constexpr std::array<Routine, kShaderVariantCount> MakeTable(std::index_sequence<I...>) {
  return {Pick<static_cast<ShaderVariant>(I)>::kRoutine...};
}

// Pick<V>::kRoutine names the routine of variant V.
template <typename Routine, template <ShaderVariant> class Pick>
constexpr std::array<Routine, kShaderVariantCount> MakeTable() {
  return MakeTable<Routine, Pick>(std::make_index_sequence<kShaderVariantCount>());
}

extern const std::array<RasterizerTemplateShaderBase::PointRoutine, kShaderVariantCount> kPointRoutines;
extern const std::array<RasterizerTemplateShaderBase::LineRoutine, kShaderVariantCount> kLineRoutines;
extern const std::array<RasterizerSubdivAffine::TriangleRoutine, kShaderVariantCount> kTriangleRoutines;
extern const std::array<RasterizerSubdivAffine::SpanRoutine, kShaderVariantCount> kSpanRoutines;

}  // namespace swr::detail
