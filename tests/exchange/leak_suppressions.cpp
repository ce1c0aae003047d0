// fontconfig parses its configuration once per process and never frees all of it; that
// memory is the library's. Without this, running the test binary directly reports it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
