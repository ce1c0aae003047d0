// fontconfig 2.14 loses a few bytes while parsing its configuration files, once per process.
// That is the library's, not ours: keep LeakSanitizer quiet about it alone.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
