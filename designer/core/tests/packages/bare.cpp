// A design-time package without units: it says it is one and registers
// nothing.
extern "C" const char* const* ZefaPackageUnits() {
  static const char* const none[] = {nullptr};
  return none;
}
