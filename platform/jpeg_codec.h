// JPEG compression and decompression through libjpeg-turbo. Output is always a baseline JPEG
// with three components (YCbCr made from RGB), whatever the source format, so
// that consumers may declare it RGB.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"

class QImage;

namespace zefa::platform {

// Quality 1-100 (values outside are clamped). Pixels with alpha are laid over
// white first. Returns false with a reason in Error for an empty picture, a
// side over the format's 65500-pixel limit, or any libjpeg failure; libjpeg
// never ends the process and prints nothing.
bool EncodeJpeg(const TGraphic& Picture, int Quality, std::vector<uint8_t>& Out, std::string& Error);
bool EncodeJpeg(const QImage& Image, int Quality, std::vector<uint8_t>& Out, std::string& Error);
// Packed 8-bit RGB rows, Stride bytes apart.
bool EncodeJpegRgb(const uint8_t* Rgb, int32_t Width, int32_t Height, std::size_t Stride, int Quality,
                   std::vector<uint8_t>& Out, std::string& Error);

// Reads a JPEG file image (grey, colour or CMYK) into an RGB picture. False
// with a reason in Error for damaged data or a picture larger than
// kMaxImageSide / kMaxImagePixels (refused from the header, before the
// pixels are decoded).
bool DecodeJpeg(const uint8_t* Data, std::size_t Size, QImage& Out, std::string& Error);

}  // namespace zefa::platform
