// A shared library without any of the package exports.
extern "C" int ZefaBareValue() { return 7; }
