// The drawing of SVG documents (what metafiles are read into) lives in a
// library of its own, the SVG library (libZFCL40Svg.so beside the runtime
// library), on Qt SVG. The runtime library loads it when the first metafile
// is read, so a process that reads no metafile never loads Qt SVG.
#pragma once
#include <cstddef>

class QPainter;
class QRectF;

namespace zefa::platform {

// The SVG library's exports, which take no exception across:
// "ZefaSvgOpen": the drawing read from Size bytes of SVG at Data (which
// need live only during the call), null when they are no drawing or memory
// runs out.
using TSvgOpen = void* (*)(const char* Data, size_t Size);
// "ZefaSvgRender": paints the drawing into To; false when it failed.
using TSvgRender = bool (*)(void* Drawing, QPainter* Painter, const QRectF* To);
// "ZefaSvgFree": frees a drawing of ZefaSvgOpen.
using TSvgFree = void (*)(void* Drawing);

// The address of the export Name of the SVG library, which the first call
// loads (for the rest of the process). EDynamicLibrary (dynamic_library.h)
// when the library cannot be loaded or has no such export.
void* SvgLibraryExport(const char* Name);

// The SVG library's file name, which is looked for in the folder of the
// runtime library.
const char* SvgLibraryName();

}  // namespace zefa::platform
