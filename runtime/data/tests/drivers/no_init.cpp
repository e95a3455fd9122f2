// A broken test driver: a library without the entry point.
namespace zefa {
int NoEntryPoint() { return 0; }
}  // namespace zefa
