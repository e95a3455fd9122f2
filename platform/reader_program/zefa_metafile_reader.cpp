// The metafile reader program: converts one metafile (standard input) into
// SVG (standard output) for the runtime library, which starts it afresh for
// each picture (platform/metafile_reader.h).
#include "platform/metafile_reader.h"

int main(int argc, char** argv) { return zefa::platform::MetafileReaderMain(argc, argv); }
