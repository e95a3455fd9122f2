// A shared library without any of the package exports.
extern "C" int ZefaPlainValue() { return 7; }
