// The last step of a job that ends in a rendered file: a finished snapshot
// converted through a renderer (PDF, HTML, ...) into its output file.
#pragma once
#include <string>

namespace zefa {

class TPKRender;
class TStream;

// Reads Snapshot from its start, whatever its position, and has Renderer
// write OutputFileName from it. SnapshotFile, when given, is the file the
// snapshot is read from: a damaged or cut-short one is named in the error.
void RenderSnapshot(TStream& Snapshot, TPKRender& Renderer, const std::string& OutputFileName,
                    const std::string& SnapshotFile = {});

}  // namespace zefa
