#include "runtime/output/job/snapshot_render.h"

#include "runtime/classes/streams.h"
#include "runtime/output/render/render.h"

namespace zefa {

void RenderSnapshot(TStream& Snapshot, TPKRender& Renderer, const std::string& OutputFileName) {
  Snapshot.SetPosition(0);
  Renderer.PrintRender(Snapshot, OutputFileName);
}

}  // namespace zefa
