/*
 * Rewinds a snapshot and prints it through a renderer; a failure passes on unchanged through the
 * bare throw, or through RethrowNamingSnapshotFile when the caller named the snapshot's file.
 */
#include "runtime/output/job/snapshot_render.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/render.h"
#include "runtime/output/snapshot/snapshot_reader.h"

namespace zefa {

void RenderSnapshot(TStream& Snapshot, TPKRender& Renderer, const std::string& OutputFileName,
                    const std::string& SnapshotFile) {
  Snapshot.SetPosition(0);
  try {
    Renderer.PrintRender(Snapshot, OutputFileName);
  } catch (const Exception&) {
    if (!SnapshotFile.empty()) RethrowNamingSnapshotFile(SnapshotFile);
    throw;
  }
}

}  // namespace zefa
