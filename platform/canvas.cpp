/*
 * Gives the canvas base class its out-of-line constructor and virtual destructor.
 */
#include "platform/canvas.h"

namespace zefa {

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

}  // namespace zefa
