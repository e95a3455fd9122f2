// Windows metafiles (WMF, placeable or not, and EMF) read into SVG: libwmf
// turns a WMF into SVG, libemf2svg an EMF. Both are C libraries written for
// well-formed files, so the record structure is checked here first and the
// conversion runs in a program of its own (zefa_metafile_reader, started
// afresh for each conversion, bounded in memory and time, and ended with
// the program that started it): a file that makes a library fail, crash,
// loop or eat memory is a metafile that cannot be read, never a fault of
// the program reading it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa::platform {

enum class MetafileFormat { Unknown, Wmf, Emf };

// What the header says about a metafile: its format and its own size in
// pixels at 96 per inch (the screen resolution pictures are measured at).
struct MetafileHeader {
  MetafileFormat Format = MetafileFormat::Unknown;
  int32_t Width = 0, Height = 0;
  // The picture's rectangle in the coordinates the drawing is read in
  // (WMF: points from the placeable header; EMF: pixels of the reference
  // device the file was made for); empty where the file gives none.
  double FrameLeft = 0, FrameTop = 0, FrameRight = 0, FrameBottom = 0;
};

// The attribute that marks, in the SVG of an EMF, a text whose record aligns
// the bottom of its letters' cell with the reference point: its baseline
// stands on that point and is to be raised by the descent of its font, which
// only the program that draws the text can measure.
constexpr const char* kBottomAlignedMark = "zf-align=\"bottom\"";

// Reads the header and walks the records (each inside the file, the last
// one the end-of-file record). False, with a reason, for anything else.
bool ReadMetafileHeader(const std::vector<uint8_t>& Bytes, MetafileHeader& Header, std::string& Error);

// The metafile as an SVG document whose view box is the picture. False, with
// a reason, for a file that cannot be read (and when a stop request of the
// process, platform/wait_interrupt.h, ends the wait: the reader is killed).
bool MetafileToSvg(const std::vector<uint8_t>& Bytes, MetafileHeader& Header, std::string& Svg, std::string& Error);

// The body of the reader program: the file on standard input, the answer on
// standard output; argv[1] is the process id of the program that started it.
int MetafileReaderMain(int argc, char** argv);

}  // namespace zefa::platform
