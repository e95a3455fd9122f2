// The SVG library's exports (see platform/svg_library.h): drawings read and
// painted by Qt SVG.
#include <QtCore/QByteArray>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <memory>

#include "platform/svg_library.h"

extern "C" {

__attribute__((visibility("default"))) void* ZefaSvgOpen(const char* Data, size_t Size) noexcept {
  try {
    // Parsed at once, while the bytes live: no copy of them is made.
    auto renderer =
        std::make_unique<QSvgRenderer>(QByteArray::fromRawData(Data, static_cast<qsizetype>(Size)));
    return renderer->isValid() ? renderer.release() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

__attribute__((visibility("default"))) bool ZefaSvgRender(void* Drawing, QPainter* Painter,
                                                          const QRectF* To) noexcept {
  try {
    static_cast<QSvgRenderer*>(Drawing)->render(Painter, *To);
    return true;
  } catch (...) {
    return false;
  }
}

__attribute__((visibility("default"))) void ZefaSvgFree(void* Drawing) noexcept {
  delete static_cast<QSvgRenderer*>(Drawing);
}

}  // extern "C"
